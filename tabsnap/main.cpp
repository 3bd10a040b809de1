/*
 * Prepares the streams and interrupt handling before the run is set up, hands over the arguments
 * without the program's name, and flushes both consoles after the run, before its status goes
 * back.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "options/program_start.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "tabsnap/console.h"
#include "tabsnap/run.h"

int main(int argc, char** argv) {
  options::prepare_standard_streams();
  platform::catch_interrupts();
  tabsnap::Console out(stdout);
  tabsnap::Console err(stderr);
  platform::SystemServices services;
  tabsnap::Run run(out, err, services);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  run.standard_input.attach(0);
  run.standard_input_is_terminal = platform::is_terminal(stdin);
  int status = tabsnap::run_tabsnap(run, arguments);
  out.flush();
  err.flush();
  return status;
}
