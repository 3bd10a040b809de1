/*
 * Sorts the program's arguments into RunSettings. parse_arguments takes each one as a field width,
 * a table name or neither, and passes those that came before the operands to scan_options, which
 * walks the option letters and hands their values to the set_ functions. A later width or table
 * name replaces an earlier one. Illegal flags are only counted, so one bad letter does not stop
 * the reading.
 */
#include "tabsnap/command_line.h"

#include "platform/platform.h"

namespace tabsnap {

namespace {

constexpr std::size_t kMaxIgnoreString = 79;

bool is_option_lead(char c) { return platform::is_option_lead(c); }

// Returns the number of illegal flags in the argument.
int scan_options(const std::string& argument, RunSettings& settings) {
  int illegal = 0;
  std::size_t at = 0;
  // A value is not stepped over: the scan resumes at its first character and goes on only if that
  // is a lead. So -b-v sets detab and then verbose, while -vt sets verbose and leaves the t
  // unread.
  while (at < argument.size() && is_option_lead(argument[at])) {
    if (at + 1 >= argument.size()) {  // a lead character with no letter after it
      return illegal + 1;
    }
    char letter = platform::ascii_upper(argument[at + 1]);
    std::size_t value_at = at + 2;
    std::string_view value = std::string_view(argument).substr(value_at);
    at = value_at;
    switch (letter) {
      case '3': settings.dbase3_header = true; break;
      case 'B': set_detab(settings, value); break;
      case 'D': change_delimiters(settings.delimiters, value); break;
      case 'E': settings.empty_table = true; break;
      // The name is all the rest of the argument, lead characters included, so nothing after it
      // may be scanned.
      case 'F':
        settings.script_mode = true;
        settings.script_name = std::string(value);
        return illegal;
      case 'G': set_ignore_string(settings, value); break;
      case 'I':
        settings.input_from_file = true;
        settings.input_name = std::string(value);
        return illegal;
      case 'K': set_skip(settings, value); break;
      case 'N': settings.empty_numeric_not_zero = true; break;
      case 'S': settings.safe_mode = true; break;
      case 'T': settings.trim_blank_lines = true; break;
      case 'U': settings.no_backup = true; break;
      case 'V': settings.verbose = true; break;
      default: ++illegal; break;
    }
  }
  return illegal;
}

}  // namespace

void set_detab(RunSettings& settings, std::string_view argument) {
  std::int16_t width = read_int16(argument);
  settings.detab = true;
  // A value with no number reads as 0 and so gives 8.
  settings.detab_width = width == 0 ? 8 : width;
}

void set_skip(RunSettings& settings, std::string_view argument) {
  settings.skip_lines = true;
  settings.skip_count = read_int16(argument);
}

void set_ignore_string(RunSettings& settings, std::string_view argument) {
  // An empty value leaves an ignore string set earlier in force.
  if (argument.empty()) return;
  settings.ignore_lines = true;
  settings.ignore_string = std::string(argument.substr(0, kMaxIgnoreString));
}

int parse_arguments(const std::vector<std::string>& arguments, RunSettings& settings, std::size_t first_operand) {
  int illegal = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool operand = i >= first_operand;
    std::int16_t number = read_int16(argument);
    // 0 and a number that wraps below zero, such as 32768, are no width and can name the table;
    // 12abc is the width 12.
    if (number > 0) {
      settings.field_width = number;
    } else if (!argument.empty() && (operand || !is_option_lead(argument[0]))) {
      settings.table_name = argument;
    }
    if (argument.find(',') != std::string::npos) settings.specs_on_command_line = true;
    if (!operand) illegal += scan_options(argument, settings);
  }
  return illegal;
}

}  // namespace tabsnap
