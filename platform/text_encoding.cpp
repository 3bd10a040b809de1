// The code page names and the recoding, alike on every system; only read_code_page differs.
#include "platform/text_encoding.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform.h"

namespace platform {

namespace {

// The header marks are the language driver ids of dBase IV and FoxPro, as the readers map
// them; the .CPG texts are the code page numbers that GDAL and QGIS read.
constexpr Encoding kEncodings[] = {
    {"cp437", "437 cp-437 ibm437 ibm-437", "CP437", 437, 0x01, "437", true},
    {"cp850", "850 cp-850 ibm850 ibm-850", "CP850", 850, 0x02, "850", true},
    {"cp852", "852 cp-852 ibm852 ibm-852", "CP852", 852, 0x64, "852", true},
    {"cp866", "866 cp-866 ibm866 ibm-866", "CP866", 866, 0x65, "866", true},
    {"cp1250", "1250 cp-1250 windows-1250 win1250", "CP1250", 1250, 0xC8, "1250", true},
    {"cp1251", "1251 cp-1251 windows-1251 win1251", "CP1251", 1251, 0xC9, "1251", true},
    {"cp1252", "1252 cp-1252 windows-1252 win1252", "CP1252", 1252, 0x03, "1252", true},
    {"cp1253", "1253 cp-1253 windows-1253 win1253", "CP1253", 1253, 0xCB, "1253", true},
    {"cp1254", "1254 cp-1254 windows-1254 win1254", "CP1254", 1254, 0xCA, "1254", true},
    {"utf-8", "utf8 cp65001 65001", "UTF-8", 65001, 0x00, "UTF-8", true},
    {"latin1", "latin-1 iso-8859-1 iso8859-1 28591", "ISO-8859-1", 28591, 0x00, "", false},
};

bool answers_to(const Encoding& encoding, std::string_view name) {
  if (same_ignoring_case(encoding.name, name)) return true;
  std::string_view aliases = encoding.aliases;
  while (!aliases.empty()) {
    std::size_t blank = aliases.find(' ');
    if (same_ignoring_case(aliases.substr(0, blank), name)) return true;
    aliases = blank == std::string_view::npos ? std::string_view() : aliases.substr(blank + 1);
  }
  return false;
}

bool allowed(const Encoding& encoding, EncodingUse use) { return use == EncodingUse::Input || encoding.for_tables; }

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// One character of UTF-8 at `in`: its length, and the character or kNoCharacter. An invalid
// sequence's length is that of its maximal subpart: the lead byte and the continuation bytes
// that could still have made a character, or one byte.
std::size_t decode_utf8(const unsigned char* in, const unsigned char* end, char32_t& character) {
  unsigned char lead = in[0];
  std::size_t length = 0;
  char32_t value = 0;
  // The range of the second byte narrows for the leads whose shortest forms, surrogates or
  // values past U+10FFFF it would otherwise let through.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    character = kNoCharacter;
    return 1;
  }
  std::size_t taken = 1;
  for (; taken < length; ++taken) {
    if (in + taken == end) break;
    unsigned char next = in[taken];
    if (taken == 1 ? next < low || next > high : !is_continuation(next)) break;
    value = (value << 6) | (next & 0x3F);
  }
  character = taken == length ? value : kNoCharacter;
  return taken;
}

char* encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The system's reading of a code page's upper half, with the holes made alike: Windows fills
// some undefined bytes with a C1 control or a private-use character where iconv says the byte
// is undefined. Only in Latin-1 are the C1 controls characters of the page.
bool read_upper_half(const Encoding& encoding, std::array<char32_t, 128>& upper_half) {
  if (!read_code_page(encoding, upper_half)) return false;
  bool latin1 = encoding.windows_code_page == 28591;
  for (char32_t& c : upper_half) {
    bool c1_control = c >= 0x80 && c <= 0x9F;
    bool private_use = c >= 0xE000 && c <= 0xF8FF;
    if ((c1_control && !latin1) || private_use) c = kNoCharacter;
  }
  return true;
}

}  // namespace

const Encoding* find_encoding(std::string_view name, EncodingUse use) {
  for (const Encoding& encoding : kEncodings)
    if (allowed(encoding, use) && answers_to(encoding, name)) return &encoding;
  return nullptr;
}

std::string encoding_names(EncodingUse use) {
  std::string names;
  for (const Encoding& encoding : kEncodings) {
    if (!allowed(encoding, use)) continue;
    if (!names.empty()) names += ", ";
    names += encoding.name;
  }
  return names;
}

std::string replaced_characters_text(std::uint64_t count, std::string_view encoding_name) {
  return std::to_string(count) + (count == 1 ? " character" : " characters") + " not in " + std::string(encoding_name) +
         " written as ?";
}

std::string choose_encoding(TextEncodings& encodings, EncodingUse use, std::string_view name) {
  const Encoding* encoding = find_encoding(name, use);
  if (!encoding) return "unknown encoding '" + std::string(name) + "' (known: " + encoding_names(use) + ")";
  (use == EncodingUse::Table ? encodings.table : encodings.input) = encoding;
  return {};
}

