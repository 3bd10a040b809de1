// RunSettings, the run-wide flags and settings that options and script commands set, and the
// reading of tabsnap's arguments into them. What the run itself changes as it goes is RunState.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tabsnap/capture/record.h"
#include "tabsnap/fields/fields.h"

namespace tabsnap {

struct RunSettings {
  bool empty_table = false;
  bool trim_blank_lines = false;
  bool script_mode = false;
  bool safe_mode = false;
  bool input_from_file = false;
  bool verbose = false;
  bool detab = false;
  bool pipe_used = false;  // #RUN and #PIPE capture the pipe file into the open table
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

  // Delimited data, for every capture of the run.
  bool csv = false;  // records are read with quotes, every separator separating
  char csv_separator = ',';
  bool header_line = false;  // the first line of each capture names the fields, or is skipped
  enum class Inference : std::uint8_t { Default, On, Off } inference = Inference::Default;
  bool dry_run = false;  // the structure is printed, and nothing is written
};

// The structure comes from the data: asked for, or by default with a header line. It is made
// only for a table that has no fields yet.
inline bool infers_structure(const RunSettings& settings) {
  return settings.inference == RunSettings::Inference::On ||
         (settings.inference == RunSettings::Inference::Default && settings.header_line);
}

// A capture reads delimited records: with quotes, under a header, or to infer the structure.
inline bool reads_delimited(const RunSettings& settings) {
  return settings.csv || settings.header_line || infers_structure(settings);
}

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

// The settings that an option and its script command share, so that both change them alike.
void set_detab(RunSettings& settings, std::string_view argument);
void set_skip(RunSettings& settings, std::string_view argument);
void set_ignore_string(RunSettings& settings, std::string_view argument);

// The long option `name` of delimited data ("csv", "header", "infer", "no-infer", "dry-run")
// into the settings; false, with `error` saying why, for a value it cannot take.
bool set_delimited_option(RunSettings& settings, std::string_view name, std::string_view value, bool has_value,
                          std::string& error);

// Reads the arguments (without the program's name) into the settings, the pending field's width
// and the delimiters, acting on the options as it meets them. Returns the number of illegal
// flags met, each of which is a warning.
int parse_arguments(const std::vector<std::string>& arguments, RunSettings& settings, PendingField& pending,
                    DelimiterSet& delimiters);

}  // namespace tabsnap
