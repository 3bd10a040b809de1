// The line that --summary prints for each table, the same in both programs, so that one reader
// of the lines serves both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace options {

struct TableCounts {
  std::uint64_t records = 0;
  std::uint64_t values_cut = 0;
  std::uint64_t numbers_not_read = 0;
  std::uint64_t numbers_too_wide = 0;
  std::uint64_t dates_empty = 0;
  std::uint64_t lines_split = 0;
  std::uint64_t values_ignored = 0;       // more values than fields
  std::uint64_t records_merged = 0;       // by a quote that nothing closed
  std::uint64_t values_cut_by_detab = 0;  // at the 255 characters of a line with its tabs expanded
  std::uint64_t numbers_zeroed = 0;       // not zero, but stored as zero by the field's decimals
  std::uint64_t lines_skipped = 0;        // lines of JSON Lines that hold no record

  // Anything lost: --strict then ends with status 2.
  bool lost_any() const;
  // The sum of the counts of what was lost, the records aside.
  std::uint64_t values_lost() const;
};

// "PROGRAM: TABLE: records written N, values cut N, numbers not read N, numbers too wide N,
// dates stored empty N, lines split N, values ignored N, records merged N, values cut by -B N,
// numbers stored as zero N, lines skipped N" and a newline.
std::string summary_line(std::string_view program, std::string_view table, const TableCounts& counts);

// "PROGRAM: TABLE: N values lost (dates stored empty N, ...); --summary shows every count" and a
// newline, naming the counts that are not 0: the word of a lossy run that asked for no summary.
std::string loss_line(std::string_view program, std::string_view table, const TableCounts& counts);

}  // namespace options
