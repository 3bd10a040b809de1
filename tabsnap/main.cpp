#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/signals.h"
#include "tabsnap/console.h"
#include "tabsnap/run.h"

int main(int argc, char** argv) {
  platform::open_missing_standard_streams();
  platform::ignore_write_signals();
  platform::catch_interrupts();
  platform::use_binary_stdio();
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
