// Latin letters with marks as the ASCII letters they are written with, for names that a table
// holds in ASCII alone: é is E, Ł is L, ß is SS. An explicit table of the Latin-1 Supplement and
// Latin Extended-A, the same on every system (no locale, no transliteration service).
#pragma once

#include <string>
#include <string_view>

namespace tabsnap {

// The upper-case ASCII letters of the code point, or an empty view when it is no Latin letter
// of those blocks (× and ÷ among them, and everything beyond U+017F).
std::string_view ascii_letters_of(char32_t code_point);

// The text, read as UTF-8, one character at a time: ASCII as it is, a Latin letter with marks as
// its letters, a combining mark (U+0300 to U+036F) dropped with its letter already written, any
// other character as one `other`, and each byte that is not UTF-8 as one `other` too (a byte of
// a single-byte code page is one character).
std::string ascii_letters(std::string_view text, char other);

}  // namespace tabsnap
