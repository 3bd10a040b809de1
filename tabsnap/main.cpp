#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tabsnap/console.h"
#include "tabsnap/run.h"

int main(int argc, char** argv) {
  platform::use_binary_stdio();
  tabsnap::Console out(stdout);
  tabsnap::Console err(stderr);
  platform::SystemServices services;
  tabsnap::Run run(out, err, services);
  run.standard_input.attach(0);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int status = tabsnap::run_tabsnap(run, arguments);
  out.flush();
  err.flush();
  return status;
}
