// The fast paths of the record conversion, for the values and lines that occur most: each is
// forced inline into the capture's inner loop, and each gives exactly what its reference
// conversion in record.h gives, or declines and leaves the value to it. HACKING.md lists each
// fast path, its reference and the differential test that holds them together.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tabsnap/record/field_bytes.h"
#include "tabsnap/record/record.h"
#include "tabsnap/text/calendar.h"
#include "tabsnap/text/characters.h"
#include "tabsnap/text/separators.h"

namespace tabsnap {

// Which of 16 bytes are not digits and which are the date separators '-', '.' and '/', as bit
// masks (bit i for byte i), for the number and date fast paths. With SSE2 where the processor
// has it, a byte at a time otherwise; both give the same masks.
struct DigitMasks {
  std::uint32_t non_digits = 0;
  std::uint32_t date_separators = 0;
};

inline DigitMasks digit_masks_bytewise(const char* p) {
  DigitMasks masks;
  for (unsigned i = 0; i < 16; ++i) {
    masks.non_digits |= static_cast<std::uint32_t>(!is_digit(p[i])) << i;
    masks.date_separators |= static_cast<std::uint32_t>(is_date_separator(p[i])) << i;
  }
  return masks;
}

[[gnu::always_inline]] inline DigitMasks digit_masks(const char* p) {
#if defined(__SSE2__)
  // The bytes less '0': the digits are those that the unsigned minimum with 9 leaves as they
  // are, the separators (3, 2 and 1 below '0') those that the maximum with 0xFD leaves.
  __m128i values = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
  __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
  __m128i separators = _mm_cmpeq_epi8(_mm_max_epu8(values, _mm_set1_epi8(static_cast<char>(0xFD))), values);
  DigitMasks masks;
  masks.non_digits = static_cast<std::uint32_t>(_mm_movemask_epi8(digits)) ^ 0xFFFFu;
  masks.date_separators = static_cast<std::uint32_t>(_mm_movemask_epi8(separators));
  return masks;
#else
  return digit_masks_bytewise(p);
#endif
}

// Which of 16 bytes are delimiters and which are line feeds, as bit masks (bit i for byte i).
// With SSE2's 16-byte compares where the processor has them, a byte at a time otherwise; both
// give the same masks.
class LineScanner {
 public:
  // The one-pass split takes at most this many delimiters besides the line feed.
  static constexpr std::size_t kMaxDelimiters = 8;

  struct Masks {
    std::uint32_t delimiters = 0;
    std::uint32_t line_feeds = 0;
  };

  // False, and the scanner unusable, when the set holds more than kMaxDelimiters characters
  // other than the line feed.
  bool set_delimiters(const DelimiterSet& delimiters);
  std::size_t count() const { return count_; }
  // With kCount, the number of delimiters, known where the scanner is used: only as many
  // compares as there are delimiters, and no test of how many there are.
  template <std::size_t kCount>
  Masks scan_with(const char* p) const {
#if defined(__SSE2__)
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_setzero_si128();
    for (std::size_t i = 0; i < kCount; ++i)
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(repeated_[i]))));
    Masks masks;
    masks.delimiters = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    masks.line_feeds = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    return masks;
#else
    return scan_bytewise(p);
#endif
  }
  Masks scan(const char* p) const {
    switch (count_) {
      case 1: return scan_with<1>(p);
      case 2: return scan_with<2>(p);
      case 3: return scan_with<3>(p);
      case 4: return scan_with<4>(p);
      case 5: return scan_with<5>(p);
      case 6: return scan_with<6>(p);
      case 7: return scan_with<7>(p);
      case 8: return scan_with<8>(p);
      default: return scan_with<0>(p);
    }
  }
  Masks scan_bytewise(const char* p) const {
    Masks masks;
    for (unsigned i = 0; i < 16; ++i) {
      masks.delimiters |= static_cast<std::uint32_t>(separators_.contains(p[i])) << i;
      masks.line_feeds |= static_cast<std::uint32_t>(p[i] == '\n') << i;
    }
    return masks;
  }

 private:
  std::size_t count_ = 0;
  alignas(16) char repeated_[kMaxDelimiters][16] = {};  // each delimiter 16 times
  Separators separators_;
};

