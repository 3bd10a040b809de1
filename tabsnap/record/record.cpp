#include "tabsnap/record/record.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbf/layout.h"
#include "platform/text_encoding.h"
#include "tabsnap/record/field_bytes.h"
#include "tabsnap/text/calendar.h"
#include "tabsnap/text/characters.h"
#include "tabsnap/text/tokenizer.h"

namespace tabsnap {

using fast::copy_short;
using fast::fill_asterisks;
using fast::fill_short;
using fast::kLogicalLetters;

namespace {

// The length of the number at the start of text (after its leading spaces and tabs): sign,
// digits, point, digits, exponent. Sets has_digits when a mantissa digit was seen, and
// is_integer when the number is a sign and digits alone.
struct NumberText {
  std::string_view text;  // the number's characters, sign included
  bool has_digits = false;
  bool is_integer = true;  // no point and no exponent
};

NumberText scan_number(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && is_blank(value[i])) ++i;
  std::size_t start = i;
  NumberText number;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  while (i < value.size() && is_digit(value[i])) ++i, number.has_digits = true;
  if (i < value.size() && value[i] == '.') {
    ++i;
    number.is_integer = false;
    while (i < value.size() && is_digit(value[i])) ++i, number.has_digits = true;
  }
  if (number.has_digits && i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < value.size() && (value[j] == '+' || value[j] == '-')) ++j;
    if (j < value.size() && is_digit(value[j])) {
      while (j < value.size() && is_digit(value[j])) ++j;
      i = j;
      number.is_integer = false;
    }
  }
  number.text = number.has_digits ? value.substr(start, i - start) : std::string_view();
  return number;
}

// Right-aligns sign, integer digits and decimals into the field, or asterisks when too long.
NumberFate place_number(bool negative, std::string_view integer_digits, std::string_view fraction, int decimals,
                        int width, char* out) {
  std::size_t length = (negative ? 1 : 0) + integer_digits.size() + (decimals > 0 ? 1 + decimals : 0);
  if (length > static_cast<std::size_t>(width)) {
    fill_asterisks(out, width);
    return NumberFate::TooWide;
  }
  std::size_t pad = static_cast<std::size_t>(width) - length;
  fill_short(out, ' ', pad);
  char* at = out + pad;
  if (negative) *at++ = '-';
  copy_short(at, integer_digits.data(), integer_digits.size());
  at += integer_digits.size();
  if (decimals > 0) {
    *at++ = '.';
    std::size_t given = fraction.size() < static_cast<std::size_t>(decimals) ? fraction.size() : decimals;
    copy_short(at, fraction.data(), given);
    fill_short(at + given, '0', static_cast<std::size_t>(decimals) - given);
  }
  return NumberFate::Stored;
}

// A number written without an exponent, of more than 15 significant digits, rounded half-up
// from its own digits: a double holds only about 16 of them, so the way through one would change
// digits that the field has room for (10.970438003540039 would be stored ...040).
NumberFate place_long_plain_number(std::string_view text, int width, int decimals, char* out) {
  bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') text.remove_prefix(1);
  std::size_t point = text.find('.');
  std::string_view integer = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  while (!integer.empty() && integer[0] == '0') integer.remove_prefix(1);
  // More integer digits than the field is wide: too wide however the decimals round.
  if (integer.size() > static_cast<std::size_t>(width)) {
    fill_asterisks(out, width);
    return NumberFate::TooWide;
  }
  // The result in units of the last decimal place, after a digit of room for a carry; a field's
  // width and decimals are at most 255 each, as its descriptor's bytes hold them.
  char room[1 + 255 + 255];
  std::size_t kept = static_cast<std::size_t>(decimals);
  char* units = room + 1;
  std::size_t size = integer.size();
  std::copy(integer.begin(), integer.end(), units);  // either may be empty, with no storage
  std::size_t given = std::min(kept, fraction.size());
  std::copy_n(fraction.begin(), given, units + size);
  std::memset(units + size + given, '0', kept - given);
  size += kept;
  if (fraction.size() > kept && fraction[kept] >= '5') {
    std::size_t i = size;
    while (i > 0 && units[i - 1] == '9') units[--i] = '0';
    if (i > 0) {
      ++units[i - 1];
    } else {
      *--units = '1';
      ++size;
    }
  }
  // At least one integer digit, a zero when there is none.
  std::size_t minimum = kept + 1;
  if (size < minimum) {
    units -= minimum - size;
    std::memset(units, '0', minimum - size);
    size = minimum;
  }
  std::string_view result(units, size);
  bool zeroed = result.find_first_not_of('0') == std::string_view::npos;  // every digit dropped
  std::size_t integer_length = result.size() - kept;
  NumberFate fate = place_number(negative, result.substr(0, integer_length), result.substr(integer_length), decimals,
                                 width, out);
  return fate == NumberFate::Stored && zeroed ? NumberFate::Zeroed : fate;
}

