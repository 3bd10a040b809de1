// RunSettings, the run-wide flags and settings, and the reading of tabsnap's arguments into them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabsnap {

struct Run;

struct RunSettings {
  bool empty_table = false;
  bool trim_blank_lines = false;
  bool script_mode = false;
  bool safe_mode = false;
  bool input_from_file = false;
  bool verbose = false;
  bool detab = false;
  bool memo_pending = true;  // the open table's memo file is still to be made
  bool pipe_used = false;
  bool specs_on_command_line = false;
  bool skip_lines = false;
  bool ignore_lines = false;
  bool empty_numeric_not_zero = false;
  bool no_backup = false;
  bool dbase3_header = false;

  std::string table_name;
  std::string script_name;
  std::string input_name;
  std::int16_t detab_width = 0;
  std::int16_t skip_count = 0;
  std::string ignore_string;

  bool capture_done = false;
  std::int16_t inline_line_count = 0;
};

// Every number tabsnap reads from text: spaces and tabs skipped, one optional sign, decimal
// digits up to the first other character. The value is held in 16 bits and wraps on purpose,
// so that large values behave the same wherever they are read; no digits read as 0.
inline std::int16_t read_int16(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

// Reads the arguments (without the program's name) into the run's settings and PendingField,
// acting on the options as it meets them.
void read_arguments(Run& run, const std::vector<std::string>& arguments);

}  // namespace tabsnap
