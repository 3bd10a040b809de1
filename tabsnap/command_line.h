// RunSettings, the run-wide flags and settings that the short options and script commands set
// (the part of Settings, settings.h, that they set), and the reading of tabsnap's arguments into
// them. What the run itself changes as it goes is RunState.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tabsnap/fields/fields.h"
#include "tabsnap/text/numbers.h"
#include "tabsnap/text/separators.h"

namespace tabsnap {

struct RunSettings {
  bool empty_table = false;
  bool trim_blank_lines = false;
  bool script_mode = false;
  bool safe_mode = false;
  bool input_from_file = false;
  bool verbose = false;
  bool detab = false;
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
  // A width on the command line (a number): the width of the one field that holds whole lines,
  // and of a script's first field line that gives none.
  std::int16_t field_width = 78;
  DelimiterSet delimiters;  // where a line is split into values: -D and #DELIM change the set
};

// The settings that an option and its script command share, so that both change them alike.
void set_detab(RunSettings& settings, std::string_view argument);
void set_skip(RunSettings& settings, std::string_view argument);
void set_ignore_string(RunSettings& settings, std::string_view argument);

// Reads the arguments (without the program's name) into the settings, acting on the options as
// it meets them. The arguments from first_operand on came after "--": a width, a field argument
// or the table name, also when they begin with an option's lead character. Returns the number of
// illegal flags met, each of which is a warning.
int parse_arguments(const std::vector<std::string>& arguments, RunSettings& settings,
                    std::size_t first_operand = static_cast<std::size_t>(-1));

}  // namespace tabsnap
