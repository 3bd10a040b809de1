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

  // Anything lost: --strict then ends with status 2.
  bool lost_any() const { return values_cut || numbers_not_read || numbers_too_wide || dates_empty || lines_split; }
};

// "PROGRAM: TABLE: records written N, values cut N, numbers not read N, numbers too wide N,
// dates stored empty N, lines split N" and a newline.
std::string summary_line(std::string_view program, std::string_view table, const TableCounts& counts);

}  // namespace options
