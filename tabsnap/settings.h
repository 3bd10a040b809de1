// Settings, every setting of a run in one value: what the short options and the script commands
// set (RunSettings, command_line.h) and what the long options ask for (OptionSettings,
// option_table.h). Options and commands set it; the run reads it. What the run itself changes as
// it goes is RunState (run.h).
#pragma once

#include "tabsnap/command_line.h"
#include "tabsnap/option_table.h"

namespace tabsnap {

// Each part is a base, so that a setting is `settings.name` whichever way the user spells it, and
// the readers of one part (parse_arguments, the option rows, infers_structure) take that part.
struct Settings : RunSettings, OptionSettings {};

}  // namespace tabsnap
