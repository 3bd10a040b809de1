// The black-box suites run once for each converter of captures: TABSNAP_TEST_THREADS, when set,
// goes in front of every tabsnap command line as --threads (ctest sets it: see
// tests/CMakeLists.txt). A command line that only asks for help, or none at all, stays as it is.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> with_threads_under_test(std::vector<std::string> arguments) {
  const char* threads = std::getenv("TABSNAP_TEST_THREADS");
  bool help_alone = arguments.size() == 1 && (arguments[0] == "-h" || arguments[0] == "-?" || arguments[0] == "/?");
  if (threads && *threads && !arguments.empty() && !help_alone)
    arguments.insert(arguments.begin(), std::string("--threads=") + threads);
  return arguments;
}

}  // namespace testing_support
