#include "tabsnap/csv/type_inference.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "platform/platform.h"
#include "tabsnap/record/fast_paths.h"
#include "tabsnap/record/record.h"
#include "tabsnap/text/calendar.h"
#include "tabsnap/text/characters.h"

namespace tabsnap {

namespace {

// The widest character and numeric fields a table takes.
constexpr std::size_t kMaxCharacterWidth = ColumnGuess::kMaxText;
constexpr int kMaxNumericWidth = 19;
constexpr int kMaxDecimals = 15;
// A double keeps 15 significant decimal digits exactly: an integer with more would not be stored
// as it was written (an identifier changed), so it stays text. A number with a point or an
// exponent may have the 17 that a double's shortest text has (10.970438003540039), its last
// digits rounded in the 16 that the numeric conversion keeps.
constexpr int kMaxIntegerDigits = 15;
constexpr int kMaxSignificantDigits = 17;

struct NumberSize {
  int integer_length = 0;  // the sign and the integer digits as the number is stored
  int decimals = 0;        // the digits after the point as written (an exponent moves them)
  // The power of ten of the first significant digit (-2 for 0.05), kNoMagnitude for zero.
  int magnitude = kNoMagnitude;
  static constexpr int kNoMagnitude = 100000;
};

// A run of digits that begins with a zero, as codes are written (08123, 007, 0000): text, so
// that the zeros stay. A zero alone is a number.
bool is_code_with_leading_zero(std::string_view digits) { return digits.size() > 1 && digits[0] == '0'; }

// The size of a value of 1 to 15 digits alone, as number_size gives it: its digits after the
// leading zeros. None for a code with a leading zero.
std::optional<NumberSize> size_of_digits(std::string_view value) {
  if (is_code_with_leading_zero(value)) return std::nullopt;
  int length = static_cast<int>(value.size());
  return NumberSize{length, 0, value[0] == '0' ? NumberSize::kNoMagnitude : length - 1};
}

bool digits_alone(std::string_view value) {
  return !value.empty() && value.size() <= static_cast<std::size_t>(kMaxIntegerDigits) &&
         std::all_of(value.begin(), value.end(), is_digit);
}

// The size of a value that is a number and nothing else by the numeric conversion's reading:
// blanks, a sign, digits with an optional point, an optional exponent, blanks.
std::optional<NumberSize> number_size(std::string_view value) {
  if (digits_alone(value)) return size_of_digits(value);  // most numbers
  std::string_view text = trim_blanks(value);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int digits = 0, fraction_digits = 0, first_significant = -1, last_significant = -1;
  auto mantissa_digit = [&](char c) {
    if (c != '0') {
      if (first_significant < 0) first_significant = digits;
      last_significant = digits;
    }
    ++digits;
  };
  while (i < text.size() && is_digit(text[i])) mantissa_digit(text[i++]);
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) mantissa_digit(text[i++]), ++fraction_digits;
  }
  if (digits == 0) return std::nullopt;
  long exponent = 0;
  bool has_exponent = i < text.size() && (text[i] == 'e' || text[i] == 'E');
  if (has_exponent) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    if (i == text.size() || !is_digit(text[i])) return std::nullopt;
    for (; i < text.size() && is_digit(text[i]); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 100000L);
    if (exponent_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  int integer_digits = digits - fraction_digits;
  bool is_integer = !has_exponent && integer_digits == digits && text.find('.') == std::string_view::npos;
  if (is_integer && is_code_with_leading_zero(text)) return std::nullopt;
  int significant = first_significant < 0 ? 0 : last_significant - first_significant + 1;
  if (significant > (is_integer ? kMaxIntegerDigits : kMaxSignificantDigits)) return std::nullopt;

  NumberSize size;
  // As written: the digits before the first significant one, less those of the integer part,
  // and the exponent.
  if (first_significant >= 0) size.magnitude = static_cast<int>(integer_digits - 1 - first_significant + exponent);
  if (!has_exponent) {
    // Written out in full, the number is stored with the digits it was written with.
    int leading_zeros = first_significant < 0 ? integer_digits : std::min(first_significant, integer_digits);
    size.integer_length = (negative ? 1 : 0) + std::max(integer_digits - leading_zeros, 1);
    size.decimals = fraction_digits;
    return size;
  }
  double number = read_number(value);
  if (!std::isfinite(number)) return std::nullopt;
  // The integer digits as the numeric conversion sees them: from the number's 16 significant
  // digits, the form it rounds from.
  char scientific[40];
  auto printed = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(number),
                               std::chars_format::scientific, 15);
  *printed.ptr = '\0';
  int magnitude = std::atoi(std::strchr(scientific, 'e') + 1);
  size.integer_length = (negative ? 1 : 0) + (magnitude >= 0 ? magnitude + 1 : 1);
  size.decimals = static_cast<int>(std::clamp(fraction_digits - exponent, 0L, 10000L));
  return size;
}

