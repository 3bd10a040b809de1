// Where tabsnap's messages, help, echo and listings go: standard output, or a string that a test
// reads back. Text collects in a buffer, so a capture that echoes every line stays fast; the
// buffer is flushed before anything else writes to the same place (a child process, the prompt).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tabsnap {

class Console {
 public:
  // With no sink the text is kept and text() returns it.
  explicit Console(std::FILE* sink = nullptr);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console() { flush(); }

  void write(std::string_view text);
  void put(char c) { write(std::string_view(&c, 1)); }
  void flush();

  const std::string& text() const { return buffer_; }

 private:
  std::FILE* sink_;
  bool line_by_line_;  // a terminal sees each line as it is written
  std::string buffer_;
};

}  // namespace tabsnap
