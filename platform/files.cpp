#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#define read_fd _read
#define close_fd _close
#define seek_file _fseeki64
#define seek_fd _lseeki64
#define stat_fd _fstat64
#define stat_of_fd struct _stat64
#define tell_file _ftelli64
#define file_descriptor _fileno
#define stream_of_descriptor _fdopen
#else
#include <unistd.h>
#define read_fd ::read
#define close_fd ::close
#define seek_file fseeko
#define seek_fd ::lseek
#define stat_fd ::fstat
#define stat_of_fd struct stat
#define tell_file ftello
#define file_descriptor fileno
#define stream_of_descriptor fdopen
#endif

#include "platform/native_files.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/text_encoding.h"

namespace platform {

namespace fs = std::filesystem;

namespace {
// The buffer a file has before anyone asks for another: the stream's standard buffering.
constexpr std::size_t kDefaultOutputBuffer = 4096;
// Input is read in blocks this large; lines are found in them with memchr.
constexpr std::size_t kInputBlock = 64 * 1024;

// A NUL ends a name at the system call, so the file opened would not be the one named.
bool names_a_file(const std::string& path) { return path.find('\0') == std::string::npos; }
}  // namespace

namespace {

// A file of the system's: a stdio stream without stdio's buffering for writing, a descriptor for
// reading.
class SystemFile final : public File {
 public:
  // `readable`: a stream opened for reading too, read through its descriptor (it is unbuffered).
  // `path` names the file in the message about a call that failed.
  SystemFile(std::FILE* stream, std::string path, bool readable = false)
      : stream_(stream), reads_stream_(readable), path_(std::move(path)) {}
  SystemFile(int fd, bool owned, std::string path) : fd_(fd), owned_(owned), path_(std::move(path)) {
    stat_of_fd status {};
    may_wait_ = stat_fd(fd_, &status) != 0 || (status.st_mode & S_IFMT) != S_IFREG;
  }
  ~SystemFile() override { close(); }

  // A file opened for reading has only its descriptor, one opened for writing only its stream: a
  // call that the file's mode has no use for fails instead of reaching a null stream. An
  // interrupt ends the reading: no bytes, as at the end, before a read that could wait for ever
  // (a pipe, a terminal) and after one that it cut short.
  long long read(char* data, std::size_t size) override {
    int fd = reads_stream_ ? file_descriptor(stream_) : fd_;
    if (fd < 0) return -1;
    if (interrupted() || (may_wait_ && !wait_readable(fd))) return 0;
    unsigned room = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    auto got = read_fd(fd, data, room);
    while (got < 0 && errno == EINTR && !interrupted()) got = read_fd(fd, data, room);
    if (got < 0 && errno == EINTR) return 0;
    if (got < 0) note_file_failure(path_, errno);
    return static_cast<long long>(got);
  }
  bool write(const char* data, std::size_t size) override {
    if (stream_ && std::fwrite(data, 1, size, stream_) == size) return true;
    note_file_failure(path_, errno);
    return false;
  }
#ifndef _WIN32
  // One call that leaves the stream's position alone; the stream has no buffer to disagree with.
  bool write_at(std::int64_t offset, const char* data, std::size_t size) override {
    if (!stream_) return false;
    int fd = file_descriptor(stream_);
    while (size > 0) {
      auto put = ::pwrite(fd, data, size, static_cast<off_t>(offset));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        note_file_failure(path_, put < 0 ? errno : ENOSPC);
        return false;
      }
      data += put;
      size -= static_cast<std::size_t>(put);
      offset += put;
    }
    return true;
  }
#endif
  bool seek(std::int64_t offset, bool from_end) override {
    if (fd_ >= 0) return seek_fd(fd_, offset, from_end ? SEEK_END : SEEK_SET) >= 0;
    return stream_ && seek_file(stream_, offset, from_end ? SEEK_END : SEEK_SET) == 0;
  }
  std::int64_t tell() override {
    if (fd_ >= 0) return static_cast<std::int64_t>(seek_fd(fd_, 0, SEEK_CUR));
    return stream_ ? static_cast<std::int64_t>(tell_file(stream_)) : -1;
  }
  bool rereadable() const override {
    stat_of_fd status {};
    int fd = reads_stream_ ? file_descriptor(stream_) : fd_;
    return fd >= 0 && stat_fd(fd, &status) == 0 && (status.st_mode & S_IFMT) == S_IFREG;
  }
  FileIdentity identity() const override { return identity_of_descriptor(stream_ ? file_descriptor(stream_) : fd_); }
  bool sync() override {
    if (native::sync_descriptor(stream_ ? file_descriptor(stream_) : fd_)) return true;
    note_file_failure(path_, errno);
    return false;
  }
  bool reserve(std::int64_t offset, std::int64_t length) override {
    return stream_ && native::reserve_space(file_descriptor(stream_), offset, length);
  }
  void give_back_reserved() override {
    if (stream_) native::give_back_reserved_space(file_descriptor(stream_));
  }
  bool close() override {
    bool closed = true;
    if (stream_) closed = std::fclose(stream_) == 0;
    if (!closed) note_file_failure(path_, errno);
    if (fd_ >= 0 && owned_) close_fd(fd_);
    stream_ = nullptr;
    fd_ = -1;
    return closed;
  }

