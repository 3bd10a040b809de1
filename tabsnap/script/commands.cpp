#include "tabsnap/script/commands.h"

#include <string>

#include "platform/platform.h"
#include "tabsnap/capture/capture_loop.h"
#include "tabsnap/capture/record.h"
#include "tabsnap/command_line.h"
#include "tabsnap/fields/fields.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/table/table_file.h"

namespace tabsnap {

namespace {

constexpr std::size_t kMaxIgnoreString = 79;

void finish_and_close(Run& run) {
  finish_header(run);
  close_table(run);
}

// The character that a #DELIM piece beginning with an escape letter stands for, or 0.
char escape_character(char letter) {
  switch (letter) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 't': return '\t';
    case 'n': return '\n';
    case 'v': return '\v';
    case 'f': return '\f';
    case 'r': return '\r';
    case '"': return '"';
    case '\'': return '\'';
    default: return 0;
  }
}

void delim(Run& run, std::string_view argument) {
  DelimiterSet& delimiters = run.delimiters;
  if (!argument.empty() && (argument[0] == 'D' || argument[0] == 'd')) {
    delimiters.clear();
    argument.remove_prefix(1);
  }
  static const Separators kBackslash("\\");
  Tokenizer pieces(argument, kBackslash);
  std::string_view piece;
  while (pieces.next_part(piece)) {
    char c = escape_character(piece[0]);
    if (c == 0) c = static_cast<char>(read_int16(piece) & 0xFF);
    // A piece that reads as 0 adds nothing; the set cannot hold a NUL either.
    if (c != 0) delimiters.add(c);
  }
}

void run_command(Run& run, std::string_view argument) {
  // What tabsnap has printed must come before what the command prints.
  run.console.flush();
  run.console_err.flush();
  bool started = run.services.run_shell(std::string(argument));
  require(run, started, ErrorCode::CantExecuteRun);
  if (run.settings.pipe_used && run.table.table_open) execute_command(run, ScriptCommand::Input, kPipeFile);
}

void open_new_table(Run& run, std::string_view argument, bool then_open) {
  run.settings.table_name = std::string(argument);
  run.fields.clear();
  finish_and_close(run);
  if (then_open) open_table(run);
}

// Captures the script's own lines that follow, up to "#END", straight from the script stream,
// whether the script is a file or standard input; the reader then goes on after "#END".
void inline_capture(Run& run) {
  RunSettings& settings = run.settings;
  settings.input_name = settings.script_name;
  bool skip_lines = settings.skip_lines;
  std::int16_t skip_count = settings.skip_count;
  settings.skip_lines = true;  // any filter makes the loop look for the "#END" line
  finish_header(run);
  require(run, run.table.table_open, ErrorCode::InputWithoutTable);
  settings.skip_count = 0;
  platform::TextInput& stream = *run.script.stream;
  std::uint64_t before = stream.lines_read();
  capture_loop(run, stream);
  run.script_line = static_cast<std::int16_t>(run.script_line + static_cast<std::int16_t>(stream.lines_read() - before));
  // The block's skipping ends with the block, so that later captures lose no lines.
  settings.skip_lines = skip_lines;
  settings.skip_count = skip_count;
}

void input(Run& run, std::string_view argument) {
  RunSettings& settings = run.settings;
  settings.input_from_file = true;
  settings.input_name = std::string(argument);
  finish_header(run);
  if (run.script.from_standard_input && argument.empty() && run.script.stream)
    inline_capture(run);
  else
    capture_from_file(run);
}

void wait_for_key(Run& run) {
  run.console.flush();
  run.console_err.write("Press any key...");
  run.console_err.flush();
  run.services.read_key();
  run.console.write("\n");
}

std::int16_t date_order_for(std::string argument) {
  for (char& c : argument)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (argument.empty()) return 0;
  std::string_view first_four = std::string_view(argument).substr(0, 4);
  if (first_four == "AMER") return 0;
  if (first_four == "ANSI") return 1;
  return 2;
}

}  // namespace

void execute_command(Run& run, int number, std::string_view argument) {
  RunSettings& settings = run.settings;
  switch (number) {
    case static_cast<int>(ScriptCommand::Delim): delim(run, argument); break;
    case static_cast<int>(ScriptCommand::Run): run_command(run, argument); break;
    case static_cast<int>(ScriptCommand::Echo):
      run.console.write(argument);
      run.console.put('\n');
      break;
    case static_cast<int>(ScriptCommand::File):
    case static_cast<int>(ScriptCommand::Open): open_new_table(run, argument, true); break;
    case static_cast<int>(ScriptCommand::Close): open_new_table(run, argument, false); break;
    case static_cast<int>(ScriptCommand::Input): input(run, argument); break;
    case static_cast<int>(ScriptCommand::Wait): wait_for_key(run); break;
    case static_cast<int>(ScriptCommand::Quit):
      finish_and_close(run);
      if (settings.pipe_used) platform::remove_file(kPipeFile);
      throw QuitRun{};
    case static_cast<int>(ScriptCommand::Help): print_help(run); break;
    case static_cast<int>(ScriptCommand::Empty): settings.empty_table = settings.safe_mode = true; break;
    case static_cast<int>(ScriptCommand::Verbose): settings.verbose = !settings.verbose; break;
    case static_cast<int>(ScriptCommand::Safe): settings.safe_mode = true; break;
    case static_cast<int>(ScriptCommand::Detab): {
      std::int16_t width = read_int16(argument);
      settings.detab = true;
      settings.detab_width = width == 0 ? 8 : width;
      break;
    }
    case static_cast<int>(ScriptCommand::Pipe):
      settings.pipe_used = true;
      // The blank keeps a command that ends in a digit ("seq 3") from reading as a redirection of
      // that descriptor, which would send nothing to the pipe file.
      run_command(run, std::string(argument) + " >" + kPipeFile);
      break;
    case static_cast<int>(ScriptCommand::List):
      for (std::size_t n = 1; n <= run.fields.count(); ++n) list_field(run, n);
      break;
    case static_cast<int>(ScriptCommand::Date):
      run.date_order = static_cast<DateOrder>(date_order_for(std::string(argument)));
      break;
    case static_cast<int>(ScriptCommand::Skip):
      settings.skip_lines = true;
      settings.skip_count = read_int16(argument);
      break;
    case static_cast<int>(ScriptCommand::Inline):
      if (run.script.stream) {
        inline_capture(run);
      } else {
        finish_header(run);
        require(run, run.table.table_open, ErrorCode::InputWithoutTable);
      }
      break;
    case static_cast<int>(ScriptCommand::IgnoreString):
      if (argument.empty()) break;
      settings.ignore_lines = true;
      settings.ignore_string = std::string(argument.substr(0, kMaxIgnoreString));
      break;
    default: break;  // a keyword that names no command
  }
}

}  // namespace tabsnap
