/*
 * Converts blocks of input lines into fixed-length records and appends them to the table. A worker
 * calls work, which resets the block's result and runs convert; that takes the plain line path or
 * the quoted one and moves the lines past what it converted, leaving the remainder in the result's
 * rest. The job is const while it works, so what changes for a block lives in its Result.
 * add_block then writes the records in the capture's thread and settles which losses count.
 */
#include "tabsnap/capture/conversion_job.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tabsnap {

// The plan is kept by reference and must outlive the job. A block has room for at least one
// record, however long: records of 1000 bytes give 262144 / 1000 = 262, and one longer than
// kRecordBytes still gives 1.
ConversionJob::ConversionJob(const RecordPlan& plan, std::size_t max_chars, std::optional<CsvRecords> csv)
    : plan_(plan),
      max_chars_(max_chars),
      max_records_(std::max<std::size_t>(1, kRecordBytes / plan.record_length)),
      csv_(csv) {
  if (csv_) splitter_.emplace(csv_->separator);
}

std::size_t ConversionJob::convert(platform::LineBytes& lines, char* out, std::size_t max_records,
                                   LossCounts& losses, Result* result) const {
  if (!csv_) return convert_lines(plan_, lines, max_chars_, out, max_records, losses);
  if (max_records == 0) return 0;  // the reading converts a record before it asks for more room
  std::size_t made = 0;
  LossCounts made_losses;
  LossCounts marked_losses[CsvBlockMarks::kMarks];  // up to each record after which a place is marked
  std::string* echo = result && csv_->echo ? &result->echo : nullptr;
  auto convert_record = [&](std::span<const std::string_view> values) {
    convert_values(plan_, values, out + made * plan_.record_length, made_losses);
    if (echo) result->echo_ends.push_back(echo->size());
    ++made;
    // Taken after the increment, since marks count the records completed so far. These snapshots
    // lack the recoding's replacements, which are added from each mark below.
    if (std::size_t slot = CsvBlockMarks::slot(made); slot < CsvBlockMarks::kMarks) marked_losses[slot] = made_losses;
    return made < max_records;
  };
  // A block of more than ASCII is read recoded; its records end where a piece of it ends, or
  // the capture's thread reads the block.
  platform::LineBytes read_lines = lines;
  std::optional<RecodedBlock> recoded;
  if (csv_->converter && platform::ascii_length(lines.data, lines.size) < lines.size)
    read_lines = recoded.emplace(*csv_->converter).recode(lines);
  RecordSplitter reader(csv_->separator, no_delimiters_);
  auto read_block = [&](auto&& judge) {
    return read_csv_block(
        *splitter_, csv_->columns, reader, read_lines, convert_record,
        [&](const RecordSplitter& record) {
          RecordNote note = note_record(record, csv_->columns, csv_->quiet);
          // The count has not yet grown for this record, so it serves as the record's number from
          // 0.
          if (note.any() && result) result->notes.push_back(note), result->note_records.push_back(made);
          return convert_record(record.values());
        },
        judge);
  };
  CsvBlockRead read = csv_->filter ? read_block(FilterJudge{*csv_->filter, echo}) : read_block(TakeEveryLine{});
  const char* stop = read.end;
  std::uint64_t replaced = 0;
  // Places in the recoded text must be turned back into places in the input. Where that fails,
  // nothing is taken: the losses are still local and `lines` has not moved, so the whole block is
  // left to the caller.
  if (recoded && !recoded->original(read.end, stop, replaced)) {
    if (result) result->notes.clear(), result->note_records.clear(), result->echo_ends.clear(), result->lines = 0;
    return 0;
  }
  made_losses.characters_replaced += replaced;
  losses += made_losses;
  if (result) {
    result->lines = read.lines;
    result->marks = recoded ? recoded->original(read.marks) : read.marks;
    for (std::size_t i = 0; i < result->marks.marks().size(); ++i) {
      const CsvBlockMark& mark = result->marks.marks()[i];
      result->mark_losses[i] = marked_losses[CsvBlockMarks::slot(mark.records)];
      result->mark_losses[i].characters_replaced += mark.replaced;
    }
  }
  // The flag describes the first byte of the lines given, so it holds only while nothing has been
  // taken.
  if (stop != lines.data) lines.within_line = false;
  lines.size -= static_cast<std::size_t>(stop - lines.data);
  lines.data = stop;
  return made;
}

void ConversionJob::work(const platform::LineBytes& lines, Result& result) const {
  // Allocated once and reused when the same Result serves another block.
  if (!result.records) result.records.reset(new char[max_records_ * plan_.record_length + dbf::TableWriter::kRecordSpare]);
  result.losses = LossCounts{};
  result.notes.clear();
  result.note_records.clear();
  result.echo.clear();
  result.echo_ends.clear();
  result.marks.clear();
  result.rest = lines;
  result.count = convert(result.rest, result.records.get(), max_records_, result.losses, &result);
  if (!csv_) result.lines = result.count;
}

// Converts again into a scratch buffer, on a copy of the lines so that the block's own stay put.
// Without a result, no notes, echo or marks are made.
LossCounts ConversionJob::losses_of_first(const platform::LineBytes& lines, std::size_t count) const {
  LossCounts losses;
  platform::LineBytes taken = lines;
  std::vector<char> scratch(count * plan_.record_length + dbf::TableWriter::kRecordSpare);
  convert(taken, scratch.data(), count, losses, nullptr);
  return losses;
}

dbf::Status add_block(dbf::TableWriter& table, const ConversionRing& ring, const ConversionRing::Block& block,
                      LossCounts& losses, const CsvBlockMark* from) {
  std::size_t added = 0;
  const ConversionJob::Result& converted = block.result;
  std::size_t first = from ? from->records : 0;
  dbf::Status status = table.add_records(converted.records.get() + first * ring.job().plan().record_length,
                                         converted.count - first, added);
  // With a mark after 3 of 10 records, 7 are offered to the table; if only 2 go in, the losses are
  // those of the first 3 + 2 = 5, less the 3 before the mark.
  LossCounts taken =
      status == dbf::Status::Ok ? converted.losses : ring.job().losses_of_first(block.lines, first + added);
  // The mark's position in the array finds its losses, so `from` must point into this same block's
  // marks.
  if (from) taken -= converted.mark_losses[from - converted.marks.marks().data()];
  losses += taken;
  return status;
}

}  // namespace tabsnap
