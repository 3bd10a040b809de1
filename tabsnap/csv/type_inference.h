// The structure of a table inferred from its data: for each column the narrowest field type and
// size that hold every value the column has, by the same conversions that later store them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabsnap/fields/fields.h"
#include "tabsnap/text/calendar.h"
#include "tabsnap/text/characters.h"

namespace tabsnap {

// What the values of one column seen so far allow.
class ColumnGuess {
 public:
  // The widest character field: a longer value is cut.
  static constexpr std::size_t kMaxText = 253;

  // Inline, since it is the inner loop of the first pass: what every value tells, then the tests
  // of the types that the column may still have. A `padded` value can be read 16 bytes from its
  // start, which lets the common numbers and dates be read 16 bytes at a time.
  void add(std::string_view value, bool padded = false) {
    ++values_;
    if (value.size() > longest_) longest_ = value.size();
    if (value.size() > kMaxText) ++too_long_;
    if (is_empty_value(value)) return;
    if (logicals_ && !is_logical_word(value)) logicals_ = false;
    ++filled_;
    if (numbers_ || date_orders_ != 0) add_typed(value, padded);
  }
  // What the other's values allow as well, as if they had been added here.
  void merge(const ColumnGuess& other);

  // Values given, and those of them that were not empty (blanks alone count as empty).
  std::size_t values() const { return values_; }
  std::size_t filled() const { return filled_; }

  // Every filled value reads whole as a number: an integer of at most 15 significant digits and
  // no leading zero, or one with a point or an exponent and at most 17.
  bool numbers() const { return numbers_; }
  std::int16_t integer_length() const { return integer_length_; }  // sign and integer digits
  std::int16_t decimals() const { return decimals_; }               // digits after the point
  // The smallest power of ten of a filled number's first significant digit (-20 for 1.2e-20).
  int smallest_magnitude() const { return smallest_magnitude_; }
  // The date orders (bit 1 << order) in which every filled value is a calendar date.
  unsigned date_orders() const { return date_orders_; }
  // Every filled value is one of T F Y N true false yes no in any case.
  bool logicals() const { return logicals_; }
  std::size_t longest() const { return longest_; }
  std::size_t too_long() const { return too_long_; }  // values longer than any character field

 private:
  // One of T F Y N true false yes no, in any case; the letters inline, the words out of line.
  static bool is_logical_word(std::string_view value) {
    if (value.size() != 1) return is_logical_word_long(value);
    char c = static_cast<char>(value[0] | 0x20);  // lower case for letters
    return c == 't' || c == 'f' || c == 'y' || c == 'n';
  }
  static bool is_logical_word_long(std::string_view value);
  // Nothing but spaces and control characters, as skip_blanks reads them.
  static bool is_empty_value(std::string_view value) { return skip_blanks(value).empty(); }
  void add_typed(std::string_view value, bool padded);

  std::size_t values_ = 0;
  std::size_t filled_ = 0;
  bool numbers_ = true;
  std::int16_t integer_length_ = 1;
  std::int16_t decimals_ = 0;
  int smallest_magnitude_ = 100000;  // none yet
  unsigned date_orders_ = 0b111;
  bool logicals_ = true;
  std::size_t longest_ = 0;
  std::size_t too_long_ = 0;
};

// The guesses of all the columns of the records given, the first kMaxFields of them.
class StructureGuess {
 public:
  // A record shorter than the others has empty values in the columns it lacks.
  // With `padded`, each value can be read 16 bytes from its start.
  void add_record(std::span<const std::string_view> values, bool padded = false);
  // At least this many columns (at most kMaxFields), as a header names them: a column that no
  // record reaches has no values.
  void add_columns(std::size_t count) {
    if (columns_.size() < count) columns_.resize(std::min(count, kMaxFields));
  }
  // The records of the other guess as well, in any order: the guess of all the records.
  void merge(const StructureGuess& other);

  std::size_t records() const { return records_; }
  std::size_t widest_record() const { return widest_record_; }  // columns beyond kMaxFields too
  const std::vector<ColumnGuess>& columns() const { return columns_; }

 private:
  std::size_t records_ = 0;
  std::size_t widest_record_ = 0;
  std::vector<ColumnGuess> columns_;
};

struct InferredStructure {
  std::vector<FieldDef> fields;
  // The order that the date fields are read in: the one given, or the one the dates agree on.
  DateOrder date_order = DateOrder::MonthDayYear;
  std::size_t cut_values = 0;  // character values longer than their field, which capture cuts
  std::size_t dropped_columns = 0;  // columns beyond kMaxFields, which no field holds
};

// The character field that holds the column's longest value, at least 1 and at most 253 wide.
FieldDef character_field(const ColumnGuess& column);

// One field per column, named by `names` (FIELD1, FIELD2, ... where there are too few): N when
// every filled value is a number (integer when every one is, wide enough for all with no
// asterisks), D when every filled value is a date in the given order or, without one, in the order
// that most date columns agree on (a date with a four-digit year first is one in every order, as
// date_order_for_value reads it), L when every filled value is a logical word (an empty one is
// stored as '?', not set), else C as wide as the longest value, at least 1 and at most 253 (so a
// column with no filled value is C); with long_text_as_memo a column whose longest value is longer
// than that is M instead.
InferredStructure infer_structure(const StructureGuess& guess, std::span<const std::string> names,
                                  std::optional<DateOrder> given_order, bool long_text_as_memo = false);

// The fields as the arguments that a user can copy onto the command line:
// "name,c,12 size,n,10 price,n,8,2 when,d ok,l".
std::string field_arguments_text(std::span<const FieldDef> fields);

}  // namespace tabsnap
