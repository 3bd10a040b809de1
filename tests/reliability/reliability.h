// What the reliability tests share: the programs under test, input lines that tell themselves
// apart, and the check that a table on disk holds exactly the first lines of the input.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"
#include "table_check.h"
#include "scratch_files.h"
#include "table_bytes.h"

namespace reliability {

inline const std::string kTabsnap = TABSNAP_PATH;
inline const std::string kClassic = CLASSIC_PATH;

// Line n (from 1) of a test input: its number and some letters, never longer than 30 characters.
inline std::string line_text(int n) { return "line " + std::to_string(n) + " of the input"; }

inline std::string lines(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) text += line_text(n) + "\n";
  return text;
}

// The record a one-field table of the given width makes of `text`.
inline std::string one_field_record(const std::string& text, std::size_t width) {
  std::string record(1, ' ');
  record.append(text, 0, width);
  record.resize(width + 1, ' ');
  return record;
}

// Empty when records 1 to `count` of the table are the records of input lines 1 to `count`.
inline std::string first_lines_problem(const std::string& bytes, const table_check::Table& table, std::size_t count) {
  std::size_t width = table.record_length - 1;
  if (bytes.size() < table.header_length + count * table.record_length) return "fewer records than the count";
  for (std::size_t n = 0; n < count; ++n) {
    std::string expected = one_field_record(line_text(static_cast<int>(n + 1)), width);
    if (table_check::record(bytes, table, n) != expected)
      return "record " + std::to_string(n + 1) + " is [" + std::string(table_check::record(bytes, table, n)) + "]";
  }
  return {};
}

// The file is a closed table whose records are the first lines of the input, all of them; returns
// their number.
inline std::size_t expect_closed_table_of_first_lines(const std::filesystem::path& path,
                                                      table_check::Writer writer = table_check::Writer::tabsnap) {
  std::string bytes = testing_support::read_bytes(path);
  std::string problem = table_check::closed_table_problem(bytes, writer);
  EXPECT_EQ(problem, "") << path;
  if (!problem.empty()) return 0;
  table_check::Table table;
  table_check::read_header(bytes, table, writer);
  EXPECT_EQ(first_lines_problem(bytes, table, table.count), "") << path;
  return table.count;
}

inline void set_mode(const std::filesystem::path& path, std::filesystem::perms perms) {
  std::filesystem::permissions(path, perms, std::filesystem::perm_options::replace);
}

// Tests that need file permissions to bind skip themselves where root cannot shed its override.
#define SKIP_UNLESS_PERMISSIONS_BIND()                                                        \
  if (!::reliability::can_drop_permission_override())                                       \
  GTEST_SKIP() << "running as root without the means to give up the permission override"

}  // namespace reliability
