// The Tokenizer: the parts of a text between its separators, as values of a line, parts of a
// date and pieces of a #DELIM argument are read.
#pragma once

#include <cstddef>
#include <string_view>

#include "tabsnap/text/characters.h"
#include "tabsnap/text/separators.h"

namespace tabsnap {

// Steps over separators and returns the text up to the next one. Each tokenizer remembers its
// own position, so splitting a date never disturbs the splitting of the line that holds it.
class Tokenizer {
 public:
  Tokenizer(std::string_view text, const Separators& separators)
      : at_(text.data()), end_(text.data() + text.size()), separators_(&separators) {}
  // The text from the next part's start to the end, blanks and tabs at its end dropped; empty
  // when only separators are left. The position moves to the end.
  std::string_view rest() {
    while (at_ < end_ && separators_->contains(*at_)) ++at_;
    const char* start = at_;
    at_ = end_;
    const char* last = end_;
    while (last > start && is_blank(last[-1])) --last;
    return std::string_view(start, static_cast<std::size_t>(last - start));
  }

  // False, and the position stays at the end, when only separators are left.
  bool next_part(std::string_view& part) {
    while (at_ < end_ && separators_->contains(*at_)) ++at_;
    if (at_ == end_) return false;
    const char* start = at_;
    at_ = find_separator(at_ + 1);
    part = std::string_view(start, static_cast<std::size_t>(at_ - start));
    if (at_ < end_) ++at_;  // the separator that ended the part
    return true;
  }

 private:
  // The first separator at or after `at`, or the end; four characters a round, since this is
  // the inner loop of every capture into several fields.
  const char* find_separator(const char* at) const {
    const Separators& separators = *separators_;
    for (; end_ - at >= 4; at += 4) {
      if (separators.contains(at[0])) return at;
      if (separators.contains(at[1])) return at + 1;
      if (separators.contains(at[2])) return at + 2;
      if (separators.contains(at[3])) return at + 3;
    }
    for (; at < end_; ++at)
      if (separators.contains(*at)) return at;
    return end_;
  }

  const char* at_;
  const char* end_;
  const Separators* separators_;
};

}  // namespace tabsnap
