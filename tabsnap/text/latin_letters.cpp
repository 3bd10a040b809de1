#include "tabsnap/text/latin_letters.h"

#include <cstdint>

namespace tabsnap {

namespace {

// U+00C0 to U+017F, one letter each; '*' for those of two letters (kTwoLetters), '_' for no
// letter.
constexpr char32_t kFirst = 0xC0, kLast = 0x17F;
constexpr std::string_view kLetters =
    "AAAAAA*CEEEEIIIIDNOOOOO_OUUUUY**"   // U+00C0: À to ß
    "AAAAAA*CEEEEIIIIDNOOOOO_OUUUUY*Y"   // U+00E0: à to ÿ
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGG"   // U+0100: Ā to ģ
    "GGGGHHHHIIIIIIIIII**JJKKKLLLLLLL"   // U+0120
    "LLLNNNNNNNNNOOOOOO**RRRRRRSSSSSS"   // U+0140
    "SSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";  // U+0160 to ſ
static_assert(kLetters.size() == kLast - kFirst + 1);

std::string_view two_letters(char32_t code_point) {
  switch (code_point) {
    case 0xC6:
    case 0xE6: return "AE";
    case 0xDE:
    case 0xFE: return "TH";
    case 0xDF: return "SS";
    case 0x132:
    case 0x133: return "IJ";
    case 0x152:
    case 0x153: return "OE";
    default: return {};
  }
}

bool is_combining_mark(char32_t code_point) { return code_point >= 0x300 && code_point <= 0x36F; }

// The code point of the UTF-8 sequence at the start of text and its length; length 0 when the
// bytes are no whole, shortest sequence.
struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
};

Decoded decode_utf8(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (length == 0 || lead >= 0xF5 || text.size() < length) return {};
  char32_t code_point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    code_point = code_point << 6 | (byte(i) & 0x3F);
  }
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kShortest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return {};
  return {code_point, length};
}

}  // namespace

std::string_view ascii_letters_of(char32_t code_point) {
  if (code_point < kFirst || code_point > kLast) return {};
  std::string_view letter = kLetters.substr(code_point - kFirst, 1);
  if (letter == "*") return two_letters(code_point);
  return letter == "_" ? std::string_view() : letter;
}

std::string ascii_letters(std::string_view text, char other) {
  std::string letters;
  while (!text.empty()) {
    if (static_cast<unsigned char>(text[0]) < 0x80) {
      letters.push_back(text[0]);
      text.remove_prefix(1);
      continue;
    }
    Decoded decoded = decode_utf8(text);
    if (decoded.length == 0) {
      letters.push_back(other);
      text.remove_prefix(1);
      continue;
    }
    text.remove_prefix(decoded.length);
    if (is_combining_mark(decoded.code_point)) continue;
    std::string_view ascii = ascii_letters_of(decoded.code_point);
    if (ascii.empty())
      letters.push_back(other);
    else
      letters.append(ascii);
  }
  return letters;
}

}  // namespace tabsnap