 private:
  std::FILE* stream_ = nullptr;
  bool reads_stream_ = false;
  int fd_ = -1;
  bool owned_ = false;
  bool may_wait_ = false;  // a read can wait for bytes that may never come
  std::string path_;
};

class SystemFileSystem final : public FileSystem {
 public:
  // Notes the failure of a call on `path`; null, for the caller to return.
  static std::unique_ptr<File> failed(const std::string& path, int error) {
    note_file_failure(path, error);
    return nullptr;
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    // fopen of a folder for update succeeds on some systems; a folder is never a table.
    if (!names_a_file(path)) return failed(path, EINVAL);
    if (kind(path) == FileKind::Directory) return failed(path, EISDIR);
    if (mode == OpenMode::Read) {
      int fd = native::open_for_reading(path);
      if (fd < 0) return failed(path, errno);
      return std::make_unique<SystemFile>(fd, true, path);
    }
    // CreateNew and CreateHeld: the system makes the file or refuses at once, so that a name taken
    // meanwhile, or a link left where the file is to be, is never written through.
    int fd = native::open_for_writing(path, mode);
    bool held = mode == OpenMode::CreateHeld;
    // A name taken is what CreateNew is there to find out: no failure to tell of.
    if (fd < 0 && (mode == OpenMode::CreateNew || held) && errno == EEXIST) return nullptr;
    if (fd < 0) return failed(path, errno == EWOULDBLOCK ? kHeldByAnotherRun : errno);
    std::FILE* stream = stream_of_descriptor(fd, mode == OpenMode::Update ? "r+b" : held ? "w+b" : "wb");
    if (!stream) {
      int error = errno;
      close_fd(fd);
      return failed(path, error);
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);  // BinaryFile's buffer does the buffering
    return std::make_unique<SystemFile>(stream, path, held);
  }

  FileKind kind(const std::string& path) override {
    if (!names_a_file(path)) return FileKind::Missing;
    std::error_code error;
    fs::file_status status = fs::status(fs::path(path), error);
    if (status.type() == fs::file_type::not_found) return FileKind::Missing;
    if (error || !fs::exists(status)) return FileKind::Unknown;
    if (fs::is_regular_file(status)) return FileKind::Regular;
    if (fs::is_directory(status)) return FileKind::Directory;
    return FileKind::Other;
  }

  bool in_use(const std::string& path) override {
    return kind(path) == FileKind::Regular && native::held_by_a_writer(path);
  }

  FileIdentity identity(const std::string& path) override {
    return names_a_file(path) ? native::identity_of(path) : FileIdentity{};
  }

  std::optional<std::uint64_t> size(const std::string& path) override {
    if (kind(path) != FileKind::Regular) return std::nullopt;
    std::error_code error;
    std::uintmax_t bytes = fs::file_size(fs::path(path), error);
    if (error) return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
  }

  bool remove(const std::string& path) override {
    // std::remove takes an empty folder too.
    return kind(path) == FileKind::Regular && std::remove(path.c_str()) == 0;
  }

  bool rename(const std::string& from, const std::string& to) override {
    FileKind replaced = kind(to);
    if (!names_a_file(from) || !names_a_file(to))
      note_file_failure(from, EINVAL);
    else if (replaced == FileKind::Directory)
      note_file_failure(to, EISDIR);
    else if (replaced != FileKind::Missing && replaced != FileKind::Regular)
      note_file_failure(to, EEXIST);
    else if (native::rename_replacing(from, to))
      return true;
    else
      note_file_failure(from, errno);
    return false;
  }