namespace fast {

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

// format_numeric for a plain decimal, a sign, digits, a point and digits (at least one digit)
// and nothing else, from the value's own digits. The general way reads the value into a double
// d', takes its 16 significant digits and rounds those half-up to the field's decimals. For a
// value d of at most 15 significant digits those 16 digits lie within 1.61 units of the 16th
// digit of d (half a unit of the double, at most 1.11 units, and half a unit of the printing).
// Unless the rounding leaves the 16th digit in the field, a rounding point is at least 5 such
// units from d or is d itself (a tie): away from ties both ways round to the same. So this
// declines a tie, more than 15 significant digits, and a field that shows a 16th digit.
[[gnu::always_inline]] inline bool decimal_in_place(std::string_view value, int width, int decimals, char* out,
                                                    NumberFate& fate) {
  const char* p = value.data();
  const char* end = p + value.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  auto left = static_cast<std::size_t>(end - p);
  std::size_t whole = count_digits(p);  // digits beyond the value's end are none of its own
  if (whole >= left || whole == 16 || p[whole] != '.' || decimals > 24) return false;
  const char* fraction = p + whole + 1;
  std::size_t places = count_digits(fraction);
  if (places > left - whole - 1) places = left - whole - 1;
  if (places != left - whole - 1 || whole + places == 0) return false;  // more follows, or 16 places
  while (whole > 0 && *p == '0') ++p, --whole;                        // leading zeros
  std::size_t significant_places = places;                            // trailing zeros dropped
  while (significant_places > 0 && fraction[significant_places - 1] == '0') --significant_places;
  std::size_t first = 0;  // the first digit other than 0 after the point, for a value below 1
  if (whole == 0)
    while (first < significant_places && fraction[first] == '0') ++first;
  bool zero = whole == 0 && first == significant_places;
  std::size_t significant = whole > 0 ? whole + significant_places : significant_places - first;
  // The place of the value's first digit: the 16 digits' exponent, 0 for zero.
  int exponent = whole > 0 ? static_cast<int>(whole) - 1 : zero ? 0 : -static_cast<int>(first) - 1;
  if (significant > 15 || (!zero && exponent + 1 + decimals >= 16)) return false;
  auto kept = static_cast<std::size_t>(decimals);
  bool round_up = false;
  if (significant_places > kept) {
    if (fraction[kept] == '5' && significant_places == kept + 1) return false;  // a tie
    round_up = fraction[kept] >= '5';
  }
  // The digits in units of the last decimal place: the integer's (at least a 0), then the places.
  char units[40];
  std::size_t integer = whole > 0 ? whole : 1;
  if (whole > 0)
    copy_short(units, p, whole);
  else
    units[0] = '0';
  std::size_t given = places < kept ? places : kept;
  copy_short(units + integer, fraction, given);
  fill_short(units + integer + given, '0', kept - given);
  std::size_t length = integer + kept;
  if (round_up) {
    std::size_t i = length;
    while (i > 0 && units[i - 1] == '9') units[--i] = '0';
    if (i > 0) {
      ++units[i - 1];
    } else {  // 9.99 became 10.00: units has room for a digit in front
      std::memmove(units + 1, units, length);
      units[0] = '1';
      ++integer;
      ++length;
    }
  }
  std::size_t size = (negative ? 1 : 0) + integer + (kept > 0 ? 1 + kept : 0);
  if (size > static_cast<std::size_t>(width)) {
    fill_asterisks(out, width);
    fate = NumberFate::TooWide;
    return true;
  }
  char* at = out;
  fill_short(at, ' ', static_cast<std::size_t>(width) - size);
  at += static_cast<std::size_t>(width) - size;
  if (negative) *at++ = '-';
  copy_short(at, units, integer);
  at += integer;
  if (kept > 0) {
    *at++ = '.';
    copy_short(at, units + integer, kept);
  }
  // Rounded down to nothing: a number other than zero stored as zero.
  fate = !zero && whole == 0 && !round_up && first >= kept ? NumberFate::Zeroed : NumberFate::Stored;
  return true;
}

// The last step of the date fast path for a day after the 28th, and for a month or day that
// the usual test refuses: the calendar decides.
[[gnu::noinline]] inline bool unusual_date(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  auto value = [](std::uint32_t digits) {  // four digit values, the first lowest
    return static_cast<int>((digits & 0xFF) * 1000 + (digits >> 8 & 0xFF) * 100 + (digits >> 16 & 0xFF) * 10 +
                            (digits >> 24));
  };
  return is_calendar_date(value(year), value(month), value(day));
}

// Each date shape of three runs of 1 to 4 digits apart by one character, by its non-digits
// within the value and a bit just past its end: the position of the first non-digit and of the
// second, the first in the low four bits; 0 for any other arrangement.
inline constexpr std::array<std::uint8_t, 1u << 15> kDateShapes = [] {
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
  // A year below 100 takes full_year's century: its first two digit values in the low bytes.
  if ((year & 0xFFFF) == 0) {
    int century = full_year(static_cast<int>((year >> 16 & 0xFF) * 10 + (year >> 24)), years) / 100;
    year |= static_cast<std::uint32_t>(century / 10 | (century % 10) << 8);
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


// logical_letter for a value in a buffer: it reads the value's first two bytes whatever its size.

[[gnu::always_inline]] inline char logical_in_place(const char* value, std::size_t size) {
  std::size_t dot = size > 0 && value[0] == '.' ? 1 : 0;
  auto c = static_cast<unsigned char>(value[dot]);
  c = static_cast<unsigned char>(c & -static_cast<unsigned>(size > dot));  // no letter left: NUL, false
  return kLogicalLetters[c];
}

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

}  // namespace fast

// The fast paths below, as functions of their own, for the tests that hold them to their
// references: each gives exactly what its reference conversion gives, or declines (false).
//
// format_numeric for a value of blanks, a sign and at most 15 digits, with its fate. It may
// read 16 bytes beyond the value's end and write 16 bytes beyond the field's.
bool place_integer_wide(std::string_view value, int width, int decimals, char* out, NumberFate& fate);
// format_numeric for a plain decimal (sign, digits, point, digits) of at most 15 significant
// digits, from its digits, with its fate; it declines a tie, and a field that shows a 16th
// digit. It may read 16 bytes beyond the value's end.
bool place_decimal(std::string_view value, int width, int decimals, char* out, NumberFate& fate);
// format_date for a date of three runs of 1 to 4 digits apart by one '/', '-' or '.' each,
// with `stored` its result. It may read 16 bytes from the value's start.
bool place_plain_date(std::string_view value, DateOrder order, TwoDigitYears years, char* out, bool& stored);

}  // namespace tabsnap
