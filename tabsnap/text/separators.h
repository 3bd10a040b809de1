// Sets of separator characters: Separators, a constant-time test of a character, and the
// DelimiterSet at which a capture splits its lines, which #DELIM and -D change.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tabsnap {

// A set of separator characters with a constant-time test.
class Separators {
 public:
  Separators() = default;
  explicit Separators(std::string_view characters) {
    for (char c : characters) table_[static_cast<unsigned char>(c)] = true;
  }
  void add(char c) { table_[static_cast<unsigned char>(c)] = true; }
  bool contains(char c) const { return table_[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> table_{};
};

// The characters at which an input line is split into values: at most 49 of them.
class DelimiterSet {
 public:
  static constexpr std::size_t kCapacity = 49;

  DelimiterSet() {
    clear();
    for (char c : std::string_view(" \t,@\n\r")) add(c);
  }

  void clear() {
    characters_.clear();
    separators_ = Separators();
  }
  // False when the set is full; the character is then not added.
  bool add(char c);
  const std::string& characters() const { return characters_; }
  const Separators& separators() const { return separators_; }

 private:
  std::string characters_;
  Separators separators_;
};

// The #DELIM argument (and the option -D): a leading "D" empties the set first, then every
// piece between backslashes adds one character, an escape letter or a number.
void change_delimiters(DelimiterSet& delimiters, std::string_view argument);

}  // namespace tabsnap
