/*
 * Turns a table's counts into one line of text for the user. One table of labels and member
 * pointers drives both the total and the two line formats, so they agree on what counts as a loss
 * and in which order. The count of records written stays outside it.
 */
#include "options/summary.h"

#include <array>
#include <utility>

namespace options {

namespace {

// The counts of what a table lost, with their names, in the order the lines give them.
using Count = std::uint64_t TableCounts::*;
// A new kind of loss needs a row here and a larger array size; a size beyond the rows leaves null
// labels and member pointers that the loops would use.
constexpr std::array<std::pair<const char*, Count>, 10> kLossCounts = {{
    {"values cut", &TableCounts::values_cut},
    {"numbers not read", &TableCounts::numbers_not_read},
    {"numbers too wide", &TableCounts::numbers_too_wide},
    {"dates stored empty", &TableCounts::dates_empty},
    {"lines split", &TableCounts::lines_split},
    {"values ignored", &TableCounts::values_ignored},
    {"records merged", &TableCounts::records_merged},
    {"values cut by -B", &TableCounts::values_cut_by_detab},
    {"numbers stored as zero", &TableCounts::numbers_zeroed},
    {"lines skipped", &TableCounts::lines_skipped},
}};

void add_count(std::string& line, const char* label, std::uint64_t value) {
  line += label;
  line += ' ';
  line += std::to_string(value);
}

}  // namespace

bool TableCounts::lost_any() const { return values_lost() > 0; }

std::uint64_t TableCounts::values_lost() const {
  std::uint64_t lost = 0;
  for (const auto& [label, count] : kLossCounts) lost += this->*count;
  return lost;
}

std::string summary_line(std::string_view program, std::string_view table, const TableCounts& counts) {
  std::string line(program);
  line += ": ";
  line += table;
  line += ": ";
  add_count(line, "records written", counts.records);
  for (const auto& [label, count] : kLossCounts) {
    line += ", ";
    add_count(line, label, counts.*count);
  }
  line += '\n';
  return line;
}

// Zero counts are left out: 2 values cut and 1 line split give "3 values lost (values cut 2, lines
// split 1)". With no loss the parentheses stay empty.
std::string loss_line(std::string_view program, std::string_view table, const TableCounts& counts) {
  std::string line(program);
  line += ": ";
  line += table;
  line += ": ";
  std::uint64_t lost = counts.values_lost();
  line += std::to_string(lost);
  line += lost == 1 ? " value lost (" : " values lost (";
  // Empty until a count is printed, so skipped counts leave no stray comma.
  const char* separator = "";
  for (const auto& [label, count] : kLossCounts) {
    if (counts.*count == 0) continue;
    line += separator;
    add_count(line, label, counts.*count);
    separator = ", ";
  }
  line += "); --summary shows every count\n";
  return line;
}

}  // namespace options
