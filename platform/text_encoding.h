// Text in the code pages that .DBF readers know: the names a user may give for them, what the
// table says about them (the header's code page mark, the .CPG companion's text), and the
// converter from one code page to another. The system supplies each code page's characters
// (iconv on POSIX, the Windows code page services on Windows); the recoding itself is ours, so
// that a line gives the same bytes on both systems.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Where a name may be used: a table's text, or the input that is read. Latin-1 is an input
// only, since no header mark names it.
enum class EncodingUse { Table, Input };

struct Encoding {
  const char* name;                // the name shown to users, e.g. "cp1252"
  const char* aliases;             // other names, blank-separated, e.g. "1252 windows-1252"
  const char* iconv_name;          // e.g. "CP1252"
  unsigned windows_code_page;      // e.g. 1252; 65001 for UTF-8
  std::uint8_t header_mark;        // byte 29 of the table header; 0 where no mark names it
  const char* cpg_text;            // the .CPG companion's contents, e.g. "1252" or "UTF-8"
  bool for_tables;                 // false: a name for the input only

  bool is_utf8() const { return windows_code_page == 65001; }
};

// The encoding a name stands for, letters compared without regard to case; null when the name
// is unknown or not allowed for that use.
const Encoding* find_encoding(std::string_view name, EncodingUse use);

// The names allowed for a use, for an error message: "cp437, cp850, ..., utf-8".
std::string encoding_names(EncodingUse use);

// The encodings of a run's tables. With no table encoding chosen every byte of the input
// reaches the table as it was read: no recoding, no mark, no .CPG file.
struct TextEncodings {
  const Encoding* table = nullptr;
  const Encoding* input = nullptr;  // UTF-8 when none is named

  bool recodes() const { return table != nullptr; }
  // Text that stays UTF-8 is cut only between characters.
  bool keeps_utf8() const { return table != nullptr && table->is_utf8(); }
};

// The table's encoding (Table) or the input's (Input) from a name the user gave. Returns the
// error for an unknown name, which lists the known ones, or "".
std::string choose_encoding(TextEncodings& encodings, EncodingUse use, std::string_view name);

// The bytes at the start of the text below 0x80 (ASCII, which every encoding here keeps as it
// is), 16 at a time.
std::size_t ascii_length(const char* text, std::size_t size);

// The words of the one warning at the end of a run, in both programs, for `count` characters
// that the table's encoding (named `encoding_name`) lacks: "3 characters not in cp850 written as ?".
std::string replaced_characters_text(std::uint64_t count, std::string_view encoding_name);

// The number of bytes of UTF-8 text that fit in `width` bytes without cutting a character: the
// whole text when it fits, otherwise `width` less the first bytes of a character cut there.
std::size_t utf8_fit(const char* text, std::size_t size, std::size_t width);

// The bytes at the end of UTF-8 text that begin a character and do not finish it: 0 to 3.
std::size_t utf8_unfinished(const char* text, std::size_t size);

// The length of a piece cut from a longer line of UTF-8 text when the piece is to end before a
// character that the cut would split: `size` less the character's first bytes, unless they
// are the whole piece. The bytes held back begin the next piece.
inline std::size_t utf8_piece(const char* piece, std::size_t size) {
  std::size_t held = utf8_unfinished(piece, size);
  return held < size ? size - held : size;
}

// The system's conversion of text from one encoding to another, as tables of the two code
// pages: opened once, then read by any number of threads at once, since converting changes
// nothing in it. A character that the target lacks, a byte that is not defined in the input's
// code page and each maximal invalid subpart of UTF-8 input (the longest start of a sequence that
// could still have become a character, or else one byte) becomes one '?' and is counted by the
// caller. Lines are recoded by LineRecoder (line_recoder.h), which counts them.
class TextConverter {
 public:
  // False when the system does not have one of the two code pages.
  bool open(const Encoding& from, const Encoding& to);
  // Ready for the encodings (the input is UTF-8 unless they name another); returns what stands
  // in the way, or "": an input encoding without a table encoding, or a code page the system
  // does not have. Encodings that do not recode need nothing.
  std::string open(const TextEncodings& encodings);

  // The input is UTF-8, whose characters take more than one byte.
  bool reads_utf8() const { return from_utf8_; }

  // The most bytes that convert writes for `size` bytes of input.
  std::size_t max_output(std::size_t size) const { return to_utf8_ && !from_utf8_ ? 3 * size : size; }

  // Writes the recoded text to `out`, which has room for max_output(size) bytes, and returns the
  // number written; each '?' written for text that could not be recoded is added to `replaced`.
  // A line of ASCII alone is copied as it is.
  std::size_t convert(const char* text, std::size_t size, char* out, std::uint64_t& replaced) const;

 private:
  std::size_t convert_from(const unsigned char* in, const unsigned char* end, char* out, std::uint64_t& replaced) const;

  struct Mapping {
    char32_t character;
    unsigned char byte;
  };
  // The target's characters below U+0800 (Latin, Greek, Cyrillic: two bytes of UTF-8) are
  // looked up directly, the others by binary search.
  static constexpr char32_t kDirect = 0x800;
  bool from_utf8_ = true;
  bool to_utf8_ = true;
  std::array<char32_t, 128> decode_{};            // the input's bytes 0x80 to 0xFF
  std::array<unsigned char, kDirect> direct_{};   // the target's byte for a character; 0 for none
  std::array<Mapping, 128> encode_{};             // the target's characters from U+0800, by character
  std::size_t encode_size_ = 0;
};

// A code page's bytes 0x80 to 0xFF as the system reads them, in order; kNoCharacter for a byte
// that the system says is undefined. False when the system does not know the code page. Each
// system's half of the platform layer defines it.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;
bool read_code_page(const Encoding& encoding, std::array<char32_t, 128>& upper_half);

}  // namespace platform
