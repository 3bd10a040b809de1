#include "tabsnap/script/commands.h"

#include <string>

#include "platform/platform.h"
#include "platform/signals.h"
#include "tabsnap/capture/capture_loop.h"
#include "tabsnap/capture/delimited_capture.h"
#include "tabsnap/command_line.h"
#include "tabsnap/fields/fields.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/table/tables.h"
#include "tabsnap/text/calendar.h"
#include "tabsnap/text/separators.h"

namespace tabsnap {

namespace {

// `command` as the script gave it; `line` as the interpreter gets it (with #PIPE's redirection).
void run_command(Run& run, std::string_view command, const std::string& line) {
  // What tabsnap has printed must come before what the command prints.
  run.console.flush();
  run.console_err.flush();
  platform::CommandOutcome outcome = run.services.run_shell(line);
  if (!outcome.started) syntax_error(run.console, run.state.script_line, ErrorCode::CantExecuteRun);
  if (!outcome.succeeded()) {
    run.console.flush();
    warn_command_failed(run.console_err, command, outcome);
    ++run.state.commands_failed;
  }
  // An interrupt while the command ran ends the script before its output is captured, and so
  // before a table that waits for its first capture is made.
  if (platform::interrupted()) throw Interrupted{};
  if (run.state.pipe_used && has_table(run)) execute_command(run, ScriptCommand::Input, kPipeFile);
}

// #CLOSE: the open table finished and closed, with its fields (which a dry run shows); the
// argument names the next table.
void close_and_name_next(Run& run, std::string_view name) {
  run.settings.table_name = std::string(name);
  // Made now, with no capture yet: the capture after the script may still read its input.
  if (has_table(run) && !run.settings.empty_table && !run.state.capture_done)
    refuse_input_after_script(run, table_path(run));
  finish_and_close(run);
  run.fields.clear();
}

// #OPEN: the same, and the named table opened.
void open_next_table(Run& run, std::string_view name) {
  close_and_name_next(run, name);
  open_table(run);
}

// Captures the script's own lines that follow, up to "#END", straight from the script stream,
// whether the script is a file or standard input; the reader then goes on after "#END".
void inline_capture(Run& run) {
  if (!capture_makes_fields(run)) finish_header(run);
  if (!has_table(run)) fatal(run.console, ErrorCode::InputWithoutTable);
  platform::TextInput& stream = *run.script.stream;
  std::uint64_t before = stream.lines_read();
  capture_loop(run, stream, CaptureKind::InlineBlock);
  std::int16_t& script_line = run.state.script_line;
  script_line = static_cast<std::int16_t>(script_line + static_cast<std::int16_t>(stream.lines_read() - before));
}

void input(Run& run, std::string_view argument) {
  std::string name(argument);
  // Before the table is made, whose backups would replace such an input.
  if (has_table(run)) refuse_file_of_table(run, input_identity(run, name), table_path(run), name);
  if (run.script.from_standard_input && argument.empty() && run.script.stream)
    inline_capture(run);
  else
    capture_from_file(run, name);
}

void wait_for_key(Run& run) {
  run.console.flush();
  run.console_err.write("Press any key...");
  run.console_err.flush();
  run.services.read_key();
  run.console.write("\n");
}

DateOrder date_order_for(std::string argument) {
  platform::ascii_upper(argument);
  if (argument.empty()) return DateOrder::MonthDayYear;
  std::string_view first_four = std::string_view(argument).substr(0, 4);
  if (first_four == "AMER") return DateOrder::MonthDayYear;
  if (first_four == "ANSI") return DateOrder::YearMonthDay;
  return DateOrder::DayMonthYear;
}

}  // namespace

void execute_command(Run& run, ScriptCommand command, std::string_view argument) {
  RunSettings& settings = run.settings;
  switch (command) {
    case ScriptCommand::Delim: change_delimiters(run.settings.delimiters, argument); break;
    case ScriptCommand::Run: run_command(run, argument, std::string(argument)); break;
    case ScriptCommand::Echo:
      run.console.write(argument);
      run.console.put('\n');
      break;
    case ScriptCommand::File:
    case ScriptCommand::Open: open_next_table(run, argument); break;
    case ScriptCommand::Close: close_and_name_next(run, argument); break;
    case ScriptCommand::Input: input(run, argument); break;
    case ScriptCommand::Wait: wait_for_key(run); break;
    case ScriptCommand::Quit:
      finish_and_close(run);
      if (run.state.pipe_used) run.files.remove(kPipeFile);
      throw QuitRun{};
    case ScriptCommand::Help: print_help(run.console); break;
    case ScriptCommand::Empty: settings.empty_table = settings.safe_mode = true; break;
    case ScriptCommand::Verbose: settings.verbose = !settings.verbose; break;
    case ScriptCommand::Safe: settings.safe_mode = true; break;
    case ScriptCommand::Detab: set_detab(settings, argument); break;
    case ScriptCommand::Pipe:
      run.state.pipe_used = true;
      // The command's output would overwrite the open table itself: refused before it runs, as
      // the capture of that file would be after it.
      if (is_table_file(run, kPipeFile))
        fatal_about_file(run.console, ErrorCode::CantOpenInput, kPipeFile, "is the open table");
      // The blank keeps a command that ends in a digit ("seq 3") from reading as a redirection of
      // that descriptor, which would send nothing to the pipe file.
      run_command(run, argument, std::string(argument) + " >" + kPipeFile);
      break;
    case ScriptCommand::List:
      for (const FieldDef& field : run.fields.entries) run.console.write(field_listing(field));
      break;
    case ScriptCommand::Date: run.settings.date_order = date_order_for(std::string(argument)); break;
    case ScriptCommand::Skip: set_skip(settings, argument); break;
    case ScriptCommand::Inline:
      if (run.script.stream) {
        inline_capture(run);
      } else {
        finish_header(run);
        if (!has_table(run)) fatal(run.console, ErrorCode::InputWithoutTable);
      }
      break;
  }
}

}  // namespace tabsnap
