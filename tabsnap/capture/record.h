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
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/files.h"
#include "platform/text_encoding.h"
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

// The century of a year below 100: the 1900s, or as POSIX reads two-digit years, 69 to 99 in the
// 1900s and 00 to 68 in the 2000s (delimited data, as spreadsheet programs write it).
enum class TwoDigitYears : std::uint8_t { In1900s, Posix };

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
  TwoDigitYears years = TwoDigitYears::In1900s;
  // With an encoding for the table: the line is recoded before it is split (every delimiter is
  // ASCII, which each encoding keeps), and text that stays UTF-8 is cut between characters.
  platform::LineRecoder* recoder = nullptr;
  bool whole_utf8_characters = false;
};

// What the records of a table could not hold as they came, counted as they are built. An empty
// value that is stored empty (a date's blanks, a delimited number's null) loses nothing.
struct LossCounts {
  std::uint64_t values_cut = 0;        // text beyond a character field's width, spaces aside
  std::uint64_t numbers_not_read = 0;  // no number at the value's start (also no value): 0
  std::uint64_t numbers_too_wide = 0;  // stored as asterisks
  std::uint64_t numbers_zeroed = 0;    // not zero, but zero in the field's decimals (1.2e-20 in N 8,2)
  std::uint64_t dates_empty = 0;       // no calendar date in a value that holds more than blanks
  std::uint64_t lines_split = 0;       // input lines longer than a line may be, in pieces
  std::uint64_t values_ignored = 0;    // beyond the last field, also those of columns beyond 128
  std::uint64_t records_merged = 0;    // records run together by a quote that no quote closed
  std::uint64_t values_cut_by_detab = 0;  // lines cut at the 255 characters of -B's expansion
  // Characters that the table's encoding lacks, and input that was no text, written as '?' by
  // convert_lines (build_record counts them in the recoder).
  std::uint64_t characters_replaced = 0;

  LossCounts& operator+=(const LossCounts& other) {
    values_cut += other.values_cut;
    numbers_not_read += other.numbers_not_read;
    numbers_too_wide += other.numbers_too_wide;
    numbers_zeroed += other.numbers_zeroed;
    dates_empty += other.dates_empty;
    lines_split += other.lines_split;
    values_ignored += other.values_ignored;
    records_merged += other.records_merged;
    values_cut_by_detab += other.values_cut_by_detab;
    characters_replaced += other.characters_replaced;
    return *this;
  }
  bool operator==(const LossCounts&) const = default;
};

// Converts the line (without its line end) into one record at `out`: the deletion flag, then
// every field at its full width, recoded first when the rules say so, counting in `losses` what
// did not fit. Returns the number of memo fields met, which take no input and are left blank.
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
  Zeroed,   // a number other than zero, stored as zero in the field's decimals
};

// The numeric conversion of one value into exactly `width` characters at out: the number
// right-aligned with `decimals` places, rounded half-up from its 16 significant digits, or
// asterisks when it does not fit.
NumberFate format_numeric(std::string_view value, int width, int decimals, char* out);
// The same for a number already read; the reference that the integer fast path must agree with.
NumberFate format_number(double value, int width, int decimals, char* out);
// The number at the start of the value, 0 when there is none ("12abc" reads 12, "$5" 0).
double read_number(std::string_view value);

// What became of a date value.
enum class DateFate : std::uint8_t {
  Stored,
  Cut,    // stored without the text after its day (a time, as in 2024-01-05T10:20)
  Empty,  // no calendar date: eight spaces
};

// The date conversion into 8 characters YYYYMMDD, or spaces when the value gives no calendar
// date. Eight digits that make a calendar date are that date (the table's own form); a value
// that begins with a year of four digits is read year first whatever the order (see
// date_order_for_value).
DateFate format_date(std::string_view value, DateOrder order, TwoDigitYears years, char* out);
// The order that a value begins with when it begins with a year of four digits and a date
// separator ("2024-01-05", "1999/12/31"): year first, since no other order puts four digits
// first; for any other value, `order`.
DateOrder date_order_for_value(std::string_view value, DateOrder order);

