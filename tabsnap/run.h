// The state of one tabsnap run: one instance of each piece, from the start of the run to its
// end. A test makes a fresh Run with its own console and services. Only the drivers (the main
// flow, the table steps, the capture loops, the script reader and its commands) see a Run; every
// other module is handed the parts it uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbf/table_writer.h"
#include "options/summary.h"
#include "platform/files.h"
#include "platform/line_recoder.h"
#include "platform/platform.h"
#include "tabsnap/console.h"
#include "tabsnap/fields/fields.h"
#include "tabsnap/messages.h"
#include "tabsnap/record/record.h"
#include "tabsnap/settings.h"
#include "tabsnap/table/discarding_files.h"

namespace tabsnap {

// A table of the run as --summary reports it.
struct TableSummary {
  std::string name;  // the file's name
  options::TableCounts counts;
};

// What the run itself changes as it goes, apart from the table and its fields.
struct RunState {
  LossCounts losses;                        // of the open table
  std::vector<TableSummary> closed_tables;  // in the order they were closed
  bool terminal_hint_given = false;
  bool pipe_used = false;     // #PIPE has run: #RUN and #PIPE capture the pipe file into the open table
  bool capture_done = false;           // a capture has read its input (a script may have done it)
  bool header_line_read = false;       // with --header: the open table's first capture has begun
  // The table named, to be made (backed up, created) once its structure is known: while a capture
  // that infers it may still give it, nothing on disk is touched. Empty when none waits.
  std::string table_to_make;
  std::int16_t script_line = 0;        // script lines read so far; 16 bits, as the messages show it
  // The last field definition, as its validation left it (as given, when it was not validated):
  // a script's field line that gives no width for its type keeps this one's. None before the first.
  std::optional<PendingField> previous_field;
  int commands_failed = 0;  // #RUN and #PIPE commands that did not start or did not succeed: --strict's status 2
  // Characters written as '?' by the whole run's recoding, for its one warning at the end: each
  // capture's count, added once at its end (RecodedCapture).
  std::uint64_t characters_replaced = 0;
};

// The script being read: its stream and what the commands that read it need to know.
struct ScriptState {
  // The script file's name as opened: the name given, completed with ".DEF", found ignoring case.
  std::string name;
  platform::TextInput file;               // the script file when it is not standard input
  platform::TextInput* stream = nullptr;  // what the reader reads: `file` or standard input
  bool from_standard_input = false;
  // The file read (or standard input's), which no table of the script may replace.
  platform::FileIdentity identity;
};

struct Run {
  Run(Console& out, Console& err, platform::Services& platform_services,
      platform::FileSystem& file_system = platform::system_files())
      : console(out), console_err(err), services(platform_services), files(file_system) {}

  Console& console;      // messages, help, echo, listings
  Console& console_err;  // the key prompt, the terminal hint and what the long options bring
  platform::Services& services;
  platform::FileSystem& files;  // tables, memo files, input files and scripts
  DiscardingFiles discarding_files{files};  // where a dry run writes: nowhere
  // Where tables and their companions are written (and backed up): `files`, or with --dry-run
  // nowhere.
  platform::FileSystem& table_files() { return settings.dry_run ? discarding_files : files; }

  Settings settings;  // what the options and the script commands set
  RunState state;
  FieldTable fields;
  dbf::TableWriter table;
  ScriptState script;
  platform::TextConverter text_converter;        // opened when the long options' encodings recode
  platform::LineRecoder recoder{text_converter};  // the lines that a capture's own thread recodes

  platform::TextInput standard_input;
  bool standard_input_is_terminal = false;  // lines are read from someone typing them
};

// The whole run for the given arguments (without the program's name); returns the exit status.
int run_tabsnap(Run& run, const std::vector<std::string>& arguments);

// Reads the arguments into the run's settings, with a warning for each illegal flag. The
// arguments from first_operand on are operands, never options.
void read_arguments(Run& run, const std::vector<std::string>& arguments,
                    std::size_t first_operand = static_cast<std::size_t>(-1));

// "CON" and "STDIN", in any case, name standard input.
bool names_standard_input(const std::string& name);

// The identity of what a capture of the input `name` reads: standard input's for "CON" and
// "STDIN", else the file's, unknown when there is none.
platform::FileIdentity input_identity(Run& run, const std::string& name);

// Standard input, about to be read: at a terminal, the first time, with a hint on standard error
// of how to end it.
platform::TextInput& use_standard_input(Run& run);

// After a read loop: the input ended. An interrupt that ended it throws Interrupted, and a read
// that failed is the fatal error "Can't read file".
void check_input_end(Run& run, const platform::TextInput& input);

// Opens a file for reading as text, or hands out standard input for "CON" and "STDIN"; a file
// that cannot be opened is the fatal error `code`.
platform::TextInput& open_named_stream(Run& run, const std::string& name, platform::TextInput& file, ErrorCode code);

}  // namespace tabsnap
