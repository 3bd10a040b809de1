/*
 * Filters a block of lines and converts the kept ones in rows of neighbours, so that adjacent
 * lines go through one convert_lines call. work fills a result, whose record buffer later calls
 * with that result reuse, and add_filtered_block writes its records to the table and its echo to
 * the console. After a failed write the conversion is run again over the same lines to count the
 * losses of fewer records, which needs verdicts that depend on the line alone.
 */
#include "tabsnap/capture/filtered_conversion.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "tabsnap/capture/line_source.h"

namespace tabsnap {

// The plan and the filter are held by reference and must outlive the job. Room is counted in whole
// records: 262 for a record of 1000 bytes, and one for a record longer than kRecordBytes.
FilteredConversionJob::FilteredConversionJob(const RecordPlan& plan, const LineFilter& filter, std::size_t max_chars,
                                             bool between_utf8_characters, bool echo)
    : plan_(plan),
      filter_(filter),
      max_chars_(max_chars),
      between_utf8_characters_(between_utf8_characters),
      echo_(echo),
      max_records_(std::max<std::size_t>(1, kRecordBytes / plan.record_length)) {}

void FilteredConversionJob::convert(const platform::LineBytes& lines, char* out, std::size_t max_records,
                                    Result& result) const {
  result.count = 0;
  result.losses = LossCounts{};
  result.echo.clear();
  result.echo_ends.clear();
  result.ended = false;
  LinesOfBlock block(lines, max_chars_, between_utf8_characters_);
  // The lines kept in a row, converted together.
  platform::LineBytes run;
  std::size_t run_lines = 0;
  auto convert_run = [&](const platform::LineBytes& after) {
    if (run_lines == 0) return;
    // Until here the row reaches to the block's end. With kept lines at bytes 0 and 7 and a
    // dropped one at 14, its size becomes 14.
    run.size = static_cast<std::size_t>(after.data - run.data);
    if (after.size > 0) run.end = platform::BytesEnd::PieceEnds;  // where the next line begins
    result.count +=
        convert_lines(plan_, run, max_chars_, out + result.count * plan_.record_length, run_lines, result.losses);
    run_lines = 0;
  };
  platform::Line line;
  // Lines waiting in the row count against the room too, as result.count grows only once they are
  // converted.
  while (result.count + run_lines < max_records) {
    const platform::LineBytes before = block.rest();
    if (!block.next(line)) break;
    LineFilter::Verdict verdict = filter_.verdict_on(line);
    if (verdict == LineFilter::Verdict::Take) {
      // The position before the line was read, so the row includes this line and keeps the
      // within_line state of a long line's later piece.
      if (run_lines++ == 0) run = before;
      if (echo_) {
        result.echo.append(line.data, line.size);
        result.echo += '\n';
        result.echo_ends.push_back(result.echo.size());
      }
      continue;
    }
    convert_run(before);
    if (verdict == LineFilter::Verdict::End) {
      result.ended = true;
      break;
    }
  }
  // Converts the row still open when the lines or the room ran out; after an "#END" line there is
  // none.
  convert_run(block.rest());
  // The lines split count as the input counts them, those dropped too.
  result.losses.lines_split = block.lines_split();
  result.rest = block.rest();
  if (result.ended) result.rest.size = 0;
}

void FilteredConversionJob::work(const platform::LineBytes& lines, Result& result) const {
  if (!result.records)
    result.records.reset(new char[max_records_ * plan_.record_length + dbf::TableWriter::kRecordSpare]);
  convert(lines, result.records.get(), max_records_, result);
}

LossCounts FilteredConversionJob::losses_of_first(const platform::LineBytes& lines, std::size_t count) const {
  Result first;
  std::vector<char> scratch(count * plan_.record_length + dbf::TableWriter::kRecordSpare);
  convert(lines, scratch.data(), count, first);
  return first.losses;
}

dbf::Status add_filtered_block(dbf::TableWriter& table, Console& console, const FilteredRing& ring,
                               const FilteredRing::Block& block, LossCounts& losses) {
  std::size_t added = 0;
  const FilteredConversionJob::Result& converted = block.result;
  dbf::Status status = table.add_records(converted.records.get(), converted.count, added);
  std::string_view echo = converted.echo;
  if (status == dbf::Status::Ok) {
    losses += converted.losses;
  } else {
    // With `added` at 3 the losses are counted anew for three records and the echo stops at
    // echo_ends[2]; at 0 nothing is echoed.
    losses += ring.job().losses_of_first(block.lines, added);
    // `added` counts the record that met the failure.
    if (added <= converted.echo_ends.size()) echo = echo.substr(0, added > 0 ? converted.echo_ends[added - 1] : 0);
  }
  console.write(echo);
  return status;
}

}  // namespace tabsnap
