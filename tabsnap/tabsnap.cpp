// The main flow of tabsnap, from the command line to the exit status, with the numbered
// messages and the help text that every part of the program reports through.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tabsnap/capture/capture_loop.h"
#include "tabsnap/fields/fields.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/script/script_reader.h"
#include "tabsnap/table/table_file.h"

namespace tabsnap {

namespace {

constexpr const char* kMessages[] = {
    "Illegal flag",
    "Field name truncated",
    "Illegal field name: using LINE",
    "Can't create file",
    "SAFE can't reopen file",
    "Insufficient memory",
    "Can't open input file",
    "Can't open definition file",
    "Can't create DBT file",
    "bad name",
    "duplicate name",
    "more than 128 fields",
    "",
    "",
    "",
    "can't execute #run command",
    "can't create fields without open file",
    "Sorry, can't input into memo field yet",
    "can't input without an open file",
    "Can't write file",
    "Can't read file",
};

constexpr const char* kHelp[] = {
    "",
    "Creates, and captures external program output in, dBase III .DBF files",
    " ",
    "-T : trim blank lines \t-B[n] : detab to n spaces\t-D[D]<del> : delims",
    "-E : empty DBF file \t-K<n> : skip n lines \t\t-V : verbose",
    "-S : safer (and slower)\t-3 : make dBase 3, not Plus\t-G<str> : ignore str",
    "-I<file> : take input from file instead of from stdin\t-U : no backup",
    "-F<file> : make DBF file from script file\t\t-N : empty num field<>0",
    " ",
    "dir | tabsnap -v-t name,c,8 ext,c,3 size,n,8 date,d time,c,6 dir",
    "  (creates dBase file DIR.DBF from output of DOS directory)",
    "tabsnap -s -itabsnap.txt doc  (DOC.DBF, char field DOC, 78 wide, safe,",
    "  input from tabsnap.txt)",
    "tabsnap -finvoice.def  (makes DBF from commands in script invoice.def)",
    "run tabsnap -v-s -b4 test < tabsnap.c  (makes TEST.DBF from",
    "  tabsnap.c, verbose & safe, 4 spaces per detab)",
    " ",
    "Some script commands: #file <dbffile>, #close <dbffile>, #input <filename>,",
    "  #echo <msg>, #inline [until #end], #wait, #help, #safe, #verbose, #empty,",
    "  #run <dos cmd>, #delim <input delims>, #quit, #pipe <cmd>, #skip <lines>",
    "To specify fields: <name>,<type>,<size>,[decimals]",
    " ",
};

bool is_syntax_error(ErrorCode code) {
  int number = static_cast<int>(code);
  return number >= 9 && number <= 15;
}

// The ending of a run after a fatal error: the open table is finished and closed, so that the
// file left behind is complete. Failures to write are no longer reported here.
int end_after_fatal_error(Run& run) {
  run.ending = true;
  finish_header(run);
  close_table(run);
  run.console.write("Fatal error.\n");
  return 1;
}

}  // namespace

const char* message_text(ErrorCode code) { return kMessages[static_cast<int>(code)]; }

void report_error(Run& run, ErrorCode code) {
  run.console.write("Tabsnap Error: ");
  run.console.write(message_text(code));
  run.console.write("\n\a");
}

void require(Run& run, bool condition, ErrorCode code) {
  if (condition) return;
  if (is_syntax_error(code)) {
    char line[160];
    std::snprintf(line, sizeof line, "Tabsnap syntax error: Line %d: %s\n\a", run.script_line, message_text(code));
    run.console.write(line);
    return;
  }
  report_error(run, code);
  throw FatalError{code};
}

void print_help(Run& run) {
  for (const char* line : kHelp) {
    run.console.write(line);
    run.console.put('\n');
  }
}

bool names_standard_input(const std::string& name) {
  return platform::same_ignoring_case(name, "CON") || platform::same_ignoring_case(name, "STDIN");
}

platform::TextInput& open_named_stream(Run& run, const std::string& name, platform::TextInput& file,
                                       ErrorCode code) {
  if (names_standard_input(name)) return run.standard_input;
  require(run, file.open(name), code);
  return file;
}

int run_tabsnap(Run& run, const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    print_help(run);
    return 1;
  }
  RunSettings& settings = run.settings;
  try {
    run.pending = PendingField{};
    settings.memo_pending = true;
    read_arguments(run, arguments);

    if (settings.table_name.empty() && !settings.script_mode) require(run, false, ErrorCode::CantCreateFile);
    // The input file is opened before the table replaces anything, so that a wrong name, or the
    // table's own, costs no data.
    platform::TextInput input_file;
    platform::TextInput* input = nullptr;
    if (settings.input_from_file && !settings.script_mode && !settings.empty_table) {
      complete_table_name(settings.table_name);
      input = &open_input_file(run, input_file, platform::identity_of(settings.table_name));
    }
    if (!settings.table_name.empty()) open_table(run);

    if (settings.script_mode)
      run_script(run);
    else if (settings.specs_on_command_line)
      read_field_specs(run, arguments);
    else
      add_field(run);  // one character field, named after the table, holding whole lines

    finish_header(run);

    if (!settings.empty_table && !(settings.script_mode && settings.capture_done)) {
      if (input) {
        capture_from_file(run, *input);
      } else if (settings.input_from_file) {
        capture_from_file(run);
      } else {
        require(run, run.table.table_open, ErrorCode::InputWithoutTable);
        capture_loop(run, run.standard_input);
      }
    }
    close_table(run);
    return 0;
  } catch (const QuitRun&) {
    return 0;
  } catch (const FatalError&) {
    return end_after_fatal_error(run);
  } catch (const std::bad_alloc&) {
    report_error(run, ErrorCode::InsufficientMemory);
    return end_after_fatal_error(run);
  }
}

}  // namespace tabsnap