// The significant digits of a number written without an exponent.
std::size_t significant_digits(std::string_view text) {
  std::size_t count = 0;
  bool leading = true;
  for (char c : text) {
    if (!is_digit(c)) continue;
    if (leading && c == '0') continue;
    leading = false;
    ++count;
  }
  return count;
}

}  // namespace

double read_number(std::string_view value) {
  NumberText number = scan_number(value);
  if (!number.has_digits) return 0.0;
  std::string_view text = number.text;
  bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') text.remove_prefix(1);
  double result = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error == std::errc::result_out_of_range) {
    std::string copy(text);
    result = std::strtod(copy.c_str(), nullptr);  // gives the overflow's infinity or the underflow's 0
  }
  return negative ? -result : result;
}

NumberFate format_number(double value, int width, int decimals, char* out) {
  if (!std::isfinite(value)) {
    fill_asterisks(out, width);
    return NumberFate::TooWide;
  }
  bool negative = std::signbit(value);
  // The number taken to 16 significant digits: d.ddddddddddddddde±x.
  char scientific[40];
  auto printed =
      std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value), std::chars_format::scientific, 15);
  *printed.ptr = '\0';
  char digits[16];
  digits[0] = scientific[0];
  std::memcpy(digits + 1, scientific + 2, 15);
  int exponent = std::atoi(scientific + 18);
  if (exponent + 1 > width) {  // the integer part alone is wider than the field
    fill_asterisks(out, width);
    return NumberFate::TooWide;
  }
  // The result in units of the last decimal place, rounded half-up from those 16 digits.
  char units[64];
  int length = 0;
  int kept = exponent + 1 + decimals;
  bool zeroed = false;  // digits that all lie beyond the decimals
  if (kept >= 16) {
    std::memcpy(units, digits, 16);
    std::memset(units + 16, '0', static_cast<std::size_t>(kept - 16));
    length = kept;
  } else if (kept <= 0) {
    units[0] = (kept == 0 && digits[0] >= '5') ? '1' : '0';
    length = 1;
    zeroed = units[0] == '0' && value != 0.0;
  } else {
    std::memcpy(units, digits, static_cast<std::size_t>(kept));
    length = kept;
    if (digits[kept] >= '5') {
      int i = length - 1;
      while (i >= 0 && units[i] == '9') units[i--] = '0';
      if (i >= 0) {
        ++units[i];
      } else {  // 9.99 became 10.00
        std::memmove(units + 1, units, static_cast<std::size_t>(length));
        units[0] = '1';
        ++length;
      }
    }
  }
  // At least one digit before the point, and no leading zeros beyond it.
  int minimum = decimals + 1;
  if (length < minimum) {
    std::memmove(units + (minimum - length), units, static_cast<std::size_t>(length));
    std::memset(units, '0', static_cast<std::size_t>(minimum - length));
    length = minimum;
  }
  int start = 0;
  while (length - start > minimum && units[start] == '0') ++start;
  int integer_length = length - start - decimals;
  NumberFate fate = place_number(negative, std::string_view(units + start, static_cast<std::size_t>(integer_length)),
                                 std::string_view(units + start + integer_length, static_cast<std::size_t>(decimals)),
                                 decimals, width, out);
  return fate == NumberFate::Stored && zeroed ? NumberFate::Zeroed : fate;
}

NumberFate format_numeric(std::string_view value, int width, int decimals, char* out) {
  NumberText number = scan_number(value);
  if (!number.has_digits) {
    format_number(0.0, width, decimals, out);
    return NumberFate::NotRead;
  }
  if (number.is_integer) {
    // A sign and digits: exact without floating point as long as 16 significant digits hold it.
    std::string_view digits = number.text;
    bool negative = digits[0] == '-';
    if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    if (digits.size() <= 15) return place_number(negative, digits, std::string_view(), decimals, width, out);
  }
  if (number.text.find_first_of("eE") == std::string_view::npos && significant_digits(number.text) > 15)
    return place_long_plain_number(number.text, width, decimals, out);
  return format_number(read_number(value), width, decimals, out);
}



