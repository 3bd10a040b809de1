// Windows half of the code pages: the system's own code page services read each byte of a code
// page's upper half.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/text_encoding.h"

namespace platform {

bool read_code_page(const Encoding& encoding, std::array<char32_t, 128>& upper_half) {
  UINT code_page = encoding.windows_code_page;
  if (!IsValidCodePage(code_page)) return false;
  for (std::size_t i = 0; i < upper_half.size(); ++i) {
    char byte = static_cast<char>(0x80 + i);
    wchar_t character[2] = {};
    // The code pages here have one UTF-16 unit for every byte they define.
    int units = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, &byte, 1, character, 2);
    upper_half[i] = units == 1 ? static_cast<char32_t>(character[0]) : kNoCharacter;
  }
  return true;
}

}  // namespace platform
