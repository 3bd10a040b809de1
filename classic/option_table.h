// tabsnap-classic's long options: the settings they give and the one table of them, in
// option_table.cpp. A new option is a row of that table and, if it needs one, a field here.
#pragma once

#include <span>
#include <string>

#include "options/long_options.h"
#include "options/program_start.h"

namespace classic {

// What the long options of the command line ask for: besides those of both programs
// (options/), --append.
struct OptionSettings : options::SharedSettings {
  bool append = false;  // --append: the lines go after the records of an existing table
};

// The rows of tabsnap-classic's long options, in the order that --help lists them.
std::span<const options::OptionRow<OptionSettings>> long_option_rows();

// The lines that --help prints after the usage text.
std::string long_options_help();

}  // namespace classic
