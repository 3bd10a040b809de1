// Files as both programs use them: an output file written without translation through a buffer
// of our own, and an input stream read in large blocks with the text rules applied here, so that
// CR LF and 0x1A are treated the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform {

// A file opened for writing ("wb") or for reading and writing ("r+b"), with bytes passed through
// unchanged. Writes collect in the buffer; a failed write (a full disk, a file size limit) sets
// failed() and is never silently lost.
class BinaryFile {
 public:
  BinaryFile() = default;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;
  ~BinaryFile();

  // mode is "wb" or "r+b". False when the file cannot be opened.
  bool open(const std::string& path, const char* mode);
  bool is_open() const { return file_ != nullptr; }

  // Replaces the buffer by one of `size` bytes; false when that memory cannot be had (the old
  // buffer then stays).
  bool set_buffer(std::size_t size);
  std::size_t buffer_size() const { return capacity_; }

  void put(char c) {
    if (used_ == capacity_) drain();
    buffer_[used_++] = c;
  }
  void write(const char* data, std::size_t size);
  void fill(char c, std::size_t count);

  // Room for `size` contiguous bytes in the buffer (size <= buffer_size()); the caller writes
  // them and then calls commit with the number written.
  char* room(std::size_t size) {
    if (capacity_ - used_ < size) drain();
    return buffer_.get() + used_;
  }
  void commit(std::size_t size) { used_ += size; }

  void seek(std::int64_t offset);
  void seek_end(std::int64_t offset_from_end);
  std::int64_t tell();
  // Closes the file; false when the last bytes could not be written or the close failed.
  bool close();

  bool failed() const { return failed_; }

  // The open file's identity; unknown when none is open.
  FileIdentity identity() const;

 private:
  void drain();

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// One line as read: its characters, and whether a line feed ended it (the line feed is not part
// of `data`). The bytes live in the stream's buffer until the next read.
struct Line {
  const char* data = nullptr;
  std::size_t size = 0;
  bool has_newline = false;
};

// An input stream read as text: a carriage return directly before a line feed is dropped and a
// 0x1A byte ends the input. Other bytes, NUL included, are characters like any other.
class TextInput {
 public:
  TextInput() = default;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput();

  bool open(const std::string& path);  // false when the file cannot be opened for reading
  void attach(int fd);  // reads a descriptor that someone else owns (standard input)
  bool is_open() const { return fd_ >= 0; }

  // The next line, cut into pieces of at most max_chars characters counting its line feed: a
  // longer line is returned piece by piece, and only its last piece has has_newline set.
  // False at the end of the input.
  bool read_line(Line& line, std::size_t max_chars);

  // Whole lines read so far: pieces that ended with a line feed, and a last line without one.
  std::uint64_t lines_read() const { return lines_read_; }

  // A read failed (standard input that is a folder, an I/O error): the input ended there, and
  // what follows was never seen, so it is no end of the input.
  bool failed() const { return failed_; }

  // The identity of the file read; unknown when none is open.
  FileIdentity identity() const { return identity_of_descriptor(fd_); }

  // Ends reading: every later read finds the end at once. A file is closed; an attached stream
  // is left to its owner.
  void close();

 private:
  bool refill();

  int fd_ = -1;
  bool owned_ = false;
  bool at_end_ = false;  // nothing more will be read from the file
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // end of the bytes read
  std::uint64_t lines_read_ = 0;
  bool failed_ = false;
};

}  // namespace platform