struct DatePart {
  int value = 0;
  std::size_t digits = 0;
};

// A calendar date as the date conversion of delimited data stores it: a year of two digits is
// read as POSIX reads it (TwoDigitYears::Posix), and a year of four digits must be 100 or more,
// since a smaller one would be read as a two-digit year.
inline bool is_date(DatePart year, DatePart month, DatePart day) {
  if (month.digits > 2 || day.digits > 2) return false;
  int y = year.value;
  if (year.digits == 2)
    y = full_year(y, TwoDigitYears::Posix);
  else if (year.digits != 4 || y < 100)
    return false;
  return is_calendar_date(y, month.value, day.value);
}

unsigned bit(DateOrder order) { return 1u << static_cast<unsigned>(order); }
constexpr unsigned kAllDateOrders = 0b111;

// The orders among `wanted` in which the three numbers of a date are one.
unsigned orders_of_parts(const DatePart parts[3], unsigned wanted) {
  // A year of four digits first is read year first in every order (see date_order_for_value).
  if (parts[0].digits == 4) return is_date(parts[0], parts[1], parts[2]) ? kAllDateOrders : 0;
  unsigned orders = 0;
  auto check = [&](DateOrder order, DatePart year, DatePart month, DatePart day) {
    if ((wanted & bit(order)) && is_date(year, month, day)) orders |= bit(order);
  };
  check(DateOrder::MonthDayYear, parts[2], parts[0], parts[1]);
  check(DateOrder::YearMonthDay, parts[0], parts[1], parts[2]);
  check(DateOrder::DayMonthYear, parts[2], parts[1], parts[0]);
  return orders;
}

// The orders among `wanted` in which the value is a date: three numbers split by one '-', '/' or
// '.' each, the same character both times.
unsigned date_orders_of(std::string_view value, unsigned wanted) {
  std::string_view date = trim_blanks(value);
  const char* at = date.data();
  const char* end = at + date.size();
  DatePart parts[3];
  char separator = 0;
  for (int n = 0; n < 3; ++n) {
    if (n > 0) {
      if (at == end) return 0;
      char c = *at++;
      if (n == 1 && is_date_separator(c)) separator = c;
      if (separator == 0 || c != separator) return 0;  // a NUL is no separator
    }
    const char* start = at;
    int number = 0;
    for (; at < end && at - start < 4 && is_digit(*at); ++at) number = number * 10 + (*at - '0');
    if (at == start) return 0;
    parts[n] = {number, static_cast<std::size_t>(at - start)};
  }
  if (at != end) return 0;
  return orders_of_parts(parts, wanted);
}

// number_size for a value of digits alone, from the value's masks; none for any other value.
std::optional<NumberSize> digits_size(std::string_view value, const DigitMasks& masks) {
  if (value.empty() || masks.non_digits != 0 || value.size() > static_cast<std::size_t>(kMaxIntegerDigits))
    return std::nullopt;
  return size_of_digits(value);
}