  bool resize(const std::string& path, std::uint64_t size) override {
    if (kind(path) != FileKind::Regular) return false;
    std::error_code error;
    fs::resize_file(fs::path(path), static_cast<std::uintmax_t>(size), error);
    if (error) note_file_failure(path, error.value());
    return !error;
  }

  std::string find_ignoring_case(const std::string& path) override {
    std::size_t slash = path.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || !names_a_file(path)) return {};
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : fs::path(folder), error);
    if (error) return {};
    // The first match in name order, so that the choice does not depend on the folder's order.
    std::string found;
    for (const auto& entry : entries) {
      std::string candidate = entry.path().filename().string();
      if (same_ignoring_case(candidate, name) && (found.empty() || candidate < found)) found = candidate;
    }
    return found.empty() ? std::string() : folder + found;
  }

  bool sync_folder(const std::string& path) override {
    if (names_a_file(path) && native::sync_folder(path)) return true;
    note_file_failure(path, errno);
    return false;
  }
};

}  // namespace

std::unique_ptr<File> borrow_descriptor(int fd) {
  return std::make_unique<SystemFile>(fd, false, fd == 0 ? "standard input" : "descriptor " + std::to_string(fd));
}

namespace {
std::mutex failure_lock;  // readers on worker threads fail too
FileFailure last_failure;
}  // namespace

void note_file_failure(const std::string& path, int error) {
  note_file_failure(path, error == kHeldByAnotherRun ? std::string(kHeldByAnotherRunReason)
                                                     : std::generic_category().message(error));
}

void note_file_failure(const std::string& path, std::string reason) {
  std::lock_guard<std::mutex> hold(failure_lock);
  last_failure = {path, std::move(reason)};
}

FileFailure take_file_failure() {
  std::lock_guard<std::mutex> hold(failure_lock);
  return std::exchange(last_failure, FileFailure{});
}

FileSystem& system_files() {
  static SystemFileSystem files;
  return files;
}

BinaryFile::~BinaryFile() {
  if (file_) file_->close();
}

bool BinaryFile::open(const std::string& path, OpenMode mode, FileSystem& files) {
  if (file_) close();
  file_ = files.open(path, mode);
  if (!file_) return false;
  failed_ = false;
  placed_at_ = -1;
  if (!buffer_ || capacity_ != kDefaultOutputBuffer) {
    buffer_.reset(new (std::nothrow) char[kDefaultOutputBuffer]);
    capacity_ = buffer_ ? kDefaultOutputBuffer : 0;
  }
  at(0);
  return true;
}

FileIdentity BinaryFile::identity() const { return file_ ? file_->identity() : FileIdentity{}; }

bool BinaryFile::set_buffer(std::size_t size) {
  std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
  if (!block) return false;
  drain();
  buffer_ = std::move(block);
  capacity_ = size;
  at(position_);
  return true;
}

void BinaryFile::put_out(const char* data, std::size_t size) {
  if (!file_) return;
  // The buffer's start is where the write goes; once the system sets no space aside, no more is asked.
  if (reserve_ahead_ > 0 && position_ + static_cast<std::int64_t>(size) > reserved_to_) {
    reserved_to_ = position_ + static_cast<std::int64_t>(reserve_ahead_);
    if (!file_->reserve(position_, static_cast<std::int64_t>(reserve_ahead_))) reserve_ahead_ = 0, reserved_to_ = 0;
  }
  if (placed_at_ < 0) {
    if (!file_->write(data, size)) failed_ = true;
    return;
  }
  if (!file_->write_at(placed_at_, data, size)) failed_ = true;
  placed_at_ += static_cast<std::int64_t>(size);
}

void BinaryFile::drain() {
  if (used_ == 0) return;
  put_out(buffer_.get(), used_);
  advance(used_);
}

void BinaryFile::place_writes() {
  if (!file_ || placed_at_ >= 0) return;
  // A file that cannot tell where it stands (a pipe) keeps writing where it is; its moves fail
  // as they would have.
  std::int64_t here = file_->tell();
  if (here >= 0) placed_at_ = here;
}

void BinaryFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    if (used_ == limit_) drain();
    std::size_t chunk = std::min(size, limit_ - used_);
    std::memcpy(buffer_.get() + used_, data, chunk);
    used_ += chunk;
    data += chunk;
    size -= chunk;
  }
}

