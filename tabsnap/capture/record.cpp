#include "tabsnap/capture/record.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/layout.h"
#include "platform/cpu.h"
#include "tabsnap/numbers.h"

namespace tabsnap {

bool DelimiterSet::add(char c) {
  if (characters_.size() >= kCapacity) return false;
  characters_.push_back(c);
  separators_.add(c);
  return true;
}

std::string_view skip_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) >= 1 && static_cast<unsigned char>(text[i]) <= ' ')
    ++i;
  return text.substr(i);
}

namespace {

// Sixteen blanks, for fields filled sixteen bytes at a time.
constexpr char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Words of bytes for the fast paths: the first byte lowest, whatever the machine's byte order
// (the compiler makes a plain load of this where the order is right).
[[gnu::always_inline]] inline std::uint32_t load_word32(const char* p) {
  unsigned char b[4];
  std::memcpy(b, p, 4);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}
[[gnu::always_inline]] inline void store_word(char* p, std::uint64_t word) {
  unsigned char b[8];
  for (unsigned i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(word >> (8 * i));
  std::memcpy(p, b, 8);
}

// The number of digits at p, up to 16.
[[gnu::always_inline]] inline std::size_t count_digits(const char* p) {
  return static_cast<std::size_t>(std::countr_zero(digit_masks(p).non_digits | 0x10000u));
}

// The length of the number at the start of text (after its leading spaces and tabs): sign,
// digits, point, digits, exponent. Sets has_digits when a mantissa digit was seen, and
// is_integer when the number is a sign and digits alone.
struct NumberText {
  std::string_view text;   // the number's characters, sign included
  bool has_digits = false;
  bool is_integer = true;  // no point and no exponent
};

NumberText scan_number(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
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

void fill_asterisks(char* out, int width) { fill_short(out, '*', static_cast<std::size_t>(width)); }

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
  auto printed = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                               std::chars_format::scientific, 15);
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
  return format_number(read_number(value), width, decimals, out);
}

namespace {
// The integer branch of format_numeric in one pass, declining at a point or an exponent.
// Forced inline, as the fast paths below: they are the body of the capture's inner loop.
[[gnu::always_inline]] inline bool integer_in_place(std::string_view value, int width, int decimals, char* out,
                                                    NumberFate& fate) {
  const char* p = value.data();
  const char* end = p + value.size();
  bool negative = false;
  if (p < end && (*p < '1' || *p > '9')) {  // blanks, a sign or leading zeros come first
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    while (end - p >= 2 && p[0] == '0' && is_digit(p[1])) ++p;  // leading zeros, one kept
  }
  const char* digits = p;
  std::size_t count = count_digits(p);
  auto left = static_cast<std::size_t>(end - p);
  if (count > left) count = left;
  if (count == 0 || count > 15 || (count < left && (p[count] == '.' || p[count] == 'e' || p[count] == 'E')))
    return false;
  auto size = static_cast<std::size_t>(width);
  auto places = static_cast<std::size_t>(decimals);
  std::size_t length = (negative ? 1 : 0) + count + (places > 0 ? 1 + places : 0);
  if (length > size) {
    fill_asterisks(out, width);
    fate = NumberFate::TooWide;
    return true;
  }
  // Blanks over the whole field, then the digits moved sixteen at a time; what the moves carry
  // beyond the digits lands where the decimals, the next field or the spare room go.
  static constexpr char kZeros[16] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
  for (std::size_t i = 0; i < size; i += 16) std::memcpy(out + i, kBlanks, 16);
  char* at = out + (size - length);
  if (negative) *at++ = '-';
  std::memcpy(at, digits, 16);
  if (places > 0) {
    at[count] = '.';
    std::memcpy(at + count + 1, kZeros, 16);
  }
  fate = NumberFate::Stored;
  return true;
}
}  // namespace

bool place_integer_wide(std::string_view value, int width, int decimals, char* out, NumberFate& fate) {
  return integer_in_place(value, width, decimals, out, fate);
}

namespace {
// Date values split at these: hyphen, slash, period, space, tab.
const Separators& date_separators() {
  static const Separators kDateSeparators("-/. \t");
  return kDateSeparators;
}

// Years 1 to 9999 of the Gregorian calendar, each month with its own length.
bool is_calendar_date(int year, int month, int day) {
  static constexpr int kMonthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kMonthLength[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The last step: three numbers as read, put in the date order, as 8 characters or spaces.
bool place_date(const int numbers[3], DateOrder order, TwoDigitYears years, char* out) {
  int month = 0, day = 0, year = 0;
  switch (order) {
    case DateOrder::MonthDayYear: month = numbers[0], day = numbers[1], year = numbers[2]; break;
    case DateOrder::YearMonthDay: year = numbers[0], month = numbers[1], day = numbers[2]; break;
    case DateOrder::DayMonthYear: day = numbers[0], month = numbers[1], year = numbers[2]; break;
  }
  if (year < 100) year += years == TwoDigitYears::Posix && year < 69 ? 2000 : 1900;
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

}  // namespace

namespace {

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
      for (; at < end && *at >= '0' && *at <= '9'; ++at)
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
// The last step of the date fast path for a day after the 28th, and for a month or day that
// the usual test refuses: the calendar decides.
[[gnu::noinline]] bool unusual_date(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  auto value = [](std::uint32_t digits) {  // four digit values, the first lowest
    return static_cast<int>((digits & 0xFF) * 1000 + (digits >> 8 & 0xFF) * 100 + (digits >> 16 & 0xFF) * 10 +
                            (digits >> 24));
  };
  return is_calendar_date(value(year), value(month), value(day));
}

// Each date shape of three runs of 1 to 4 digits apart by one character, by its non-digits
// within the value and a bit just past its end: the position of the first non-digit and of the
// second, the first in the low four bits; 0 for any other arrangement.
constexpr std::array<std::uint8_t, 1u << 15> kDateShapes = [] {
  std::array<std::uint8_t, 1u << 15> shapes{};
  for (unsigned size = 5; size <= 14; ++size)
    for (unsigned first = 1; first <= 4; ++first)
      for (unsigned second = first + 2; second <= first + 5; ++second)
        if (second + 2 <= size && size - second - 1 <= 4)
          shapes[1u << first | 1u << second | 1u << size] = static_cast<std::uint8_t>(first | second << 4);
  return shapes;
}();

[[gnu::always_inline]] inline bool date_fast(const char* p, std::size_t size, DateOrder order, TwoDigitYears years,
                                             char* out, bool& stored) {
  // The shapes that dates mostly have (12/31/1999, 1/2/99, 1999-12-31, 31.12.1999): three runs
  // of one to four digits, each pair apart by one '/', '-' or '.', and nothing else. The reader
  // above finds the same three numbers in them, and no wrapping.
  if (size - 5 > 9) return false;  // 5 to 14 characters
  DigitMasks masks = digit_masks(p);
  std::uint32_t inside = (1u << size) - 1;
  std::uint32_t others = masks.non_digits & inside;
  unsigned shape = kDateShapes[others | (1u << size)];
  if (shape == 0 || (others & ~masks.date_separators) != 0) return false;
  unsigned first = shape & 15, second = shape >> 4;
  // Each run as the values of its number's four digits, zeros first, the first digit in the
  // lowest byte: the run's word shifted so that its digits take the top bytes. A borrow from
  // the bytes after the digits runs only towards the bytes shifted out.
  auto run = [](const char* at, unsigned count) { return (load_word32(at) - 0x30303030u) << (8 * (4 - count)); };
  std::uint32_t runs[3] = {run(p, first), run(p + first + 1, second - first - 1),
                           run(p + second + 1, static_cast<unsigned>(size) - second - 1)};
  // A year of four digits first is read year first.
  if (first == 4) order = DateOrder::YearMonthDay;
  std::uint32_t year = runs[2], month = runs[1], day = runs[0];
  if (order == DateOrder::MonthDayYear) month = runs[0], day = runs[1];
  if (order == DateOrder::YearMonthDay) year = runs[0], day = runs[2];
  if ((year & 0xFFFF) == 0) {  // below 100: in the 1900s, or from 00 to 68 in the 2000s
    std::uint32_t two_digits = (year >> 16 & 0xFF) * 10 + (year >> 24);
    year |= years == TwoDigitYears::Posix && two_digits < 69 ? 0x0002u : 0x0901u;
  }
  // The month and the day below 100, as their last two digits; then the usual date, a month of
  // the year and a day up to the 28th, needs no look at the calendar.
  std::uint32_t month_digits = month >> 16, day_digits = day >> 16;
  std::uint32_t month_number = (month_digits & 0xFF) * 10 + (month_digits >> 8);
  std::uint32_t day_number = (day_digits & 0xFF) * 10 + (day_digits >> 8);
  bool usual = ((month | day) & 0xFFFF) == 0 && month_number - 1 < 12 && day_number - 1 < 28;
  stored = usual || unusual_date(year, month, day);
  if (!stored) {
    std::memset(out, ' ', 8);
    return true;
  }
  std::uint64_t characters =
      (year | 0x30303030u) | std::uint64_t{month_digits | 0x3030u} << 32 | std::uint64_t{day_digits | 0x3030u} << 48;
  store_word(out, characters);
  return true;
}
}  // namespace

bool place_plain_date(std::string_view value, DateOrder order, TwoDigitYears years, char* out, bool& stored) {
  return date_fast(value.data(), value.size(), order, years, out, stored);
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

// The logical conversion: 'T' for a value that starts with one of these letters, after an
// optional period; 'F' for any other, and by a table, with no test that depends on the value:
// true and false values come in no order a branch could learn.
constexpr std::array<char, 256> kLogicalLetters = [] {
  std::array<char, 256> letters{};
  letters.fill('F');
  for (unsigned char c : std::string_view("tTyY1")) letters[c] = 'T';
  return letters;
}();

char logical_letter(std::string_view value) {
  if (!value.empty() && value[0] == '.') value.remove_prefix(1);
  return value.empty() ? 'F' : kLogicalLetters[static_cast<unsigned char>(value[0])];
}

// logical_letter for a value in a buffer: it reads the value's first two bytes whatever its size.

[[gnu::always_inline]] inline char logical_in_place(const char* value, std::size_t size) {
  std::size_t dot = size > 0 && value[0] == '.' ? 1 : 0;
  auto c = static_cast<unsigned char>(value[dot]);
  c = static_cast<unsigned char>(c & -static_cast<unsigned>(size > dot));  // no letter left: NUL, false
  return kLogicalLetters[c];
}
}  // namespace

namespace {

void count_number(NumberFate fate, LossCounts& losses) {
  switch (fate) {
    case NumberFate::Stored: break;
    case NumberFate::NotRead: ++losses.numbers_not_read; break;
    case NumberFate::TooWide: ++losses.numbers_too_wide; break;
    case NumberFate::Zeroed: ++losses.numbers_zeroed; break;
  }
}

// A date stored empty loses something only when its value held more than blanks; one stored
// without the text after its day (a time) is cut.
void count_date(DateFate fate, std::string_view value, LossCounts& losses) {
  if (fate == DateFate::Cut) ++losses.values_cut;
  if (fate == DateFate::Empty && !skip_blanks(value).empty()) ++losses.dates_empty;
}

// One value into its field at `at`, by the field's type; what it loses is counted.
inline void put_value(const FieldDef& field, std::string_view value, const RecordRules& rules, char* at,
                      LossCounts& losses, int& memo_fields) {
  switch (field.type) {
    case 'C':
      if (put_text(at, field.width, value, rules.whole_utf8_characters)) ++losses.values_cut;
      break;
    case 'N':
      if (rules.empty_numeric_not_zero && skip_blanks(value).empty()) {
        fill_asterisks(at, field.width);
      } else {
        count_number(format_numeric(value, field.width, field.decimals, at), losses);
      }
      break;
    case 'D': count_date(format_date(value, rules.date_order, rules.years, at), value, losses); break;
    case 'L': *at = logical_letter(value); break;
    case 'M':
      ++memo_fields;
      std::memset(at, ' ', static_cast<std::size_t>(field.width));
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
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  std::size_t digits = 0;
  while (i + digits < value.size() && value[i + digits] >= '0' && value[i + digits] <= '9') ++digits;
  std::size_t after = i + digits;
  bool year_first =
      digits == 4 && after < value.size() && (value[after] == '-' || value[after] == '/' || value[after] == '.');
  return year_first ? DateOrder::YearMonthDay : order;
}

namespace {

// The character that a #DELIM piece beginning with an escape letter stands for, or 0.
char escape_character(char letter) {
  switch (letter) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 't': return '\t';
    case 'n': return '\n';
    case 'v': return '\v';
    case 'f': return '\f';
    case 'r': return '\r';
    case '"': return '"';
    case '\'': return '\'';
    default: return 0;
  }
}

}  // namespace

void change_delimiters(DelimiterSet& delimiters, std::string_view argument) {
  if (!argument.empty() && (argument[0] == 'D' || argument[0] == 'd')) {
    delimiters.clear();
    argument.remove_prefix(1);
  }
  static const Separators kBackslash("\\");
  Tokenizer pieces(argument, kBackslash);
  std::string_view piece;
  while (pieces.next_part(piece)) {
    char c = escape_character(piece[0]);
    if (c == 0) c = static_cast<char>(read_int16(piece) & 0xFF);
    // A piece that reads as 0 adds nothing; the set cannot hold a NUL either.
    if (c != 0) delimiters.add(c);
  }
}

bool LineScanner::set_delimiters(const DelimiterSet& delimiters) {
  count_ = 0;
  separators_ = Separators();
  for (char c : delimiters.characters()) {
    if (c == '\n' || separators_.contains(c)) continue;  // a line holds no line feed
    if (count_ == kMaxDelimiters) {
      count_ = 0;
      return false;
    }
    std::memset(repeated_[count_++], c, 16);
    separators_.add(c);
  }
  return true;
}

RecordPlan plan_record(const RecordRules& rules) {
  RecordPlan plan;
  const std::vector<FieldDef>& fields = rules.fields.entries;
  plan.date_order = rules.date_order;
  plan.whole_line = fields.size() == 1 && fields[0].type == 'C';
  plan.rest_of_line = rules.rest_of_line && !plan.whole_line && !fields.empty();
  plan.years = rules.years;
  for (const FieldDef& field : fields) {
    RecordPlan::Step step = RecordPlan::Step::Text;
    switch (field.type) {
      case 'N':
        step = rules.empty_numeric_not_zero ? RecordPlan::Step::NumberOrStars : RecordPlan::Step::Number;
        break;
      case 'D': step = RecordPlan::Step::Date; break;
      case 'L': step = RecordPlan::Step::Logical; break;
      case 'M': step = RecordPlan::Step::Memo, plan.line_by_line = true; break;
      default: break;
    }
    plan.fields.push_back({step, static_cast<std::uint16_t>(field.width), static_cast<std::uint8_t>(field.decimals)});
    plan.record_length += static_cast<std::size_t>(field.width);
  }
  if (rules.recoder) {
    plan.text_converter = &rules.recoder->converter();
    plan.whole_utf8_characters = rules.whole_utf8_characters;
    plan.pieces_between_characters = plan.text_converter->reads_utf8();
  } else if (rules.whole_utf8_characters) {
    plan.line_by_line = true;
  }
  plan.separators = rules.delimiters.separators();
  plan.one_pass = !plan.whole_line && plan.scanner.set_delimiters(rules.delimiters);
  return plan;
}

namespace {

// The value's first `width` characters, filled with blanks, in 16-byte moves: the value is read
// up to 16 bytes beyond its end and the field written up to 16 beyond its own. True when more
// than spaces were cut off, as put_text tells it.
[[gnu::always_inline]] inline bool put_text_wide(char* out, std::size_t width, const char* value, std::size_t size) {
  // The first move of each is made whatever the sizes, so that a field of up to 16 characters
  // takes no test of its value's length (the blanks may land on the next field, made later).
  std::size_t taken = size < width ? size : width;
  std::memcpy(out, value, 16);
  for (std::size_t i = 16; i < taken; i += 16) std::memcpy(out + i, value + i, 16);
  std::memcpy(out + taken, kBlanks, 16);
  for (std::size_t i = taken + 16; i < width; i += 16) std::memcpy(out + i, kBlanks, 16);
  return size > width && std::string_view(value, size).find_first_not_of(' ', width) != std::string_view::npos;
}

// One value into its field by the field's step, what it loses counted: build_record's
// conversions, with their fast paths first. kRecoded for a value of a recoded line, whose text
// may have to be cut between UTF-8 characters.
template <bool kRecoded = false>
[[gnu::always_inline]] inline void convert_value(const RecordPlan& plan, const RecordPlan::Field& field, const char* value,
                                                  std::size_t size, char* out, LossCounts& losses) {
  // Tests in turn rather than a switch: the fields' steps repeat from record to record, and
  // predicted tests cost less than a jump through a table.
  using Step = RecordPlan::Step;
  std::string_view text(value, size);
  if (field.step == Step::Text) {
    if (put_text_wide(out, field.width, value, size)) ++losses.values_cut;
    if constexpr (kRecoded) {
      if (plan.whole_utf8_characters && size > field.width) {
        std::size_t fit = platform::utf8_fit(value, size, field.width);
        std::memset(out + fit, ' ', field.width - fit);
      }
    }
  } else if (field.step == Step::Number || field.step == Step::NumberOrStars) {
    if (field.step == Step::NumberOrStars && skip_blanks(text).empty()) {
      std::memset(out, '*', field.width);
      return;
    }
    NumberFate fate = NumberFate::Stored;
    if (!integer_in_place(text, field.width, field.decimals, out, fate))
      fate = format_numeric(text, field.width, field.decimals, out);
    if (fate != NumberFate::Stored) count_number(fate, losses);
  } else if (field.step == Step::Date) {
    bool stored = false;
    if (!date_fast(value, size, plan.date_order, plan.years, out, stored))
      count_date(format_date(text, plan.date_order, plan.years, out), text, losses);
    else if (!stored)
      ++losses.dates_empty;
  } else if (field.step == Step::Logical) {
    *out = logical_in_place(value, size);
  } else {
    std::memset(out, ' ', field.width);  // a memo field
  }
}

// The one-pass split reads this many bytes of a line at most; a line whose line feed lies
// further on takes the general split.
constexpr unsigned kShortLine = 64;

// The fields of the line at `at`, when its line feed lies among its first kShortLine bytes and
// within `available`: the delimiters and the line feed found together, 16 bytes at a time,
// and every value's start and end taken from the masks. False leaves the line to the general
// split; otherwise `taken` is the line's length with its line feed.
template <std::size_t kDelimiters>
[[gnu::always_inline]] inline bool convert_short_line(const RecordPlan& plan, const char* at, std::size_t available,
                                                      char* out, std::size_t& taken, LossCounts& losses) {
  // The first 32 bytes at once (most lines end there), then 16 more at a time.
  const LineScanner& scanner = plan.scanner;
  LineScanner::Masks low = scanner.scan_with<kDelimiters>(at), high = scanner.scan_with<kDelimiters>(at + 16);
  std::uint64_t delimiters = low.delimiters | std::uint64_t{high.delimiters} << 16;
  std::uint64_t line_feeds = low.line_feeds | std::uint64_t{high.line_feeds} << 16;
  for (unsigned block = 2; block < kShortLine / 16 && line_feeds == 0; ++block) {
    LineScanner::Masks masks = scanner.scan_with<kDelimiters>(at + 16 * block);
    delimiters |= std::uint64_t{masks.delimiters} << (16 * block);
    line_feeds |= std::uint64_t{masks.line_feeds} << (16 * block);
  }
  if (line_feeds == 0) return false;
  auto line_end = static_cast<unsigned>(std::countr_zero(line_feeds));
  if (line_end >= available) return false;  // a line feed beyond the bytes given
  unsigned size = line_end;
  if (size > 0 && at[size - 1] == '\r') --size;  // dropped, as text input drops it
  std::uint64_t inside = (std::uint64_t{1} << size) - 1;  // size < 64
  // A bit for every byte that ends a value: the delimiters in the line, and all from its end on.
  std::uint64_t ends = (delimiters & inside) | ~inside;
  // A bit for every byte that starts a value, and one at the line's end that stays: the start
  // of every missing value, which is empty there.
  const std::uint64_t line_end_start = std::uint64_t{1} << size;
  std::uint64_t starts = (~ends & ((ends << 1) | 1)) | line_end_start;
  const RecordPlan::Field* field = plan.fields.data();
  const RecordPlan::Field* split_end = field + plan.fields.size() - (plan.rest_of_line ? 1 : 0);
  for (; field < split_end; ++field) {
    auto start = static_cast<unsigned>(std::countr_zero(starts));
    auto length = static_cast<unsigned>(std::countr_zero(ends >> start));
    starts = (starts & (starts - 1)) | line_end_start;
    convert_value(plan, *field, at + start, length, out, losses);
    out += field->width;
  }
  if (plan.rest_of_line) {  // from the next value's start to the line's end, blanks at its end dropped
    auto start = static_cast<unsigned>(std::countr_zero(starts));
    unsigned last = size;
    while (last > start && (at[last - 1] == ' ' || at[last - 1] == '\t')) --last;
    convert_value(plan, *field, at + start, last - start, out, losses);
  } else {
    losses.values_ignored += static_cast<unsigned>(std::popcount(starts)) - 1;  // the line's end aside
  }
  taken = line_end + 1;
  return true;
}

// The fields of a line already cut, split with the tokenizer.
template <bool kRecoded = false>
void convert_split_line(const RecordPlan& plan, std::string_view line, char* out, LossCounts& losses) {
  Tokenizer values(line, plan.separators);
  const RecordPlan::Field* field = plan.fields.data();
  const RecordPlan::Field* split_end = field + plan.fields.size() - (plan.rest_of_line ? 1 : 0);
  for (; field < split_end; ++field) {
    std::string_view value(line.data() + line.size(), 0);
    values.next_part(value);
    convert_value<kRecoded>(plan, *field, value.data(), value.size(), out, losses);
    out += field->width;
  }
  if (plan.rest_of_line) {
    std::string_view rest = values.rest();
    convert_value<kRecoded>(plan, *field, rest.data(), rest.size(), out, losses);
  } else {
    for (std::string_view ignored; values.next_part(ignored);) ++losses.values_ignored;
  }
}

// The loop of convert_lines, for a plan whose scanner has kDelimiters delimiters (the one-pass
// split) or for one that takes the general split (kDelimiters 0). It is the body of every
// capture into a table, worth a second build for the processors that have wider instructions.
template <std::size_t kDelimiters>
PLATFORM_ALSO_FOR_NEWER_PROCESSORS std::size_t convert_lines_with(const RecordPlan& plan, platform::LineBytes& lines,
                                                                  std::size_t max_chars, char* out,
                                                                  std::size_t max_records, LossCounts& losses) {
  const char* at = lines.data;
  const char* end = at + lines.size;
  bool in_piece = lines.within_line;  // a line split into pieces counts once
  std::size_t made = 0;
  for (; at < end && made < max_records; ++made, out += plan.record_length) {
    auto available = static_cast<std::size_t>(end - at);
    *out = dbf::kNotDeleted;
    std::size_t taken = 0;
    if (kDelimiters > 0 && convert_short_line<kDelimiters>(plan, at, available, out + 1, taken, losses)) {
      at += taken;
      in_piece = false;
      continue;
    }
    platform::LineExtent line = platform::line_extent(at, available, max_chars, lines.end);
    if (!line.whole && !in_piece) ++losses.lines_split;
    in_piece = !line.whole;
    if (plan.whole_line) {
      if (put_text_wide(out + 1, plan.fields[0].width, at, line.chars)) ++losses.values_cut;
    } else {
      convert_split_line(plan, std::string_view(at, line.chars), out + 1, losses);
    }
    at += line.taken;
  }
  lines.data = at;
  lines.size = static_cast<std::size_t>(end - at);
  lines.within_line = in_piece;
  return made;
}

std::size_t convert_plain_lines(const RecordPlan& plan, platform::LineBytes& lines, std::size_t max_chars, char* out,
                                std::size_t max_records, LossCounts& losses) {
  // The one-pass split takes lines shorter than it looks at; max_chars is far beyond that.
  std::size_t delimiters = plan.one_pass && max_chars > kShortLine ? plan.scanner.count() : 0;
  switch (delimiters) {
    case 1: return convert_lines_with<1>(plan, lines, max_chars, out, max_records, losses);
    case 2: return convert_lines_with<2>(plan, lines, max_chars, out, max_records, losses);
    case 3: return convert_lines_with<3>(plan, lines, max_chars, out, max_records, losses);
    case 4: return convert_lines_with<4>(plan, lines, max_chars, out, max_records, losses);
    case 5: return convert_lines_with<5>(plan, lines, max_chars, out, max_records, losses);
    case 6: return convert_lines_with<6>(plan, lines, max_chars, out, max_records, losses);
    case 7: return convert_lines_with<7>(plan, lines, max_chars, out, max_records, losses);
    case 8: return convert_lines_with<8>(plan, lines, max_chars, out, max_records, losses);
    default: return convert_lines_with<0>(plan, lines, max_chars, out, max_records, losses);
  }
}

// Where the last line feed of the text stands, or npos; 16 bytes at a time from the end.
std::size_t last_line_feed(const char* text, std::size_t size) {
  std::size_t end = size;
#if defined(__SSE2__)
  auto line_feeds_at = [text](std::size_t at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
  };
  for (; end >= 16; end -= 16)
    if (unsigned line_feeds = line_feeds_at(end - 16))
      return end - 16 + static_cast<std::size_t>(std::bit_width(line_feeds)) - 1;
  // The first bytes left, with those seen already again.
  if (end > 0 && size >= 16) {
    unsigned line_feeds = line_feeds_at(0) & ((1u << end) - 1);
    return line_feeds ? static_cast<std::size_t>(std::bit_width(line_feeds)) - 1 : std::string_view::npos;
  }
#endif
  while (end > 0)
    if (text[--end] == '\n') return end;
  return std::string_view::npos;
}

// The room for one recoded line and the bytes beyond it that the conversions may read (they
// change nothing that is made of the line).
class RecodedLine {
 public:
  // The first `ascii` bytes of the text are known to be below 0x80: copied as they are, 16 at a
  // time (the text, as every line, is readable 16 bytes beyond them; the recoding overwrites
  // what is copied past them).
  std::string_view recode(const platform::TextConverter& converter, const char* text, std::size_t size,
                          std::size_t ascii, std::uint64_t& replaced) {
    std::size_t room = converter.max_output(size) + platform::TextInput::kReadSpare;
    if (bytes_.size() < room) bytes_.resize(room);
    for (std::size_t i = 0; i < ascii; i += 16) std::memcpy(bytes_.data() + i, text + i, 16);
    std::size_t recoded = ascii + converter.convert(text + ascii, size - ascii, bytes_.data() + ascii, replaced);
    return std::string_view(bytes_.data(), recoded);
  }

 private:
  std::vector<char> bytes_;
};

// convert_lines for a plan with a text_converter. Every encoding here keeps ASCII as it is, so
// the lines that hold only ASCII go to the plain loop as they are, as many together as come in
// a row; a line that holds any other byte is recoded first, then split.
std::size_t convert_recoded_lines(const RecordPlan& plan, platform::LineBytes& lines, std::size_t max_chars,
                                  char* out, std::size_t max_records, LossCounts& losses) {
  RecodedLine recoded;
  std::size_t made = 0;
  while (lines.size > 0 && made < max_records) {
    char* record = out + made * plan.record_length;
    // The lines that end before the first byte above 0x7F (all of them when there is none),
    // looked for a few KiB at a time: a caller may take one record at a time, and no byte should
    // be looked at again for each.
    constexpr std::size_t kAsciiWindow = 4096;
    std::size_t ascii = platform::ascii_length(lines.data, std::min(lines.size, kAsciiWindow));
    std::size_t plain = ascii;
    if (ascii < lines.size) {
      std::size_t line_feed = last_line_feed(lines.data, ascii);
      plain = line_feed == std::string_view::npos ? 0 : line_feed + 1;
    }
    if (plain > 0) {
      platform::LineBytes run{lines.data, plain, lines.end, lines.within_line};
      made += convert_plain_lines(plan, run, max_chars, record, max_records - made, losses);
      lines.size -= static_cast<std::size_t>(run.data - lines.data);
      lines.data = run.data;
      lines.within_line = run.within_line;
      continue;
    }
    platform::LineExtent line = platform::line_extent(lines.data, lines.size, max_chars, lines.end);
    // A piece cut at max_chars ends before a character that it would split.
    if (plan.pieces_between_characters && !line.whole && line.chars == max_chars)
      line.chars = line.taken = platform::utf8_piece(lines.data, line.chars);
    if (!line.whole && !lines.within_line) ++losses.lines_split;
    lines.within_line = !line.whole;
    std::string_view text = recoded.recode(*plan.text_converter, lines.data, line.chars, std::min(ascii, line.chars),
                                           losses.characters_replaced);
    *record = dbf::kNotDeleted;
    if (plan.whole_line)
      convert_value<true>(plan, plan.fields[0], text.data(), text.size(), record + 1, losses);
    else
      convert_split_line<true>(plan, text, record + 1, losses);
    lines.data += line.taken;
    lines.size -= line.taken;
    ++made;
  }
  return made;
}

}  // namespace

void convert_values(const RecordPlan& plan, std::span<const std::string_view> values, char* out, LossCounts& losses) {
  static constexpr char kNoValue[platform::TextInput::kReadSpare] = {};  // what a missing value reads ahead
  *out++ = dbf::kNotDeleted;
  std::size_t given = values.size();
  for (std::size_t i = 0; i < plan.fields.size(); ++i) {
    const RecordPlan::Field& field = plan.fields[i];
    if (i < given)
      convert_value(plan, field, values[i].data(), values[i].size(), out, losses);
    else
      convert_value(plan, field, kNoValue, 0, out, losses);
    out += field.width;
  }
  if (given > plan.fields.size()) losses.values_ignored += given - plan.fields.size();
}

std::size_t convert_lines(const RecordPlan& plan, platform::LineBytes& lines, std::size_t max_chars, char* out,
                          std::size_t max_records, LossCounts& losses) {
  if (plan.converter) return plan.converter->convert(plan, lines, out, max_records, losses);
  return plan.text_converter ? convert_recoded_lines(plan, lines, max_chars, out, max_records, losses)
                             : convert_plain_lines(plan, lines, max_chars, out, max_records, losses);
}

}  // namespace tabsnap