// Fast paths of the conversions above, for the values that occur most. Each gives exactly what
// its general conversion gives, or declines (false) and leaves the value to it.
//
// format_numeric for a value of blanks, a sign and at most 15 digits, with its fate. It may
// read 16 bytes beyond the value's end and write 16 bytes beyond the field's.
bool place_integer_wide(std::string_view value, int width, int decimals, char* out, NumberFate& fate);
// format_date for a date of three runs of 1 to 4 digits apart by one '/', '-' or '.' each,
// with `stored` its result. It may read 16 bytes from the value's start.
bool place_plain_date(std::string_view value, DateOrder order, TwoDigitYears years, char* out, bool& stored);

// The converter of whole captures: the conversion plan, worked out once per capture, and the
// conversion of many buffered lines at once into records built in place, each line split in
// one pass that finds its delimiters and its line end together. It gives the same bytes as
// reading the lines one by one and converting each with build_record.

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
    auto c = static_cast<unsigned char>(p[i]);
    masks.non_digits |= static_cast<std::uint32_t>(c < '0' || c > '9') << i;
    masks.date_separators |= static_cast<std::uint32_t>(c == '-' || c == '.' || c == '/') << i;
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

// How each field of the open table is converted: its step, chosen once, and its size.
struct RecordPlan {
  enum class Step : std::uint8_t { Text, Number, NumberOrStars, Date, Logical, Memo };
  struct Field {
    Step step = Step::Text;
    std::uint16_t width = 0;
    std::uint8_t decimals = 0;
  };

  std::vector<Field> fields;
  std::size_t record_length = 1;
  DateOrder date_order = DateOrder::MonthDayYear;
  bool whole_line = false;    // one character field: the line is its value
  bool rest_of_line = false;  // the last field takes the rest of the line
  TwoDigitYears years = TwoDigitYears::In1900s;
  // Not for convert_lines, but for build_record a line at a time: memo fields, whose warnings
  // go with each record, and text cut between UTF-8 characters that no recoder made.
  bool line_by_line = false;
  // With an encoding for the table: the recoder's converter, which convert_lines uses on every
  // line that holds more than ASCII, and whether text is cut only between UTF-8 characters, and
  // a long line's pieces too (the input is UTF-8; TextInput must cut them so as well).
  const platform::TextConverter* text_converter = nullptr;
  bool whole_utf8_characters = false;
  bool pieces_between_characters = false;
  Separators separators;
  LineScanner scanner;
  bool one_pass = false;  // the scanner takes the delimiters

  // Lines of another form (records with quotes) are converted by a converter of their own, in
  // place of the split at the delimiters. It may stop before the lines' end, at a line that it
  // leaves to the caller.
  class LineConverter {
   public:
    virtual std::size_t convert(const RecordPlan& plan, platform::LineBytes& lines, char* out,
                                std::size_t max_records, LossCounts& losses) const = 0;

   protected:
    ~LineConverter() = default;
  };
  const LineConverter* converter = nullptr;
};

RecordPlan plan_record(const RecordRules& rules);

// Converts a record whose values are already split into one record at `out`, as build_record
// does with them, by a plan not made line_by_line. Each value is read up to
// platform::TextInput::kReadSpare bytes beyond its end, and up to dbf::TableWriter::kRecordSpare
// bytes are written beyond the record.
void convert_values(const RecordPlan& plan, std::span<const std::string_view> values, char* out, LossCounts& losses);

// Converts lines from the start of `lines` into records, back to back at `out`, until the
// lines are used up or max_records are made, and moves `lines` past the lines converted.
// Returns the number of records; what they lose is counted in `losses`, the lines split among
// them too. Lines are cut as TextInput cuts them, at max_chars characters with the line feed
// (less a character's first bytes, with pieces_between_characters), and recoded, with a
// text_converter, before they are split. The lines are read up to
// platform::TextInput::kReadSpare bytes beyond their end, and up to
// dbf::TableWriter::kRecordSpare bytes are written beyond the last record. A plan made
// line_by_line is not for this.
std::size_t convert_lines(const RecordPlan& plan, platform::LineBytes& lines, std::size_t max_chars, char* out,
                          std::size_t max_records, LossCounts& losses);

}  // namespace tabsnap