// date_orders_of for a value of three runs of 1 to 4 digits apart by the same date separator
// twice, from the value's masks; none for any other value.
std::optional<unsigned> plain_date_orders(std::string_view value, const DigitMasks& masks, unsigned wanted) {
  std::uint32_t others = masks.non_digits;
  std::uint32_t rest = others & (others - 1);
  if ((others & ~masks.date_separators) != 0 || others == 0 || rest == 0 || (rest & (rest - 1)) != 0)
    return std::nullopt;  // something else than exactly two date separators
  auto first = static_cast<std::size_t>(std::countr_zero(others));
  auto second = static_cast<std::size_t>(std::countr_zero(rest));
  if (value[first] != value[second]) return 0u;
  std::size_t starts[3] = {0, first + 1, second + 1}, ends[3] = {first, second, value.size()};
  DatePart parts[3];
  for (int n = 0; n < 3; ++n) {
    std::size_t digits = ends[n] - starts[n];
    if (digits == 0 || digits > 4) return std::nullopt;
    const char* at = value.data() + starts[n];
    auto digit = [at](std::size_t i) { return at[i] - '0'; };
    switch (digits) {
      case 1: parts[n].value = digit(0); break;
      case 2: parts[n].value = digit(0) * 10 + digit(1); break;
      case 3: parts[n].value = digit(0) * 100 + digit(1) * 10 + digit(2); break;
      default: parts[n].value = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3); break;
    }
    parts[n].digits = digits;
  }
  return orders_of_parts(parts, wanted);
}

}  // namespace

bool ColumnGuess::is_logical_word_long(std::string_view value) {
  switch (value.size()) {
    case 2: return platform::same_ignoring_case(value, "NO");
    case 3: return platform::same_ignoring_case(value, "YES");
    case 4: return platform::same_ignoring_case(value, "TRUE");
    case 5: return platform::same_ignoring_case(value, "FALSE");
    default: return false;
  }
}

namespace {

// The numeric size that holds every number of the column: the decimals written, at most 15, and
// fewer when the width would pass 19. Once decimals are dropped a number can round up to one
// more integer digit (9.96 to 10.0), so a column is allowed for that. None when the decimals
// would keep no digit of a number (1.2e-20 in a column of 0.05, stored as 0): more than its
// last kept digit rounded.
std::optional<FieldDef> numeric_field(const ColumnGuess& column) {
  int wanted = column.decimals();
  auto width_for = [&](int decimals) {
    return column.integer_length() + (decimals < wanted ? 1 : 0) + (decimals > 0 ? decimals + 1 : 0);
  };
  int decimals = std::min(wanted, kMaxDecimals);
  while (decimals > 0 && width_for(decimals) > kMaxNumericWidth) --decimals;
  if (width_for(decimals) > kMaxNumericWidth) return std::nullopt;
  if (column.smallest_magnitude() < -decimals) return std::nullopt;
  FieldDef field;
  field.type = 'N';
  field.width = static_cast<std::int16_t>(width_for(decimals));
  field.decimals = static_cast<std::int16_t>(decimals);
  return field;
}

// Without an order given, the one that most date columns are dates in; on a tie the order that a
// run starts with, then year first.
DateOrder agreed_date_order(const std::vector<unsigned>& column_orders) {
  DateOrder best = DateOrder::MonthDayYear;
  std::size_t best_count = 0;
  for (DateOrder order : kDateOrders) {
    std::size_t count = static_cast<std::size_t>(
        std::count_if(column_orders.begin(), column_orders.end(), [&](unsigned orders) { return orders & bit(order); }));
    if (count > best_count) best = order, best_count = count;
  }
  return best;
}

}  // namespace

void ColumnGuess::add_typed(std::string_view value, bool padded) {
  // A padded value of at most 16 bytes: which of them are digits and date separators, at once.
  std::optional<DigitMasks> masks;
  if (padded && value.size() <= 16) {
    masks = digit_masks(value.data());
    std::uint32_t inside = (std::uint32_t{1} << value.size()) - 1;
    masks->non_digits &= inside;
    masks->date_separators &= inside;
  }
  if (numbers_) {
    std::optional<NumberSize> size = masks ? digits_size(value, *masks) : std::nullopt;
    if (!size) size = number_size(value);
    if (size) {
      integer_length_ = static_cast<std::int16_t>(std::max<int>(integer_length_, std::min(size->integer_length, 1000)));
      decimals_ = static_cast<std::int16_t>(std::max<int>(decimals_, std::min(size->decimals, 1000)));
      smallest_magnitude_ = std::min(smallest_magnitude_, size->magnitude);
    } else {
      numbers_ = false;
    }
  }
  if (date_orders_ != 0) {
    std::optional<unsigned> orders = masks ? plain_date_orders(value, *masks, date_orders_) : std::nullopt;
    date_orders_ &= orders ? *orders : date_orders_of(value, date_orders_);
  }
}

