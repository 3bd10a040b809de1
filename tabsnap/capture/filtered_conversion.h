// The conversion of a filtered capture's lines, as a job of the block ring: on a worker thread
// each block's lines go through the capture's line filter as the capture's thread would take
// them (blank lines under -T and the lines holding -G's text dropped, an "#END" line ending the
// capture), and the lines kept are converted by the record plan. What the capture's thread would
// print for them, -V's echo, comes with the block, for that thread to print in its place. Only
// for a filter that judges each line by itself: the leading lines that it skips by number are
// read before the ring starts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "dbf/table_writer.h"
#include "platform/files.h"
#include "tabsnap/capture/block_ring.h"
#include "tabsnap/capture/line_filter.h"
#include "tabsnap/console.h"
#include "tabsnap/record/record_plan.h"

namespace tabsnap {

class FilteredConversionJob {
 public:
  // A block gets room for kRecordBytes bytes of records; the lines after those that fill it are
  // left to the caller.
  static constexpr std::size_t kRecordBytes = 256 * 1024;

  struct Result {
    std::unique_ptr<char[]> records;  // made at the first block
    std::size_t count = 0;
    LossCounts losses;                   // of those records, and the lines split among the lines before `rest`
    std::string echo;                    // with the echo: the line of each record, followed by a line feed
    std::vector<std::size_t> echo_ends;  // with the echo: where each record's line ends in `echo`
    bool ended = false;                  // an "#END" line after those records ends the capture
    platform::LineBytes rest;            // the lines beyond the records' room, for the caller to filter
  };

  // Lines cut as the input cuts them: at max_chars, between UTF-8 characters with
  // `between_utf8_characters`; with `echo` (-V) the echo of the lines kept.
  FilteredConversionJob(const RecordPlan& plan, const LineFilter& filter, std::size_t max_chars,
                        bool between_utf8_characters, bool echo);

  void work(const platform::LineBytes& lines, Result& result) const;

  // The losses of the first `count` records of a block: for a write that failed among them.
  LossCounts losses_of_first(const platform::LineBytes& lines, std::size_t count) const;

 private:
  // The records of up to max_records lines kept from the start of `lines`, into `out`.
  void convert(const platform::LineBytes& lines, char* out, std::size_t max_records, Result& result) const;

  const RecordPlan& plan_;
  const LineFilter& filter_;
  std::size_t max_chars_;
  bool between_utf8_characters_;
  bool echo_;
  std::size_t max_records_;
};

using FilteredRing = BlockRing<FilteredConversionJob>;

// Appends the block's records to `table`, adds their losses to `losses` and writes their echo
// to `console`; when the write fails, only the losses and the echo of the records up to the one
// that met the failure, which one thread echoes before it writes it. Returns the write's status.
dbf::Status add_filtered_block(dbf::TableWriter& table, Console& console, const FilteredRing& ring,
                               const FilteredRing::Block& block, LossCounts& losses);

}  // namespace tabsnap
