// The script commands: what each "#" keyword (and the four options that share them) does.
#pragma once

#include <cstdint>
#include <string_view>

namespace tabsnap {

struct Run;

// The commands. Which keyword names which, and in what order keywords are tried, is the reader's
// keyword table (script_reader.cpp); the numbers are those the commands have always had.
enum class ScriptCommand : std::int16_t {
  Delim = 0,
  Run = 1,
  Echo = 2,
  File = 3,
  Close = 4,
  Input = 5,
  Wait = 6,
  Quit = 7,
  Help = 8,
  Empty = 9,
  Verbose = 10,
  Safe = 11,
  Detab = 12,
  Pipe = 13,
  Open = 14,
  List = 15,
  Date = 16,
  Skip = 17,
  Inline = 18,
};

// The file into which #PIPE sends a command's output, in the current folder.
inline constexpr const char* kPipeFile = "pipe.xyz";

// Carries out one command. Throws QuitRun for #QUIT and FatalError for a fatal error.
void execute_command(Run& run, ScriptCommand command, std::string_view argument);

}  // namespace tabsnap
