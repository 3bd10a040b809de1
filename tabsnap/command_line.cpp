#include "tabsnap/command_line.h"

#include "platform/platform.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/script/commands.h"

namespace tabsnap {

namespace {

bool is_option_lead(char c) { return platform::is_option_lead(c); }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void scan_options(Run& run, const std::string& argument) {
  RunSettings& settings = run.settings;
  std::size_t at = 0;
  while (at < argument.size() && is_option_lead(argument[at])) {
    if (at + 1 >= argument.size()) {  // a lead character with no letter after it
      report_error(run, ErrorCode::IllegalFlag);
      return;
    }
    char letter = upper(argument[at + 1]);
    std::size_t value_at = at + 2;
    std::string_view value = std::string_view(argument).substr(value_at);
    at = value_at;
    switch (letter) {
      case '3': settings.dbase3_header = true; break;
      case 'B': execute_command(run, ScriptCommand::Detab, value); break;
      case 'D': execute_command(run, ScriptCommand::Delim, value); break;
      case 'E': settings.empty_table = true; break;
      case 'F':
        settings.script_mode = true;
        settings.script_name = std::string(value);
        return;
      case 'G': execute_command(run, ScriptCommand::IgnoreString, value); break;
      case 'I':
        settings.input_from_file = true;
        settings.input_name = std::string(value);
        return;
      case 'K': execute_command(run, ScriptCommand::Skip, value); break;
      case 'N': settings.empty_numeric_not_zero = true; break;
      case 'S': settings.safe_mode = true; break;
      case 'T': settings.trim_blank_lines = true; break;
      case 'U': settings.no_backup = true; break;
      case 'V': settings.verbose = true; break;
      default: report_error(run, ErrorCode::IllegalFlag); break;
    }
  }
}

}  // namespace

void read_arguments(Run& run, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    std::int16_t number = read_int16(argument);
    if (number > 0) {
      run.pending.width = number;
    } else if (!argument.empty() && !is_option_lead(argument[0])) {
      run.settings.table_name = argument;
    }
    if (argument.find(',') != std::string::npos) run.settings.specs_on_command_line = true;
    scan_options(run, argument);
  }
}

}  // namespace tabsnap