namespace {
// Date values split at these: hyphen, slash, period, space, tab.
const Separators& date_separators() {
  static const Separators kDateSeparators("-/. \t");
  return kDateSeparators;
}

// The last step: three numbers as read, put in the date order, as 8 characters or spaces.
bool place_date(const int numbers[3], DateOrder order, TwoDigitYears years, char* out) {
  int month = 0, day = 0, year = 0;
  switch (order) {
    case DateOrder::MonthDayYear: month = numbers[0], day = numbers[1], year = numbers[2]; break;
    case DateOrder::YearMonthDay: year = numbers[0], month = numbers[1], day = numbers[2]; break;
    case DateOrder::DayMonthYear: day = numbers[0], month = numbers[1], year = numbers[2]; break;
  }
  year = full_year(year, years);
  // A date that no calendar has (a missing value among them) is stored as the empty date:
  // readers refuse a day 0 or a 13th month, some of them the whole table with it. Days up to
  // the 28th need no look at the month's length.
  bool usual = static_cast<unsigned>(year - 1) < 9999 && static_cast<unsigned>(month - 1) < 12 &&
               static_cast<unsigned>(day - 1) < 28;
  if (!usual && !is_calendar_date(year, month, day)) {
    std::memset(out, ' ', 8);
    return false;
  }
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  auto two_digits = [](char* at, int value) { std::memcpy(at, kPairs + 2 * value, 2); };
  two_digits(out, year / 100);
  two_digits(out + 2, year % 100);
  two_digits(out + 4, month);
  two_digits(out + 6, day);
  return true;
}

// A value that begins with eight digits making a calendar date, YYYYMMDD as the table holds it,
// stored as it is; false for any other.
bool place_eight_digits(const char* at, const char* end, const Separators& separators, char* out) {
  if (end - at < 8 || (end - at > 8 && !separators.contains(at[8]))) return false;
  for (int i = 0; i < 8; ++i)
    if (!is_digit(at[i])) return false;
  auto number = [at](int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) value = value * 10 + (at[i] - '0');
    return value;
  };
  if (!is_calendar_date(number(0, 4), number(4, 2), number(6, 2))) return false;
  std::memcpy(out, at, 8);
  return true;
}

}  // namespace

DateFate format_date(std::string_view value, DateOrder order, TwoDigitYears years, char* out) {
  const Separators& separators = date_separators();
  const char* at = value.data();
  const char* end = at + value.size();
  while (at < end && separators.contains(*at)) ++at;
  bool dropped = false;  // text after the day: a time, or anything else
  if (place_eight_digits(at, end, separators, out)) {
    at += 8;
  } else {
    // Up to three numbers, each read from its part as every number in text is read; a '-' never
    // starts a part, since it separates. A year of four digits first is read year first.
    order = date_order_for_value(value, order);
    int numbers[3] = {0, 0, 0};
    for (int& number : numbers) {
      while (at < end && separators.contains(*at)) ++at;
      if (at == end) break;
      // The part's number in one pass: blanks and '-' separate, so only '+' can lead it.
      if (*at == '+') ++at;
      std::uint16_t digits = 0;  // 16 bits and wrapping, as every number read from text
      for (; at < end && is_digit(*at); ++at)
        digits = static_cast<std::uint16_t>(digits * 10u + static_cast<unsigned>(*at - '0'));
      number = static_cast<std::int16_t>(digits);
      const char* after_digits = at;
      while (at < end && !separators.contains(*at)) ++at;
      dropped = &number == &numbers[2] && at != after_digits;  // "05T10:20"
    }
    if (!place_date(numbers, order, years, out)) return DateFate::Empty;
  }
  while (at < end && separators.contains(*at)) ++at;
  return dropped || at < end ? DateFate::Cut : DateFate::Stored;
}


namespace {

// The value cut or filled with spaces to the width; true when more than spaces were cut off.
bool put_text(char* out, int width, std::string_view value, bool whole_utf8_characters) {
  auto room = static_cast<std::size_t>(width);
  bool cut = false;
  if (value.size() > room) {
    cut = value.find_first_not_of(' ', room) != std::string_view::npos;
    // A character cut short would be a byte that no UTF-8 reader takes; blanks pad its place.
    value = value.substr(0, whole_utf8_characters ? platform::utf8_fit(value.data(), value.size(), room) : room);
  }
  copy_short(out, value.data(), value.size());
  fill_short(out + value.size(), ' ', room - value.size());
  return cut;
}

char logical_letter(std::string_view value) {
  if (!value.empty() && value[0] == '.') value.remove_prefix(1);
  return value.empty() ? 'F' : kLogicalLetters[static_cast<unsigned char>(value[0])];
}

// A memo field's value into the memo file, and the number of its first block right-aligned in
// the field; blanks for an empty value (and after a write that failed, which the caller sees in
// the memo writer).
void put_memo(char* at, int width, std::string_view value, dbf::MemoWriter& memo, bool whole_utf8_characters,
              LossCounts& losses) {
  std::memset(at, ' ', static_cast<std::size_t>(width));
  if (value.empty()) return;
  if (value.size() > dbf::MemoWriter::kMaxText) {
    ++losses.values_cut;
    std::size_t room = dbf::MemoWriter::kMaxText;
    value = value.substr(0, whole_utf8_characters ? platform::utf8_fit(value.data(), value.size(), room) : room);
  }
  std::uint32_t block = memo.add(value);
  if (block == 0) return;
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(block));
  if (length > 0 && length <= width) std::memcpy(at + width - length, digits, static_cast<std::size_t>(length));
}

