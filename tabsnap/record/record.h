// Record conversion: the values of one input line become the bytes of one record, by the
// field's type: text, number, date, logical. These are the reference conversions; the record
// plan (record_plan.h) converts whole buffers of lines by the fast paths of fast_paths.h, which
// give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "dbf/memo_writer.h"
#include "platform/line_recoder.h"
#include "tabsnap/fields/fields.h"
#include "tabsnap/text/calendar.h"
#include "tabsnap/text/characters.h"
#include "tabsnap/text/separators.h"

namespace tabsnap {

// What a record's conversion reads besides the line.
struct RecordRules {
  const FieldTable& fields;
  const DelimiterSet& delimiters;
  DateOrder date_order = DateOrder::MonthDayYear;
  bool empty_numeric_not_zero = false;  // an empty numeric value is asterisks, not 0
  bool rest_of_line = false;            // the last field's value runs to the end of the line
  // Delimited data: an empty value is null, a number's blanks and a logical's '?' (asterisks
  // still, under empty_numeric_not_zero), not 0 and F.
  bool empty_is_null = false;
  TwoDigitYears years = TwoDigitYears::In1900s;
  // With an encoding for the table: the line is recoded before it is split (every delimiter is
  // ASCII, which each encoding keeps), and text that stays UTF-8 is cut between characters.
  platform::LineRecoder* recoder = nullptr;
  bool whole_utf8_characters = false;
  // With --memo: where a memo field's value goes, its first block's number into the record.
  dbf::MemoWriter* memo = nullptr;
};

// What the records of a table could not hold as they came, counted as they are built. An empty
// value that is stored empty (a date's blanks, a delimited number's null) loses nothing.
struct LossCounts {
  std::uint64_t values_cut = 0;           // text beyond a character field's width, spaces aside
  std::uint64_t numbers_not_read = 0;     // no number at the value's start (also no value): 0
  std::uint64_t numbers_too_wide = 0;     // stored as asterisks
  std::uint64_t numbers_zeroed = 0;       // not zero, but zero in the field's decimals (1.2e-20 in N 8,2)
  std::uint64_t dates_empty = 0;          // no calendar date in a value that holds more than blanks
  std::uint64_t lines_split = 0;          // input lines longer than a line may be, in pieces
  std::uint64_t values_ignored = 0;       // beyond the last field, also those of columns beyond 128
  std::uint64_t records_merged = 0;       // records run together by a quote that no quote closed
  std::uint64_t values_cut_by_detab = 0;  // lines cut at the 255 characters of -B's expansion
  std::uint64_t lines_skipped = 0;        // lines of JSON Lines that are no JSON object or array of them
  // Characters that the table's encoding lacks, and input that was no text, written as '?' by
  // convert_lines and the conversions on worker threads (build_record's are the recoder's count).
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
    lines_skipped += other.lines_skipped;
    characters_replaced += other.characters_replaced;
    return *this;
  }
  // Takes off the counts of some of the records that these count.
  LossCounts& operator-=(const LossCounts& other) {
    values_cut -= other.values_cut;
    numbers_not_read -= other.numbers_not_read;
    numbers_too_wide -= other.numbers_too_wide;
    numbers_zeroed -= other.numbers_zeroed;
    dates_empty -= other.dates_empty;
    lines_split -= other.lines_split;
    values_ignored -= other.values_ignored;
    records_merged -= other.records_merged;
    values_cut_by_detab -= other.values_cut_by_detab;
    lines_skipped -= other.lines_skipped;
    characters_replaced -= other.characters_replaced;
    return *this;
  }
  bool operator==(const LossCounts&) const = default;
};

// Converts the line (without its line end) into one record at `out`: the deletion flag, then
// every field at its full width, recoded first when the rules say so, counting in `losses` what
// did not fit. Returns the number of memo fields met that take no input and are left blank: all
// of them without rules.memo. With it a memo field's value is stored there (cut to the memo's
// limit, counted as a value cut) and the field holds its block number right-aligned, or blanks
// for an empty value; a single memo field then takes the line whole, as a single character field.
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

// The loss that a numeric value's fate is, counted.
inline void count_number(NumberFate fate, LossCounts& losses) {
  switch (fate) {
    case NumberFate::Stored: break;
    case NumberFate::NotRead: ++losses.numbers_not_read; break;
    case NumberFate::TooWide: ++losses.numbers_too_wide; break;
    case NumberFate::Zeroed: ++losses.numbers_zeroed; break;
  }
}

// What became of a date value.
enum class DateFate : std::uint8_t {
  Stored,
  Cut,    // stored without the text after its day (a time, as in 2024-01-05T10:20)
  Empty,  // no calendar date: eight spaces
};

// The loss that a date value's fate is, counted: a date stored empty loses something only when
// its value held more than blanks.
inline void count_date(DateFate fate, std::string_view value, LossCounts& losses) {
  if (fate == DateFate::Cut) ++losses.values_cut;
  if (fate == DateFate::Empty && !skip_blanks(value).empty()) ++losses.dates_empty;
}

// The numeric conversion of one value into exactly `width` characters at out: the number
// right-aligned with `decimals` places, rounded half-up from its 16 significant digits, or
// asterisks when it does not fit.
NumberFate format_numeric(std::string_view value, int width, int decimals, char* out);
// The same for a number already read; the reference that the integer fast path must agree with.
NumberFate format_number(double value, int width, int decimals, char* out);
// The number at the start of the value, 0 when there is none ("12abc" reads 12, "$5" 0).
double read_number(std::string_view value);

// The date conversion into 8 characters YYYYMMDD, or spaces when the value gives no calendar
// date. Eight digits that make a calendar date are that date (the table's own form); a value
// that begins with a year of four digits is read year first whatever the order (see
// date_order_for_value).
DateFate format_date(std::string_view value, DateOrder order, TwoDigitYears years, char* out);
// The order that a value begins with when it begins with a year of four digits and a date
// separator ("2024-01-05", "1999/12/31"): year first, since no other order puts four digits
// first; for any other value, `order`.
DateOrder date_order_for_value(std::string_view value, DateOrder order);


}  // namespace tabsnap
