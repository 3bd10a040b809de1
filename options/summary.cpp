#include "options/summary.h"

namespace options {

std::string summary_line(std::string_view program, std::string_view table, const TableCounts& counts) {
  std::string line(program);
  line += ": ";
  line += table;
  auto count = [&line](const char* label, std::uint64_t value) {
    line += label;
    line += std::to_string(value);
  };
  count(": records written ", counts.records);
  count(", values cut ", counts.values_cut);
  count(", numbers not read ", counts.numbers_not_read);
  count(", numbers too wide ", counts.numbers_too_wide);
  count(", dates stored empty ", counts.dates_empty);
  count(", lines split ", counts.lines_split);
  count(", values ignored ", counts.values_ignored);
  count(", records merged ", counts.records_merged);
  count(", values cut by -B ", counts.values_cut_by_detab);
  count(", numbers stored as zero ", counts.numbers_zeroed);
  line += '\n';
  return line;
}

}  // namespace options
