// The record plan: how each field of the open table is converted, worked out once per
// capture, and the conversion of many buffered lines at once into records built in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/text_encoding.h"
#include "tabsnap/record/fast_paths.h"
#include "tabsnap/record/record.h"
#include "tabsnap/text/calendar.h"
#include "tabsnap/text/separators.h"

namespace tabsnap {

// The converter of whole captures: the conversion plan, worked out once per capture, and the
// conversion of many buffered lines at once into records built in place, each line split in
// one pass that finds its delimiters and its line end together. It gives the same bytes as
// reading the lines one by one and converting each with build_record.

// How each field of the open table is converted: its step, chosen once, and its size.
struct RecordPlan {
  // An empty value of a NumberOrStars field is asterisks, of a NumberOrNull field blanks, of a
  // LogicalOrNull field '?'.
  enum class Step : std::uint8_t { Text, Number, NumberOrStars, NumberOrNull, Date, Logical, LogicalOrNull, Memo };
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
  // With an encoding for the table: the recoder's converter, over which convert_lines makes a
  // LineRecoder of its own for the lines that hold more than ASCII, and whether text is cut only between UTF-8 characters, and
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
    virtual std::size_t convert(const RecordPlan& plan, platform::LineBytes& lines, char* out, std::size_t max_records,
                                LossCounts& losses) const = 0;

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
// text_converter, before they are split; the '?' that the recoding writes are counted in
// `losses` as characters_replaced. The lines are read up to
// platform::TextInput::kReadSpare bytes beyond their end, and up to
// dbf::TableWriter::kRecordSpare bytes are written beyond the last record. A plan made
// line_by_line is not for this.
std::size_t convert_lines(const RecordPlan& plan, platform::LineBytes& lines, std::size_t max_chars, char* out,
                          std::size_t max_records, LossCounts& losses);

}  // namespace tabsnap
