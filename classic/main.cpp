/*
 * Prepares the streams and interrupts, ties a run to the real console and the local date, and
 * returns what run_classic gives as the exit status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "classic/classic.h"
#include "options/program_start.h"
#include "platform/platform.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  options::prepare_standard_streams();
  platform::catch_interrupts();
  classic::Console console(stdout);
  classic::Console errors(stderr);
  classic::ClassicRun run(console, platform::local_date_today, 0, classic::ClassicInput::kDefaultBlock, &errors);
  run.version = TABSNAP_VERSION;
  run.input_is_terminal = platform::is_terminal(stdin);
  // Starts past argv[0], so the run gets the arguments without the program's name.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return classic::run_classic(run, arguments);
}