void ColumnGuess::merge(const ColumnGuess& other) {
  values_ += other.values_;
  filled_ += other.filled_;
  numbers_ = numbers_ && other.numbers_;
  integer_length_ = std::max(integer_length_, other.integer_length_);
  decimals_ = std::max(decimals_, other.decimals_);
  smallest_magnitude_ = std::min(smallest_magnitude_, other.smallest_magnitude_);
  date_orders_ &= other.date_orders_;
  logicals_ = logicals_ && other.logicals_;
  longest_ = std::max(longest_, other.longest_);
  too_long_ += other.too_long_;
}

void StructureGuess::merge(const StructureGuess& other) {
  records_ += other.records_;
  widest_record_ = std::max(widest_record_, other.widest_record_);
  if (columns_.size() < other.columns_.size()) columns_.resize(other.columns_.size());
  for (std::size_t i = 0; i < other.columns_.size(); ++i) columns_[i].merge(other.columns_[i]);
}

void StructureGuess::add_record(std::span<const std::string_view> values, bool padded) {
  ++records_;
  widest_record_ = std::max(widest_record_, values.size());
  std::size_t kept = std::min(values.size(), kMaxFields);
  if (columns_.size() < kept) columns_.resize(kept);
  for (std::size_t i = 0; i < kept; ++i) columns_[i].add(values[i], padded);
}

FieldDef character_field(const ColumnGuess& column) {
  FieldDef field;
  field.type = 'C';
  field.width = static_cast<std::int16_t>(std::clamp<std::size_t>(column.longest(), 1, kMaxCharacterWidth));
  field.decimals = 0;
  return field;
}

InferredStructure infer_structure(const StructureGuess& guess, std::span<const std::string> names,
                                  std::optional<DateOrder> given_order, bool long_text_as_memo) {
  const std::vector<ColumnGuess>& columns = guess.columns();
  InferredStructure structure;
  structure.fields.resize(columns.size());

  std::vector<unsigned> date_columns;
  std::vector<std::optional<FieldDef>> numeric(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnGuess& column = columns[i];
    if (column.filled() > 0 && column.numbers()) numeric[i] = numeric_field(column);
    if (!numeric[i] && column.filled() > 0 && column.date_orders() != 0) date_columns.push_back(column.date_orders());
  }
  structure.date_order = given_order ? *given_order : agreed_date_order(date_columns);

  std::unordered_set<std::string> used(names.begin(), names.end());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnGuess& column = columns[i];
    FieldDef& field = structure.fields[i];
    if (numeric[i]) {
      field = *numeric[i];
    } else if (column.filled() > 0 && (column.date_orders() & bit(structure.date_order))) {
      field.type = 'D', field.width = 8, field.decimals = 0;
    } else if (column.logicals() && column.filled() > 0) {
      field.type = 'L', field.width = 1, field.decimals = 0;
    } else if (long_text_as_memo && column.longest() > kMaxCharacterWidth) {
      field.type = 'M', field.width = 10, field.decimals = 0;
    } else {
      field = character_field(column);
      structure.cut_values += column.too_long();
    }
    if (i < names.size()) {
      field.name = names[i];
    } else {
      for (std::size_t n = i + 1;; ++n) {
        std::string name = "FIELD";
        name += std::to_string(n);
        if (used.insert(name).second) {
          field.name = name;
          break;
        }
      }
    }
  }
  return structure;
}

std::string field_arguments_text(std::span<const FieldDef> fields) {
  std::string text;
  for (const FieldDef& field : fields) {
    if (!text.empty()) text.push_back(' ');
    for (char c : field.name) text.push_back(platform::ascii_lower(c));
    text.push_back(',');
    text.push_back(platform::ascii_lower(field.type));
    if (field.type == 'C' || field.type == 'N') text.append(",").append(std::to_string(field.width));
    if (field.type == 'N' && field.decimals > 0) text.append(",").append(std::to_string(field.decimals));
  }
  return text;
}

}  // namespace tabsnap