void BinaryFile::fill(char c, std::size_t count) {
  while (count > 0) {
    if (used_ == limit_) drain();
    std::size_t chunk = std::min(count, limit_ - used_);
    std::memset(buffer_.get() + used_, c, chunk);
    used_ += chunk;
    count -= chunk;
  }
}

void BinaryFile::seek(std::int64_t offset) {
  drain();
  if (placed_at_ < 0) {
    if (file_ && !file_->seek(offset, false)) failed_ = true;
  } else if (offset >= 0) {
    placed_at_ = offset;
  } else {
    failed_ = true;  // before the start, which the system refuses
  }
  at(offset);
}

std::int64_t BinaryFile::tell() {
  if (!file_) return 0;
  return (placed_at_ >= 0 ? placed_at_ : file_->tell()) + static_cast<std::int64_t>(used_);
}

bool BinaryFile::close() {
  if (!file_) return !failed_;
  drain();
  if (reserved_to_ > 0) file_->give_back_reserved();
  if (!file_->close()) failed_ = true;
  file_.reset();
  placed_at_ = -1;
  reserve_ahead_ = 0;
  reserved_to_ = 0;
  return !failed_;
}

bool BinaryFile::sync() {
  drain();
  if (file_ && !failed_ && !file_->sync()) failed_ = true;
  return !failed_;
}

std::unique_ptr<File> BinaryFile::release() {
  if (!file_) return nullptr;
  drain();
  if (failed_) {
    close();
    return nullptr;
  }
  placed_at_ = -1;
  return std::move(file_);
}

TextInput::~TextInput() { close(); }

bool TextInput::open(const std::string& path, FileSystem& files) {
  std::unique_ptr<File> file = files.open(path, OpenMode::Read);
  if (!file) {
    close();
    return false;
  }
  attach(std::move(file));
  return true;
}

void TextInput::attach(int fd) { attach(borrow_descriptor(fd)); }

void TextInput::attach(std::unique_ptr<File> file) {
  close();
  file_ = std::move(file);
  at_end_ = false;
  failed_ = false;
  interrupted_ = false;
  begin_ = end_ = 0;
  within_line_ = false;
  line_length_ = 0;
  dropped_ = 0;
}

std::int64_t TextInput::reread_position() {
  if (!file_ || at_end_ || failed_ || !file_->rereadable()) return -1;
  std::int64_t read = file_->tell();
  std::int64_t buffered = static_cast<std::int64_t>(end_ - begin_);
  return read < buffered ? -1 : read - buffered;
}

bool TextInput::reread_from(std::int64_t position) {
  if (!file_ || position < 0 || !file_->seek(position, false)) return false;
  at_end_ = false;
  failed_ = false;
  begin_ = end_ = 0;
  within_line_ = false;
  line_length_ = 0;
  dropped_ = 0;
  return true;
}

void TextInput::close() {
  if (file_) file_->close();
  file_.reset();
  at_end_ = true;
  begin_ = end_ = 0;
}

bool TextInput::refill() {
  if (at_end_ || !file_) {
    at_end_ = true;
    return false;
  }
  if (!buffer_) {
    buffer_.reset(new char[kInputBlock + kReadSpare]());  // zeroed: the spare is read, never used
    capacity_ = kInputBlock;
  }
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {  // one line fills the whole buffer: only limits beyond its size get here
    std::unique_ptr<char[]> larger(new char[capacity_ * 2 + kReadSpare]());
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }
  std::optional<std::size_t> got = read_more(buffer_.get() + end_, capacity_ - end_);
  if (!got) {
    if (interrupted_) end_ = begin_ + unfinished_line_start(buffer_.get() + begin_, end_ - begin_);
    return false;
  }
  end_ += *got;
  return true;
}

std::optional<std::size_t> TextInput::read_more(char* to, std::size_t room) {
  long long got = file_->read(to, room);
  if (got <= 0) {  // the end, or a read error, which the caller must not take for the end
    if (platform::interrupted())  // the signal's, not this input's
      interrupted_ = true;
    else if (got < 0)
      failed_ = true;
    at_end_ = true;
    end_cut(false);  // a line cut where the input ends
    return std::nullopt;
  }
  auto size = static_cast<std::size_t>(got);
  if (auto* eof = static_cast<char*>(std::memchr(to, 0x1A, size))) {
    size = static_cast<std::size_t>(eof - to);
    at_end_ = true;
  }
  if (cut_chars_ > 0) size = cut_long_lines(to, size);
  return size;
}