// One value into its field at `at`, by the field's type; what it loses is counted.
inline void put_value(const FieldDef& field, std::string_view value, const RecordRules& rules, char* at,
                      LossCounts& losses, int& memo_fields) {
  switch (field.type) {
    case 'C':
      if (put_text(at, field.width, value, rules.whole_utf8_characters)) ++losses.values_cut;
      break;
    case 'N':
      if ((rules.empty_numeric_not_zero || rules.empty_is_null) && skip_blanks(value).empty()) {
        fill_short(at, rules.empty_numeric_not_zero ? '*' : ' ', static_cast<std::size_t>(field.width));
      } else {
        count_number(format_numeric(value, field.width, field.decimals, at), losses);
      }
      break;
    case 'D': count_date(format_date(value, rules.date_order, rules.years, at), value, losses); break;
    case 'L':
      *at = rules.empty_is_null && skip_blanks(value).empty() ? dbf::kLogicalNotSet : logical_letter(value);
      break;
    case 'M':
      if (rules.memo)
        put_memo(at, field.width, value, *rules.memo, rules.whole_utf8_characters, losses);
      else
        ++memo_fields, std::memset(at, ' ', static_cast<std::size_t>(field.width));
      break;
  }
}

}  // namespace

int build_record(const RecordRules& rules, std::string_view text, char* out, LossCounts& losses) {
  const std::vector<FieldDef>& fields = rules.fields.entries;
  char* at = out;
  *at++ = dbf::kNotDeleted;
  int memo_fields = 0;
  if (rules.recoder) text = rules.recoder->recode(text);

  if (fields.size() == 1 && fields[0].type == 'C') {
    if (put_text(at, fields[0].width, text, rules.whole_utf8_characters)) ++losses.values_cut;
  } else if (fields.size() == 1 && fields[0].type == 'M' && rules.memo) {
    put_memo(at, fields[0].width, text, *rules.memo, rules.whole_utf8_characters, losses);  // the line whole too
  } else {
    Tokenizer values(text, rules.delimiters.separators());
    // With rest_of_line the last field takes what the others leave, not its first word.
    std::size_t split = fields.size() - (rules.rest_of_line && !fields.empty() ? 1 : 0);
    for (std::size_t i = 0; i < split; ++i) {
      const FieldDef& field = fields[i];
      std::string_view value;
      if (!values.next_part(value)) value = std::string_view();
      put_value(field, value, rules, at, losses, memo_fields);
      at += field.width;
    }
    if (split < fields.size()) put_value(fields.back(), values.rest(), rules, at, losses, memo_fields);
    for (std::string_view ignored; split == fields.size() && values.next_part(ignored);) ++losses.values_ignored;
  }
  return memo_fields;
}

int build_record(const RecordRules& rules, std::span<const std::string_view> values, char* out, LossCounts& losses) {
  const std::vector<FieldDef>& fields = rules.fields.entries;
  char* at = out;
  *at++ = dbf::kNotDeleted;
  int memo_fields = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string_view value = i < values.size() ? values[i] : std::string_view();
    put_value(fields[i], value, rules, at, losses, memo_fields);
    at += fields[i].width;
  }
  if (values.size() > fields.size()) losses.values_ignored += values.size() - fields.size();
  return memo_fields;
}

DateOrder date_order_for_value(std::string_view value, DateOrder order) {
  std::size_t i = 0;
  while (i < value.size() && is_blank(value[i])) ++i;
  std::size_t digits = 0;
  while (i + digits < value.size() && is_digit(value[i + digits])) ++digits;
  std::size_t after = i + digits;
  bool year_first = digits == 4 && after < value.size() && is_date_separator(value[after]);
  return year_first ? DateOrder::YearMonthDay : order;
}

}  // namespace tabsnap
