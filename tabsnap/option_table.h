// tabsnap's long options: the settings they give and the one table of them, in option_table.cpp.
// A new option is a row of that table and, if it needs one, a field here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "options/long_options.h"
#include "tabsnap/capture/record.h"

namespace tabsnap {

// What the long options of the command line ask for; the short options and the script commands
// set RunSettings.
struct OptionSettings {
  bool help = false;
  bool version = false;
  bool rest_of_line = false;            // --rest
  std::optional<DateOrder> date_order;  // --date-order, until a script's #DATE
  bool summary = false;                 // --summary, and --strict
  bool strict = false;                  // --strict: status 2 when a table lost a value
  bool quiet = false;                   // --quiet: no warnings that repeat per record
  int threads = 0;                      // --threads: converting threads; 0, the cores (at most 8)
};

// Takes the long options out of the arguments into `settings`. The rest, in order, is for the
// short options: remaining[first_operand] and after came after "--" and are operands.
options::ParsedArguments read_long_options(const std::vector<std::string>& arguments, OptionSettings& settings);

// The lines that --help prints after the help text.
std::string long_options_help();

}  // namespace tabsnap
