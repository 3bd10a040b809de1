// tabsnap-classic's long options: the settings they give and the one table of them, in
// option_table.cpp. A new option is a row of that table and, if it needs one, a field here.
#pragma once

#include <string>
#include <vector>

#include "options/long_options.h"
#include "platform/text_encoding.h"

namespace classic {

// What the long options of the command line ask for.
struct OptionSettings {
  bool help = false;
  bool version = false;
  bool summary = false;  // --summary, and --strict
  bool strict = false;   // --strict: status 2 when the table lost a value (it never does here)
  bool quiet = false;    // --quiet: the tool has no warnings that repeat per record
  bool append = false;   // --append: the lines go after the records of an existing table
  // --encoding, --input-encoding: the text of every table of the run, and of its input.
  platform::TextEncodings encodings;
};

// Takes the long options out of the arguments into `settings`. The rest, in order, is the
// tool's own arguments: remaining[first_operand] and after came after "--" and are operands.
options::ParsedArguments read_long_options(const std::vector<std::string>& arguments, OptionSettings& settings);

// The lines that --help prints after the usage text.
std::string long_options_help();

}  // namespace classic
