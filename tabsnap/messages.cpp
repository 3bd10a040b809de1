/*
 * Finds the text of a message code and writes warnings, syntax errors and fatal errors to the
 * console that the caller passes. The fatal functions print through the warning functions and then
 * throw FatalError, so the message is written before the stack unwinds. Why a file failed travels
 * apart from the exception: fatal_about_file notes it with the platform layer, and
 * report_file_failure takes it from there once the code is known.
 */
#include "tabsnap/messages.h"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace tabsnap {

namespace {

// Each message with its code; a code's number is the message's number as the programs have
// always had it.
struct Message {
  ErrorCode code;
  const char* text;
};

// Searched by code, not indexed, because the numbering has a gap: CantExecuteRun is 15 but stands
// in the thirteenth row. The order of the rows therefore does not matter, but a new code needs a
// row here to have a text.
constexpr Message kMessages[] = {
    {ErrorCode::IllegalFlag, "Illegal flag"},
    {ErrorCode::FieldNameTruncated, "Field name truncated"},
    {ErrorCode::IllegalFieldName, "Illegal field name: using LINE"},
    {ErrorCode::CantCreateFile, "Can't create file"},
    {ErrorCode::SafeCantReopen, "SAFE can't reopen file"},
    {ErrorCode::InsufficientMemory, "Insufficient memory"},
    {ErrorCode::CantOpenInput, "Can't open input file"},
    {ErrorCode::CantOpenDefinition, "Can't open definition file"},
    {ErrorCode::CantCreateMemo, "Can't create DBT file"},
    {ErrorCode::BadName, "bad name"},
    {ErrorCode::DuplicateName, "duplicate name"},
    {ErrorCode::TooManyFields, "more than 128 fields"},
    {ErrorCode::CantExecuteRun, "can't execute #run command"},
    {ErrorCode::FieldsWithoutTable, "can't create fields without open file"},
    {ErrorCode::MemoInput, "Sorry, can't input into memo field yet"},
    {ErrorCode::InputWithoutTable, "can't input without an open file"},
    {ErrorCode::CantWriteFile, "Can't write file"},
    {ErrorCode::CantReadFile, "Can't read file"},
};

// The help text, 22 lines.
constexpr std::string_view kHelp =
    "\n"
    "Creates, and captures external program output in, dBase III .DBF files\n"
    " \n"
    "-T : trim blank lines \t-B[n] : detab to n spaces\t-D[D]<del> : delims\n"
    "-E : empty DBF file \t-K<n> : skip n lines \t\t-V : verbose\n"
    "-S : safer (and slower)\t-3 : make dBase 3, not Plus\t-G<str> : ignore str\n"
    "-I<file> : take input from file instead of from stdin\t-U : no backup\n"
    "-F<file> : make DBF file from script file\t\t-N : empty num field<>0\n"
    " \n"
    "dir | tabsnap -v-t name,c,8 ext,c,3 size,n,8 date,d time,c,6 dir\n"
    "  (creates dBase file DIR.DBF from output of DOS directory)\n"
    "tabsnap -s -itabsnap.txt doc  (DOC.DBF, char field DOC, 78 wide, safe,\n"
    "  input from tabsnap.txt)\n"
    "tabsnap -finvoice.def  (makes DBF from commands in script invoice.def)\n"
    "run tabsnap -v-s -b4 test < tabsnap.c  (makes TEST.DBF from\n"
    "  tabsnap.c, verbose & safe, 4 spaces per detab)\n"
    " \n"
    "Some script commands: #file <dbffile>, #close <dbffile>, #input <filename>,\n"
    "  #echo <msg>, #inline [until #end], #wait, #help, #safe, #verbose, #empty,\n"
    "  #run <dos cmd>, #delim <input delims>, #quit, #pipe <cmd>, #skip <lines>\n"
    "To specify fields: <name>,<type>,<size>,[decimals]\n"
    " \n";

}  // namespace

const char* message_text(ErrorCode code) {
  for (const Message& message : kMessages)
    if (message.code == code) return message.text;
  // A code without a row gives an empty text, not null, so that the result can go straight to a
  // write or a %s.
  return "";
}

void warn(Console& console, ErrorCode code) {
  console.write("Tabsnap Error: ");
  console.write(message_text(code));
  console.write("\n\a");
}

void warn_replaced(Console& console, std::uint64_t count, const char* encoding_name) {
  warn_about_input(console, platform::replaced_characters_text(count, encoding_name));
}

// The tests go from the strongest outcome to the weakest: the signal counts only for a command
// that started, and the exit status only when no signal ended it. A started command with signal 0
// and exit code 3 thus ends in "exited with status 3".
void warn_command_failed(Console& console, std::string_view command, const platform::CommandOutcome& outcome) {
  std::string line = "tabsnap: warning: command '";
  line += command;
  if (!outcome.started)
    line += "' could not be started";
  else if (outcome.signal != 0)
    line += "' was ended by signal " + std::to_string(outcome.signal);
  else
    line += "' exited with status " + std::to_string(outcome.exit_status);
  console.write(line + "\n");
}

// Also the printing half of warn_replaced and fatal_about, so a change to the wording here shows
// in theirs.
void warn_about_input(Console& console, std::string_view text) {
  console.write("Tabsnap Error: ");
  console.write(text);
  console.write("\n\a");
}

void warn_about_input_line(Console& console, std::size_t line, std::string_view text) {
  console.write("Tabsnap Error: input line ");
  console.write(std::to_string(line));
  console.write(": ");
  console.write(text);
  console.write("\n\a");
}

void syntax_error(Console& console, std::int16_t script_line, ErrorCode code) {
  char line[160];
  // The longest message with a five-digit line number stays well within 160 bytes. snprintf would
  // cut a longer one at 159 characters, and the newline and bell at its end would be the first to
  // go.
  std::snprintf(line, sizeof line, "Tabsnap syntax error: Line %d: %s\n\a", script_line, message_text(code));
  console.write(line);
}

void fatal(Console& console, ErrorCode code) {
  warn(console, code);
  throw FatalError{code};
}

void fatal_about_file(Console& console, ErrorCode code, const std::string& path, std::string reason) {
  // This has to come before fatal, which throws and never comes back here.
  platform::note_file_failure(path, std::move(reason));
  fatal(console, code);
}

void report_file_failure(Console& errors, ErrorCode code) {
  // Only codes about a file go on. For the others the function returns before it takes the noted
  // failure, so a reason noted earlier is not printed under an unrelated error.
  switch (code) {
    case ErrorCode::CantCreateFile:
    case ErrorCode::CantOpenInput:
    case ErrorCode::CantOpenDefinition:
    case ErrorCode::CantCreateMemo:
    case ErrorCode::CantWriteFile:
    case ErrorCode::CantReadFile: break;
    default: return;
  }
  platform::FileFailure failure = platform::take_file_failure();
  // A file code alone does not prove that a file failed: fatal_about throws CantCreateFile for
  // texts of its own. With no path noted there is nothing to name.
  if (failure.path.empty()) return;
  errors.write("tabsnap: " + failure.path + ": " + failure.reason + "\n");
}

void fatal_about(Console& console, std::string_view text) {
  warn_about_input(console, text);
  // FatalError must carry some code; the text of this one is not printed here, as the caller's
  // text already has been.
  throw FatalError{ErrorCode::CantCreateFile};
}

std::string_view help_text() { return kHelp; }

void print_help(Console& console) { console.write(help_text()); }

}  // namespace tabsnap