std::size_t TextInput::unfinished_line_start(const char* start, std::size_t size) {
  while (size > 0 && start[size - 1] != '\n') --size;
  return size;
}

void TextInput::cut_lines_beyond(std::size_t chars) {
  cut_chars_ = chars;
  line_length_ = 0;
  dropped_ = 0;
  if (chars == 0 || !buffer_ || end_ == begin_) return;
  end_ = begin_ + cut_long_lines(buffer_.get() + begin_, end_ - begin_);
  if (at_end_) end_cut(false);
}

void TextInput::end_cut(bool at_line_feed) {
  if (dropped_ > 0 && !(at_line_feed && dropped_ == 1 && dropped_cr_)) ++lines_cut_;
  dropped_ = 0;
  line_length_ = 0;
}

std::size_t TextInput::cut_long_lines(char* data, std::size_t size) {
  // Most reads hold no line near the limit: only the line that the read begins in and the one it
  // ends in are looked at when the lines between them are shorter than the limit anyway.
  if (dropped_ == 0 && size > 0) {
    const auto* first = static_cast<const char*>(std::memchr(data, '\n', size));
    if (!first && line_length_ + size <= cut_chars_) {
      line_length_ += size;
      return size;
    }
    if (first) {
      auto before = static_cast<std::size_t>(first - data);
      std::size_t last = size;  // just after the last line feed
      while (data[last - 1] != '\n') --last;
      if (line_length_ + before <= cut_chars_ && last - before <= cut_chars_ + 1 && size - last <= cut_chars_) {
        line_length_ = size - last;
        return size;
      }
    }
  }
  std::size_t kept = 0;
  std::size_t at = 0;
  auto keep = [&](std::size_t count) {
    if (kept != at) std::memmove(data + kept, data + at, count);
    kept += count;
    at += count;
  };
  while (at < size) {
    if (dropped_ > 0) {
      const auto* line_feed = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
      std::size_t skipped = line_feed ? static_cast<std::size_t>(line_feed - (data + at)) : size - at;
      dropped_ += skipped;
      at += skipped;
      if (!line_feed) break;
      end_cut(true);
      keep(1);
      continue;
    }
    std::size_t room = cut_chars_ - line_length_;  // what the line may still take before its line feed
    std::size_t window = std::min(size - at, room + 1);
    const auto* line_feed = static_cast<const char*>(std::memchr(data + at, '\n', window));
    if (line_feed) {
      keep(static_cast<std::size_t>(line_feed - (data + at)) + 1);
      line_length_ = 0;
    } else if (size - at <= room) {
      line_length_ += size - at;
      keep(size - at);
    } else {
      keep(room);
      line_length_ = cut_chars_;
      dropped_cr_ = data[at] == '\r';
      dropped_ = 1;
      ++at;
    }
  }
  if (at_end_ && dropped_ > 0) end_cut(false);
  return kept;
}

LineExtent line_extent(const char* at, std::size_t available, std::size_t max_chars, BytesEnd end,
                       bool between_utf8_characters) {
  auto piece = [&] {
    std::size_t size = between_utf8_characters ? utf8_piece(at, max_chars) : max_chars;
    return LineExtent{size, size, false, false};
  };
  // A line feed can stand one byte beyond the limit when a carriage return precedes it.
  std::size_t window = max_chars >= available ? available : max_chars + 1;
  const char* newline = window ? static_cast<const char*>(std::memchr(at, '\n', window)) : nullptr;
  if (newline) {
    std::size_t length = static_cast<std::size_t>(newline - at);
    std::size_t chars = (length > 0 && at[length - 1] == '\r') ? length - 1 : length;
    if (chars < max_chars) return {chars, length + 1, true, true};
    return piece();
  }
  if (available > max_chars) return piece();
  switch (end) {
    case BytesEnd::MoreToRead: return {};
    case BytesEnd::PieceEnds: return {available, available, false, false};
    case BytesEnd::InputEnds: break;
  }
  return {available, available, false, available > 0};
}

