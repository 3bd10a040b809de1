#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tabsnap/console.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"

int main(int argc, char** argv) {
  platform::open_missing_standard_streams();
  platform::ignore_broken_pipe();
  platform::use_binary_stdio();
  tabsnap::Console out(stdout);
  tabsnap::Console err(stderr);
  platform::SystemServices services;
  tabsnap::Run run(out, err, services);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Only the exact words, alone, ask for help or the version: every other argument that begins
  // with "--" is still read as options, as it always was.
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "--version")) {
    if (arguments[0] == "--help")
      tabsnap::print_help(out);
    else
      out.write("tabsnap " TABSNAP_VERSION "\n");
    out.flush();
    return 0;
  }
  run.standard_input.attach(0);
  int status = tabsnap::run_tabsnap(run, arguments);
  out.flush();
  err.flush();
  return status;
}
