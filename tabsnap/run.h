// The state of one tabsnap run: one instance of each piece, from the start of the run to its
// end. A test makes a fresh Run with its own console and services.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "tabsnap/capture/record.h"
#include "tabsnap/command_line.h"
#include "tabsnap/console.h"
#include "tabsnap/messages.h"
#include "tabsnap/fields/fields.h"
#include "tabsnap/table/table_file.h"

namespace tabsnap {

// The script being read: its stream and what the commands that read it need to know.
struct ScriptState {
  platform::TextInput file;              // the script file when it is not standard input
  platform::TextInput* stream = nullptr;  // what the reader reads: `file` or standard input
  bool from_standard_input = false;
};

struct Run {
  Run(Console& out, Console& err, platform::Services& platform_services)
      : console(out), console_err(err), services(platform_services) {}

  Console& console;      // messages, help, echo, listings
  Console& console_err;  // only the key prompt
  platform::Services& services;

  RunSettings settings;
  PendingField pending;
  FieldTable fields;
  TableFile table;
  DelimiterSet delimiters;
  DateOrder date_order = DateOrder::MonthDayYear;
  std::int16_t script_line = 0;  // 16 bits, as the messages show it
  ScriptState script;

  platform::TextInput standard_input;
  std::vector<char> record_scratch;  // a record wider than the table's buffer is built here
  bool ending = false;               // the run is finishing after a fatal error
};

// The whole run for the given arguments (without the program's name); returns the exit status.
int run_tabsnap(Run& run, const std::vector<std::string>& arguments);

// "CON" and "STDIN", in any case, name standard input.
bool names_standard_input(const std::string& name);

// Opens a file for reading as text, or hands out standard input for "CON" and "STDIN"; a file
// that cannot be opened is the fatal error `code`.
platform::TextInput& open_named_stream(Run& run, const std::string& name, platform::TextInput& file,
                                       ErrorCode code);

}  // namespace tabsnap
