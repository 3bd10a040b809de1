#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>

#ifdef _WIN32
#include <io.h>
#define read_fd _read
#define open_fd _open
#define close_fd _close
#define seek_file _fseeki64
#define tell_file _ftelli64
#define file_descriptor _fileno
#else
#include <unistd.h>
#define read_fd ::read
#define open_fd ::open
#define close_fd ::close
#define seek_file fseeko
#define tell_file ftello
#define file_descriptor fileno
#ifndef O_BINARY
#define O_BINARY 0
#endif
#endif

#include "platform/platform.h"

namespace platform {

namespace {
// The buffer a file has before anyone asks for another: the stream's standard buffering.
constexpr std::size_t kDefaultOutputBuffer = 4096;
// Input is read in blocks this large; lines are found in them with memchr.
constexpr std::size_t kInputBlock = 64 * 1024;

// A NUL ends a name at the system call, so the file opened would not be the one named.
bool names_a_file(const std::string& path) { return path.find('\0') == std::string::npos; }
}  // namespace

BinaryFile::~BinaryFile() {
  if (file_) std::fclose(file_);
}

bool BinaryFile::open(const std::string& path, const char* mode) {
  if (file_) close();
  // fopen of a folder for update succeeds on some systems; a folder is never a table.
  if (!names_a_file(path) || is_directory(path)) return false;
  file_ = std::fopen(path.c_str(), mode);
  if (!file_) return false;
  std::setvbuf(file_, nullptr, _IONBF, 0);  // our own buffer does the buffering
  failed_ = false;
  used_ = 0;
  if (!buffer_ || capacity_ != kDefaultOutputBuffer) {
    buffer_.reset(new (std::nothrow) char[kDefaultOutputBuffer]);
    capacity_ = buffer_ ? kDefaultOutputBuffer : 0;
  }
  return true;
}

FileIdentity BinaryFile::identity() const {
  return file_ ? identity_of_descriptor(file_descriptor(file_)) : FileIdentity{};
}

bool BinaryFile::set_buffer(std::size_t size) {
  std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
  if (!block) return false;
  drain();
  buffer_ = std::move(block);
  capacity_ = size;
  return true;
}

void BinaryFile::drain() {
  if (used_ > 0 && file_) {
    if (std::fwrite(buffer_.get(), 1, used_, file_) != used_) failed_ = true;
  }
  used_ = 0;
}

void BinaryFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    if (used_ == capacity_) drain();
    std::size_t chunk = std::min(size, capacity_ - used_);
    std::memcpy(buffer_.get() + used_, data, chunk);
    used_ += chunk;
    data += chunk;
    size -= chunk;
  }
}

void BinaryFile::fill(char c, std::size_t count) {
  while (count > 0) {
    if (used_ == capacity_) drain();
    std::size_t chunk = std::min(count, capacity_ - used_);
    std::memset(buffer_.get() + used_, c, chunk);
    used_ += chunk;
    count -= chunk;
  }
}

void BinaryFile::seek(std::int64_t offset) {
  drain();
  if (file_ && seek_file(file_, offset, SEEK_SET) != 0) failed_ = true;
}

void BinaryFile::seek_end(std::int64_t offset_from_end) {
  drain();
  if (file_ && seek_file(file_, offset_from_end, SEEK_END) != 0) failed_ = true;
}

std::int64_t BinaryFile::tell() {
  if (!file_) return 0;
  return static_cast<std::int64_t>(tell_file(file_)) + static_cast<std::int64_t>(used_);
}

bool BinaryFile::close() {
  if (!file_) return !failed_;
  drain();
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

TextInput::~TextInput() { close(); }

bool TextInput::open(const std::string& path) {
  close();
  if (!names_a_file(path) || is_directory(path)) return false;
  int fd = open_fd(path.c_str(), O_RDONLY | O_BINARY);
  if (fd < 0) return false;
  fd_ = fd;
  owned_ = true;
  at_end_ = false;
  failed_ = false;
  begin_ = end_ = 0;
  return true;
}

void TextInput::attach(int fd) {
  close();
  fd_ = fd;
  owned_ = false;
  at_end_ = false;
  failed_ = false;
  begin_ = end_ = 0;
}

void TextInput::close() {
  if (fd_ >= 0 && owned_) close_fd(fd_);
  fd_ = -1;
  owned_ = false;
  at_end_ = true;
  begin_ = end_ = 0;
}

bool TextInput::refill() {
  if (at_end_ || fd_ < 0) return false;
  if (!buffer_) {
    buffer_.reset(new char[kInputBlock]);
    capacity_ = kInputBlock;
  }
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {  // one line fills the whole buffer: only limits beyond its size get here
    std::unique_ptr<char[]> larger(new char[capacity_ * 2]);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }
  unsigned room = static_cast<unsigned>(std::min<std::size_t>(capacity_ - end_, 1u << 30));
  auto got = read_fd(fd_, buffer_.get() + end_, room);
  while (got < 0 && errno == EINTR) got = read_fd(fd_, buffer_.get() + end_, room);  // a signal is no end
  if (got <= 0) {  // the end, or a read error, which the caller must not take for the end
    if (got < 0) failed_ = true;
    at_end_ = true;
    return false;
  }
  char* fresh = buffer_.get() + end_;
  end_ += static_cast<std::size_t>(got);
  if (auto* eof = static_cast<char*>(std::memchr(fresh, 0x1A, static_cast<std::size_t>(got)))) {
    end_ = static_cast<std::size_t>(eof - buffer_.get());
    at_end_ = true;
  }
  return true;
}

bool TextInput::read_line(Line& line, std::size_t max_chars) {
  for (;;) {
    const char* start = buffer_ ? buffer_.get() + begin_ : nullptr;
    std::size_t available = end_ - begin_;
    // A line feed can stand one byte beyond the limit when a carriage return precedes it.
    std::size_t window = max_chars >= available ? available : max_chars + 1;
    const char* newline = window ? static_cast<const char*>(std::memchr(start, '\n', window)) : nullptr;
    if (newline) {
      std::size_t length = static_cast<std::size_t>(newline - start);
      std::size_t chars = (length > 0 && start[length - 1] == '\r') ? length - 1 : length;
      if (chars < max_chars) {
        line = {start, chars, true};
        begin_ += length + 1;
        ++lines_read_;
      } else {
        line = {start, max_chars, false};
        begin_ += max_chars;
      }
      return true;
    }
    if (available > max_chars) {
      line = {start, max_chars, false};
      begin_ += max_chars;
      return true;
    }
    if (!refill()) {
      if (available == 0) return false;
      line = {buffer_.get() + begin_, available, false};
      begin_ = end_;
      ++lines_read_;
      return true;
    }
  }
}

}  // namespace platform
