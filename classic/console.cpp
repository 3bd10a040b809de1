#include "classic/console.h"

namespace classic {

void Console::write(std::string_view text) {
  if (!sink_) {
    kept_.append(text);
    return;
  }
  // A console that cannot be written to is no reason to stop making the table.
  std::fwrite(text.data(), 1, text.size(), sink_);
  std::fflush(sink_);
}

void show_error(Console& console, std::string_view text) {
  std::string line = "** TABSNAP ERROR: ";
  line.append(text);
  line += " **\n";
  console.write(line);
}

void fatal_error(Console& console, std::string_view text) {
  show_error(console, text);
  console.write("** FATAL ERROR **\n");
  throw FatalError{};
}

}  // namespace classic