bool TextInput::read_line(Line& line, std::size_t max_chars) {
  for (;;) {
    std::size_t available = end_ - begin_;
    if (available == 0 && at_end_) return false;
    const char* start = buffer_ ? buffer_.get() + begin_ : nullptr;
    LineExtent extent = line_extent(start, available, max_chars, at_end_ ? BytesEnd::InputEnds : BytesEnd::MoreToRead,
                                    pieces_between_characters_);
    if (extent.taken > 0) {
      line = {start, extent.chars, extent.has_newline};
      begin_ += extent.taken;
      if (extent.whole)
        ++lines_read_;
      else
        note_split();
      return true;
    }
    refill();  // at the end, or after a read error, at_end_ is set and the rest is the last line
  }
}

bool TextInput::skip_utf8_mark() {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  while (end_ - begin_ < kMark.size() && refill()) {
  }
  if (end_ - begin_ < kMark.size() || std::string_view(buffer_.get() + begin_, kMark.size()) != kMark) return false;
  begin_ += kMark.size();
  return true;
}

std::size_t TextInput::lines_end(const char* start, std::size_t size, std::size_t max_chars, bool& pieces) const {
  std::size_t available = size;
  size = unfinished_line_start(start, size);
  // After the last line feed, the pieces that read_line takes while more than max_chars
  // remain: the rest is left for the next read to complete.
  std::size_t rest = available - size;
  pieces = rest > max_chars;
  while (available - size > max_chars)
    size += line_extent(start + size, available - size, max_chars, BytesEnd::MoreToRead, pieces_between_characters_).taken;
  return size;
}

bool TextInput::take_lines(LineBytes& lines, std::size_t max_chars) {
  for (;;) {
    std::size_t available = end_ - begin_;
    if (available == 0 && at_end_) return false;
    const char* start = buffer_ ? buffer_.get() + begin_ : nullptr;
    if (at_end_) {
      lines = {start, available, BytesEnd::InputEnds, within_line_};
      begin_ = end_;
      within_line_ = false;
      return true;
    }
    bool pieces = false;
    std::size_t size = lines_end(start, available, max_chars, pieces);
    if (size > 0) {
      lines = {start, size, BytesEnd::PieceEnds, within_line_};
      begin_ += size;
      within_line_ = pieces;
      return true;
    }
    refill();
  }
}

bool TextInput::take_lines_into(char* block, std::size_t capacity, std::size_t max_chars, LineBytes& lines) {
  // The reads are those that take_lines makes, of the sizes it asks for, but into the block: the
  // bytes the stream holds after the lines it would have handed out stand at the block's end,
  // where its buffer would hold them, until the next read no longer fits.
  std::size_t buffer_capacity = buffer_ ? capacity_ : kInputBlock;
  std::size_t held = end_ - begin_;
  if (held > capacity) {  // the start of a line that a larger block took in before: no room here
    lines = {block, 0, BytesEnd::PieceEnds, within_line_};
    return true;
  }
  if (held > 0) std::memcpy(block, buffer_.get() + begin_, held);
  begin_ = end_ = 0;
  std::size_t size = held;
  bool starts_within_line = within_line_;
  for (;;) {
    if (at_end_ || !file_) {
      at_end_ = true;
      if (interrupted_) size -= held;
      held = 0;
      within_line_ = false;
      break;
    }
    bool pieces = false;
    std::size_t taken = lines_end(block + size - held, held, max_chars, pieces);
    if (taken > 0) {
      held -= taken;
      within_line_ = pieces;
    }
    if (held == buffer_capacity) buffer_capacity *= 2;  // as refill grows a buffer that one line fills
    std::size_t wanted = buffer_capacity - held;
    if (size + wanted > capacity) break;
    std::optional<std::size_t> got = read_more(block + size, wanted);
    if (!got) continue;
    size += *got;
    held += *got;
  }
  std::memset(block + size, 0, kReadSpare);  // read by wide loads, never used
  if (size == 0) return false;
  std::size_t kept = held;
  lines = {block, size - kept, at_end_ ? BytesEnd::InputEnds : BytesEnd::PieceEnds, starts_within_line};
  if (kept > 0) {
    if (!buffer_ || capacity_ < buffer_capacity) {
      buffer_.reset(new char[buffer_capacity + kReadSpare]());
      capacity_ = buffer_capacity;
    }
    std::memcpy(buffer_.get(), block + size - kept, kept);
    end_ = kept;
  }
  return true;
}

}  // namespace platform
