// The bytes of a field as both the reference conversions and their fast paths write them:
// short moves and fills, and the logical letters.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tabsnap::fast {

// Sixteen blanks, for fields filled sixteen bytes at a time.
inline constexpr char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Field values are a few bytes long: fixed-size moves, which the compiler emits inline, cost less
// there than a call into the C library per value.
inline void copy_short(char* out, const char* in, std::size_t size) {
  for (; size >= 8; size -= 8, out += 8, in += 8) std::memcpy(out, in, 8);
  if (size & 4) std::memcpy(out, in, 4), out += 4, in += 4;
  if (size & 2) std::memcpy(out, in, 2), out += 2, in += 2;
  if (size & 1) *out = *in;
}

inline void fill_short(char* out, char c, std::size_t size) {
  char block[8];
  std::memset(block, c, sizeof block);
  for (; size >= 8; size -= 8, out += 8) std::memcpy(out, block, 8);
  if (size & 4) std::memcpy(out, block, 4), out += 4;
  if (size & 2) std::memcpy(out, block, 2), out += 2;
  if (size & 1) *out = c;
}

inline void fill_asterisks(char* out, int width) { fill_short(out, '*', static_cast<std::size_t>(width)); }

// The logical conversion: 'T' for a value that starts with one of these letters, after an
// optional period; 'F' for any other, and by a table, with no test that depends on the value:
// true and false values come in no order a branch could learn.
inline constexpr std::array<char, 256> kLogicalLetters = [] {
  std::array<char, 256> letters{};
  letters.fill('F');
  for (unsigned char c : std::string_view("tTyY1")) letters[c] = 'T';
  return letters;
}();

}  // namespace tabsnap::fast
