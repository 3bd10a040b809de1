// The numbered messages of tabsnap and the three ways of reporting them: a warning, a syntax
// error with the script line, and a fatal error that ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tabsnap/console.h"

namespace tabsnap {

enum class ErrorCode : int {
  IllegalFlag = 0,
  FieldNameTruncated = 1,
  IllegalFieldName = 2,
  CantCreateFile = 3,
  SafeCantReopen = 4,  // kept in the numbering: the safe-mode flush no longer reopens the table
  InsufficientMemory = 5,
  CantOpenInput = 6,
  CantOpenDefinition = 7,
  CantCreateMemo = 8,
  BadName = 9,
  DuplicateName = 10,
  TooManyFields = 11,
  // 12 to 14 name no message.
  CantExecuteRun = 15,
  FieldsWithoutTable = 16,
  MemoInput = 17,
  InputWithoutTable = 18,
  CantWriteFile = 19,
  CantReadFile = 20,
};

const char* message_text(ErrorCode code);

// Thrown by a fatal error once its warning is printed; run_tabsnap finishes the table and ends
// the run with status 1.
struct FatalError {
  ErrorCode code;
};

// Thrown by #QUIT once the table is closed; the run ends with status 0.
struct QuitRun {};

// Thrown where an interrupt has ended the reading (platform/signals.h): run_tabsnap finishes the
// open table as at the end of the input, and the run ends with the interrupt's status.
struct Interrupted {};

// "Tabsnap Error: " message, newline, bell. The run goes on.
void warn(Console& console, ErrorCode code);

// The warning, once at the end of a run, for the characters that the table's encoding lacks
// (and the bytes that were not text of the input's): "N characters not in cp1252 written as ?".
void warn_replaced(Console& console, std::uint64_t count, const char* encoding_name);

// On standard error: a #RUN or #PIPE command that could not be started, exited with a status
// other than 0 or was ended by a signal, named as the script gave it.
void warn_command_failed(Console& console, std::string_view command, const platform::CommandOutcome& outcome);

// "Tabsnap Error: " and the text, newline, bell: a warning about the input that no numbered
// message covers. The run goes on.
void warn_about_input(Console& console, std::string_view text);
// The same about the record that begins on the input line `line`: "input line N: " text.
void warn_about_input_line(Console& console, std::size_t line, std::string_view text);

// "Tabsnap syntax error: Line N: " message, newline, bell, with the script line as a 16-bit
// number. The run goes on.
void syntax_error(Console& console, std::int16_t script_line, ErrorCode code);

// The warning, then FatalError: the run ends with the table finished and closed.
[[noreturn]] void fatal(Console& console, ErrorCode code);
// The fatal error `code` about the file `path`, which the run refuses for `reason`: the reason
// goes with the file's name to standard error once the run ends (report_file_failure).
[[noreturn]] void fatal_about_file(Console& console, ErrorCode code, const std::string& path, std::string reason);
// After the fatal error `code`: when it is about a file ("Can't open input file", "Can't write
// file", ...), the line on standard error that names the file and says why, as the system or
// the run told it: "tabsnap: nofile.txt: No such file or directory".
void report_file_failure(Console& errors, ErrorCode code);
// "Tabsnap Error: " and the text, newline, bell, then FatalError: a fatal error that no numbered
// message covers (a table that cannot be added to).
[[noreturn]] void fatal_about(Console& console, std::string_view text);

// The help text (#HELP, -h, and the start of --help).
std::string_view help_text();
void print_help(Console& console);

}  // namespace tabsnap