std::size_t utf8_fit(const char* text, std::size_t size, std::size_t width) {
  if (size <= width) return size;
  std::size_t fit = width;
  // At most three continuation bytes belong to one character; more are no character to keep.
  for (int step = 0; step < 3 && fit > 0 && is_continuation(static_cast<unsigned char>(text[fit])); ++step) --fit;
  return is_continuation(static_cast<unsigned char>(text[fit])) ? width : fit;
}

std::size_t utf8_unfinished(const char* text, std::size_t size) {
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    auto byte = static_cast<unsigned char>(text[size - back]);
    if (is_continuation(byte)) continue;
    std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                         : byte >= 0xE0 && byte <= 0xEF ? 3
                         : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                        : 1;
    return length > back ? back : 0;
  }
  return 0;
}

bool TextConverter::open(const Encoding& from, const Encoding& to) {
  encode_size_ = 0;
  from_utf8_ = from.is_utf8();
  to_utf8_ = to.is_utf8();
  if (!from_utf8_ && !read_upper_half(from, decode_)) return false;
  if (to_utf8_) return true;
  std::array<char32_t, 128> target{};
  if (!read_upper_half(to, target)) return false;
  direct_.fill(0);
  // Of two bytes for one character, the lower is written.
  for (std::size_t i = 0; i < target.size(); ++i) {
    char32_t c = target[i];
    auto byte = static_cast<unsigned char>(0x80 + i);
    if (c == kNoCharacter) continue;
    if (c >= kDirect) encode_[encode_size_++] = {c, byte};
    else if (direct_[c] == 0) direct_[c] = byte;
  }
  // By character, for the binary search.
  std::stable_sort(encode_.begin(), encode_.begin() + encode_size_,
                   [](const Mapping& a, const Mapping& b) { return a.character < b.character; });
  encode_size_ = static_cast<std::size_t>(
      std::unique(encode_.begin(), encode_.begin() + encode_size_,
                  [](const Mapping& a, const Mapping& b) { return a.character == b.character; }) -
      encode_.begin());
  return true;
}

std::size_t ascii_length(const char* text, std::size_t size) {
  std::size_t done = 0;
#if defined(__SSE2__)
  for (; done + 16 <= size; done += 16) {
    auto high = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + done))));
    if (high != 0) return done + static_cast<std::size_t>(std::countr_zero(high));
  }
#else
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  for (; done + 16 <= size; done += 16) {
    std::uint64_t words[2];
    std::memcpy(words, text + done, 16);
    if ((words[0] | words[1]) & kHighBits) break;
  }
#endif
  while (done < size && static_cast<unsigned char>(text[done]) < 0x80) ++done;
  return done;
}

std::size_t TextConverter::convert(const char* text, std::size_t size, char* out, std::uint64_t& replaced) const {
  // ASCII, which every encoding here keeps as it is, is copied as it is; the recoding starts at
  // the first byte above 0x7F.
  std::size_t done = ascii_length(text, size);
  if (done > 0) std::memcpy(out, text, done);
  if (done == size) return size;
  auto in = reinterpret_cast<const unsigned char*>(text);
  return done + convert_from(in + done, in + size, out + done, replaced);
}

std::size_t TextConverter::convert_from(const unsigned char* in, const unsigned char* end, char* out,
                                        std::uint64_t& replaced) const {
  char* start = out;
  while (in < end) {
    char32_t c = *in;
    if (c < 0x80) {  // mostly, also between the other characters
      *out++ = static_cast<char>(c);
      ++in;
      continue;
    }
    if (from_utf8_) {
      in += decode_utf8(in, end, c);
    } else {
      c = decode_[c - 0x80];
      ++in;
    }
    if (c == kNoCharacter) {
      *out++ = '?';
      ++replaced;
    } else if (to_utf8_) {
      out = encode_utf8(c, out);
    } else if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else if (c < kDirect) {
      unsigned char byte = direct_[c];
      *out++ = byte ? static_cast<char>(byte) : '?';
      replaced += byte == 0;
    } else {
      const Mapping* first = encode_.data();
      const Mapping* last = first + encode_size_;
      const Mapping* found = std::lower_bound(first, last, c,
                                              [](const Mapping& m, char32_t value) { return m.character < value; });
      if (found != last && found->character == c) {
        *out++ = static_cast<char>(found->byte);
      } else {
        *out++ = '?';
        ++replaced;
      }
    }
  }
  return static_cast<std::size_t>(out - start);
}

std::string TextConverter::open(const TextEncodings& encodings) {
  if (!encodings.recodes()) return encodings.input ? "--input-encoding needs --encoding" : "";
  const Encoding* input = encodings.input ? encodings.input : find_encoding("utf-8", EncodingUse::Input);
  if (open(*input, *encodings.table)) return {};
  return std::string("this system cannot convert text from ") + input->name + " to " + encodings.table->name;
}

}  // namespace platform
