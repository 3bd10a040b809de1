// Where tabsnap-classic's messages and usage text go: standard output, or a string that a test
// reads back. Standard error, a Console of its own, gets only the terminal hint and what the long
// options bring.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace classic {

class Console {
 public:
  // With no sink the text is kept and text() returns it.
  explicit Console(std::FILE* sink = nullptr) : sink_(sink) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Reaches the sink at once: a warning must show before a long capture, not after it.
  void write(std::string_view text);
  const std::string& text() const { return kept_; }

 private:
  std::FILE* sink_;
  std::string kept_;
};

// Thrown by fatal_error and caught by run_classic, which closes the table and returns 1.
struct FatalError {};

// "** TABSNAP ERROR: text **"; the run goes on.
void show_error(Console& console, std::string_view text);
// The warning line, then "** FATAL ERROR **"; ends the run.
[[noreturn]] void fatal_error(Console& console, std::string_view text);

}  // namespace classic
