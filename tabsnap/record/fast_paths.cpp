/*
 * Fills the line scanner's delimiter tables and gives the inlined fast paths ordinary functions
 * that can be called on their own.
 */
#include "tabsnap/record/fast_paths.h"

#include <cstring>

namespace tabsnap {

bool LineScanner::set_delimiters(const DelimiterSet& delimiters) {
  count_ = 0;
  separators_ = Separators();
  for (char c : delimiters.characters()) {
    // Repeats take no slot, so the limit counts distinct characters.
    if (c == '\n' || separators_.contains(c)) continue;  // a line holds no line feed
    if (count_ == kMaxDelimiters) {
      count_ = 0;
      return false;
    }
    // The copies serve the 16-byte compares, separators_ the bytewise scan; both need each
    // delimiter to give equal masks.
    std::memset(repeated_[count_++], c, 16);
    separators_.add(c);
  }
  return true;
}

bool place_integer_wide(std::string_view value, int width, int decimals, char* out, NumberFate& fate) {
  return fast::integer_in_place(value, width, decimals, out, fate);
}

bool place_decimal(std::string_view value, int width, int decimals, char* out, NumberFate& fate) {
  return fast::decimal_in_place(value, width, decimals, out, fate);
}

bool place_plain_date(std::string_view value, DateOrder order, TwoDigitYears years, char* out, bool& stored) {
  return fast::date_fast(value.data(), value.size(), order, years, out, stored);
}

}  // namespace tabsnap
