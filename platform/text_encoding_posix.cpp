// POSIX half of the code pages: glibc's iconv reads each byte of a code page's upper half.
#include <iconv.h>

#include "platform/text_encoding.h"

namespace platform {

bool read_code_page(const Encoding& encoding, std::array<char32_t, 128>& upper_half) {
  iconv_t reader = iconv_open("UTF-32LE", encoding.iconv_name);
  if (reader == reinterpret_cast<iconv_t>(-1)) return false;
  for (std::size_t i = 0; i < upper_half.size(); ++i) {
    char byte = static_cast<char>(0x80 + i);
    unsigned char character[4] = {};
    char* in = &byte;
    char* out = reinterpret_cast<char*>(character);
    std::size_t in_left = 1, out_left = sizeof character;
    if (iconv(reader, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || out_left != 0) {
      upper_half[i] = kNoCharacter;
      iconv(reader, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    upper_half[i] = character[0] | character[1] << 8 | character[2] << 16 | static_cast<char32_t>(character[3]) << 24;
  }
  iconv_close(reader);
  return true;
}

}  // namespace platform
