// Standard input as tabsnap-classic reads it, the same on every system: bytes are read in large
// blocks from a descriptor in binary, and the tool's own text rules apply here.
//
// - A line ends at a line feed, which is not part of it.
// - Every carriage return is dropped, wherever it stands.
// - A Ctrl-Z (0x1A) ends the line it stands in; one at the start of a line (no character kept
//   yet) ends the input.
// - A last line without a line feed counts only when it holds a character.
// - Every other byte, NUL included, is a character of the line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/files.h"

namespace classic {

class ClassicInput {
 public:
  static constexpr std::size_t kDefaultBlock = 64 * 1024;

  explicit ClassicInput(std::size_t block_size = kDefaultBlock);
  ClassicInput(const ClassicInput&) = delete;
  ClassicInput& operator=(const ClassicInput&) = delete;

  // Reads from a descriptor that someone else owns; nothing is read before the first line is
  // asked for.
  void attach(int fd);

  // Starts the next line and puts at most max_chars (> 0) of its characters into `line`. False
  // at the end of the input. A longer line is not read beyond what it needs: line_continues()
  // then tells that more characters of it follow, and read_more() goes on with them.
  bool read_line(std::string& line, std::size_t max_chars);
  bool line_continues() const { return continues_; }
  // A read failed (standard input that is a folder, an I/O error): the input ended there, and
  // what follows was never seen.
  bool failed() const { return failed_; }
  // An interrupt (platform/signals.h) ended the reading: the input ended after the last whole
  // line, and a line not yet ended is dropped.
  bool interrupted() const { return interrupted_; }
  // Appends at most max_chars more characters of the current line; only while it continues.
  void read_more(std::string& line, std::size_t max_chars);

 private:
  enum class Stop { line_feed, ctrl_z, no_more_bytes, full };

  Stop scan(std::string& line, std::size_t max_chars);
  void settle(Stop stop);
  bool refill();

  std::unique_ptr<platform::File> file_;
  std::unique_ptr<char[]> block_;
  std::size_t block_size_;
  std::size_t begin_ = 0;  // first unread byte of the block
  std::size_t end_ = 0;    // end of the bytes read into the block
  bool no_more_bytes_ = false;  // the descriptor is exhausted
  bool input_ended_ = false;    // no further line will be read
  bool continues_ = false;
  bool failed_ = false;
  bool interrupted_ = false;
};

}  // namespace classic
