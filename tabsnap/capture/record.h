// Record conversion: one prepared input line becomes the bytes of one record. Owns the
// DelimiterSet and the DateOrder, and the two small text routines that the script reader uses
// too (skip_blanks and the tokenizer).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tabsnap/fields/fields.h"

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

  DelimiterSet() { clear(); for (char c : std::string_view(" \t,@\n\r")) add(c); }

  void clear() { characters_.clear(); separators_ = Separators(); }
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

// Order of month, day and year in a date value.
enum class DateOrder : std::int16_t { MonthDayYear = 0, YearMonthDay = 1, DayMonthYear = 2 };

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
    while (last > start && (last[-1] == ' ' || last[-1] == '\t')) --last;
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

// The text from its first character that is neither a space nor a control character 1 to 31.
std::string_view skip_blanks(std::string_view text);

// What a record's conversion reads besides the line.
struct RecordRules {
  const FieldTable& fields;
  const DelimiterSet& delimiters;
  DateOrder date_order = DateOrder::MonthDayYear;
  bool empty_numeric_not_zero = false;  // an empty numeric value is asterisks, not 0
  bool rest_of_line = false;            // the last field's value runs to the end of the line
  // A date that begins with a year of four digits is read year first whatever the order, as the
  // structure inferred from delimited data reads it (see date_order_for_value).
  bool year_first_dates = false;
};

// What the records of a table could not hold as they came, counted as they are built.
struct LossCounts {
  std::uint64_t values_cut = 0;        // text beyond a character field's width, spaces aside
  std::uint64_t numbers_not_read = 0;  // no number at the value's start (also no value): 0
  std::uint64_t numbers_too_wide = 0;  // stored as asterisks
  std::uint64_t dates_empty = 0;       // no calendar date (also no value): eight spaces
  std::uint64_t lines_split = 0;       // input lines longer than a line may be, in pieces
};

// Converts the line (without its line end) into one record at `out`: the deletion flag, then
// every field at its full width, counting in `losses` what did not fit. Returns the number of
// memo fields met, which take no input and are left blank.
int build_record(const RecordRules& rules, std::string_view line, char* out, LossCounts& losses);
// The same for a record whose values are already split: value n goes to field n, a missing one
// is empty, and values beyond the last field are ignored. A single character field takes the
// first value, and rest_of_line changes nothing: each value is already whole.
int build_record(const RecordRules& rules, std::span<const std::string_view> values, char* out, LossCounts& losses);

// What became of a numeric value.
enum class NumberFate {
  Stored,
  NotRead,  // no number at the value's start: stored as 0
  TooWide,  // stored as asterisks
};

// The numeric conversion of one value into exactly `width` characters at out: the number
// right-aligned with `decimals` places, rounded half-up from its 16 significant digits, or
// asterisks when it does not fit.
NumberFate format_numeric(std::string_view value, int width, int decimals, char* out);
// The same for a number already read; the reference that the integer fast path must agree with.
NumberFate format_number(double value, int width, int decimals, char* out);
// The number at the start of the value, 0 when there is none ("12abc" reads 12, "$5" 0).
double read_number(std::string_view value);

// The date conversion into 8 characters YYYYMMDD, or spaces when the value gives no calendar
// date; false for those.
bool format_date(std::string_view value, DateOrder order, char* out);
// The order that a value begins with when it begins with a year of four digits and a date
// separator ("2024-01-05", "1999/12/31"): year first, since no other order puts four digits
// first; for any other value, `order`.
DateOrder date_order_for_value(std::string_view value, DateOrder order);

}  // namespace tabsnap
