// The conversion of a capture's lines into records, as a job of the block ring: each block's
// lines converted by the record plan on a worker thread, into a buffer of the block's own. What
// the ring hands out are the records, and the losses, that converting the lines one by one on
// one thread gives.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/table_writer.h"
#include "platform/files.h"
#include "tabsnap/capture/block_ring.h"
#include "tabsnap/capture/line_filter.h"
#include "tabsnap/csv/csv_blocks.h"
#include "tabsnap/csv/csv_reader.h"
#include "tabsnap/record/record_plan.h"

namespace tabsnap {

class ConversionJob {
 public:
  // A block gets room for kRecordBytes bytes of records; what does not fit is left to the caller.
  static constexpr std::size_t kRecordBytes = 256 * 1024;

  struct Result {
    std::unique_ptr<char[]> records;  // made at the first block
    std::size_t count = 0;
    LossCounts losses;          // of those records
    std::size_t lines = 0;      // the input lines that those records took
    std::vector<RecordNote> notes;  // the warnings those records need, in their order
    std::vector<std::size_t> note_records;  // the record (from 0) of each note
    // With CsvRecords' echo: the lines that the records took, each followed by a line feed, and
    // where each record's lines end in it.
    std::string echo;
    std::vector<std::size_t> echo_ends;
    // With CsvRecords: where the reading stood after some of the records (in the lines given),
    // for a reader that began before the block, and the losses of the records up to each place.
    CsvBlockMarks marks;
    LossCounts mark_losses[CsvBlockMarks::kMarks];
    platform::LineBytes rest;   // lines beyond the records' room, or that the plan's converter
                                // left, for the caller to convert
  };

  // Delimited records with quotes: each block is read by read_csv_block from its start, on the
  // chance that no record is open there, with the header's `columns` (0 for none).
  struct CsvRecords {
    char separator = ',';
    std::size_t columns = 0;
    bool quiet = false;  // --quiet: no notes
    // With an encoding for the table: the lines recoded before they are read, as the capture's
    // thread recodes them; the '?' written count in the losses' characters_replaced.
    const platform::TextConverter* converter = nullptr;
    // The capture's line filter, for the lines at which no record is open; none for a capture
    // that takes every line.
    const LineFilter* filter = nullptr;
    bool echo = false;  // -V: the lines echoed (not for lines read recoded)
  };

  ConversionJob(const RecordPlan& plan, std::size_t max_chars, std::optional<CsvRecords> csv = std::nullopt);

  void work(const platform::LineBytes& lines, Result& result) const;

  // The losses of the first `count` records of a block: for a write that failed among them.
  LossCounts losses_of_first(const platform::LineBytes& lines, std::size_t count) const;

  const RecordPlan& plan() const { return plan_; }

 private:
  // Converts up to max_records records from the start of `lines` into `out`, moving `lines`
  // past them; with CsvRecords their lines and notes are counted in `result` too.
  std::size_t convert(platform::LineBytes& lines, char* out, std::size_t max_records, LossCounts& losses,
                      Result* result) const;

  const RecordPlan& plan_;
  std::size_t max_chars_;
  std::size_t max_records_;
  std::optional<CsvRecords> csv_;
  std::optional<CsvLineSplitter> splitter_;
  Separators no_delimiters_;
};

using ConversionRing = BlockRing<ConversionJob>;

// Appends the block's records to `table` and adds their losses to `losses`; when the write
// fails, only the losses of the records that went in. With `from`, one of the result's marks,
// only the records after it. Returns the write's status.
dbf::Status add_block(dbf::TableWriter& table, const ConversionRing& ring, const ConversionRing::Block& block,
                      LossCounts& losses, const CsvBlockMark* from = nullptr);

}  // namespace tabsnap
