// The definition-script reader: opens the script, takes it line by line, tells comments, field
// lines and command lines apart, and hands each on.
#pragma once

#include <optional>
#include <string_view>

#include "tabsnap/script/commands.h"

namespace tabsnap {

struct Run;

// Reads and carries out the script named by run.settings.script_name.
void run_script(Run& run);

// The command of an upper-case keyword, none when it names no command. At most its first four
// characters are compared, in the table's order, so "D" is DELIM and "DA" is DATE.
std::optional<ScriptCommand> lookup_command(std::string_view keyword);

// Carries out one script line (without its line end). Used by run_script for every line read.
void carry_out_script_line(Run& run, std::string_view line);

}  // namespace tabsnap
