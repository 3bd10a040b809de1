// Files as both programs use them: an output file written without translation through a buffer
// of our own, and an input stream read in large blocks with the text rules applied here, so that
// CR LF and 0x1A are treated the same on every system. Every byte passes through File, opened by
// a FileSystem: the system's own, or a test's that fails where the test wants it to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/open_mode.h"
#include "platform/platform.h"

namespace platform {

// One open file: unbuffered reads and writes at a position.
class File {
 public:
  virtual ~File() = default;
  // The number of bytes read, 0 at the end of the file, -1 for a read error.
  virtual long long read(char* data, std::size_t size) = 0;
  // False when not every byte was written.
  virtual bool write(const char* data, std::size_t size) = 0;
  // `size` bytes at `offset` from the start of the file; where the file's own position is left
  // is not defined. False when not every byte was written.
  virtual bool write_at(std::int64_t offset, const char* data, std::size_t size) {
    return seek(offset, false) && write(data, size);
  }
  // From the start of the file, or (from_end) from its end; false when the move failed.
  virtual bool seek(std::int64_t offset, bool from_end) = 0;
  virtual std::int64_t tell() = 0;
  // False when the close failed; the file is closed either way.
  virtual bool close() = 0;
  // Which file this is; unknown once closed.
  virtual FileIdentity identity() const = 0;
  // A regular file, open for reading, that seek and tell move in: it can be read again.
  virtual bool rereadable() const { return false; }
  // Waits until the bytes written are on the disk itself, not only in the system's cache, so
  // that a power failure keeps them; false when that failed. A stand-in with no cache between it
  // and its bytes has nothing to wait for.
  virtual bool sync() { return true; }
  // Disk space for `length` bytes from `offset` set aside for the writes to come, the file's
  // size kept, and what is left of it beyond the file's end given back; a hint that changes no
  // byte of the file, false (and nothing done) where the file or the system sets none aside.
  virtual bool reserve(std::int64_t /*offset*/, std::int64_t /*length*/) { return false; }
  virtual void give_back_reserved() {}
};

// What a name stands for, links followed.
enum class FileKind {
  Missing,    // nothing of that name
  Unknown,    // it cannot be looked at (a folder on the way that may not be searched)
  Regular,    // a file that can be read again from its start
  Directory,  // a folder
  Other,      // a device, a pipe, a socket
};

// Where files are opened, looked at, renamed and removed: the system, or a test's stand-in.
// Every call returns its outcome; none is left to be lost.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Null when the file cannot be opened; a folder never opens. A file opened for writing is held
  // for this process until it is closed: another process that opens it for writing meanwhile
  // gets null, and its Create empties nothing.
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;
  // Whether another process holds the file open for writing, as open does.
  virtual bool in_use(const std::string& path) = 0;
  virtual FileKind kind(const std::string& path) = 0;
  // Which file the name stands for; unknown for a name that names no file.
  virtual FileIdentity identity(const std::string& path) = 0;
  // The size in bytes of a regular file; nullopt for anything else.
  virtual std::optional<std::uint64_t> size(const std::string& path) = 0;
  // Removes a regular file (a link to one: the link). Anything else is not removed, and is
  // false, as is a name that names nothing.
  virtual bool remove(const std::string& path) = 0;
  // `from` takes the name `to`, replacing a regular file of that name. False when it did not.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Cuts a regular file to `size` bytes (or lengthens it with zeros). False when it did not.
  virtual bool resize(const std::string& path, std::uint64_t size) = 0;
  // The name of the file in path's folder whose name equals path's last component without
  // regard to case, the first in name order; empty when there is none.
  virtual std::string find_ignoring_case(const std::string& path) = 0;
  // The entries of the folder that holds `path` (the names made, renamed and removed in it) on the
  // disk itself, as File::sync does for a file's bytes; false when that failed.
  virtual bool sync_folder(const std::string& path) = 0;
};

FileSystem& system_files();

// The last call on a file in this process that failed, for the message that names the file and
// says why: the name, and the system's reason ("No such file or directory") or the program's own
// for a file it refuses ("is the table itself"). The system's files note their failures, a stand-in
// or a program its own.
struct FileFailure {
  std::string path;  // empty: none noted
  std::string reason;
};
// The errno value of a reason, or kHeldByAnotherRun.
void note_file_failure(const std::string& path, int error);
void note_file_failure(const std::string& path, std::string reason);
// The failure last noted, which is then forgotten; an empty path when there was none.
FileFailure take_file_failure();
// A file that another run holds open for writing, and the reason given for it.
inline constexpr int kHeldByAnotherRun = -1;
inline constexpr const char* kHeldByAnotherRunReason = "locked by a run that writes it";

// A descriptor that someone else owns (standard input), read as a File; closing it leaves the
// descriptor open.
std::unique_ptr<File> borrow_descriptor(int fd);

// A file opened for writing ("wb") or for reading and writing ("r+b"), with bytes passed through
// unchanged. Writes collect in the buffer, which goes to the file whenever the file's position
// reaches a multiple of the buffer's size, so that the system gets whole blocks at block
// boundaries (the first after a move may be shorter). A failed write (a full disk, a file size
// limit) sets failed() and is never silently lost.
class BinaryFile {
 public:
  BinaryFile() = default;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;
  ~BinaryFile();

  // mode is Create, CreateNew, Update or CreateHeld. False when the file cannot be opened.
  bool open(const std::string& path, OpenMode mode, FileSystem& files = system_files());
  bool is_open() const { return file_ != nullptr; }

  // Replaces the buffer by one of `size` bytes; false when that memory cannot be had (the old
  // buffer then stays).
  bool set_buffer(std::size_t size);
  std::size_t buffer_size() const { return capacity_; }

  void put(char c) {
    if (used_ == limit_) drain();
    buffer_[used_++] = c;
  }
  void write(const char* data, std::size_t size);
  void fill(char c, std::size_t count);

  // The bytes the buffer takes before it is written out, and room for them: the caller writes
  // up to room_left() bytes at room() and then calls commit with the number written.
  std::size_t room_left() const { return limit_ - used_; }
  bool is_empty() const { return used_ == 0; }
  char* room() { return buffer_.get() + used_; }
  void commit(std::size_t size) { used_ += size; }
  // With the buffer empty: `size` bytes (at most room_left()) written to the file at once, as
  // filling the buffer with them and writing it out would write them, without the copy.
  void write_through(const char* data, std::size_t size) {
    put_out(data, size);
    advance(size);
  }
  // What the buffer holds written out, as the next byte after a full buffer does.
  void drain();
  // What the buffer holds dropped, never written: bytes that must not reach the file once a
  // write that they depend on (another file's) has failed.
  void drop_buffered() { used_ = 0; }

  // From here until the file is closed, the disk space for the next `bytes` bytes is set aside
  // whenever a write reaches beyond what was set aside before, and close gives back what is
  // left: the file system then allocates the file in large pieces, and the writes cost less.
  // The file's bytes and size are the same as without. For a file that grows by many writes.
  void reserve_ahead(std::size_t bytes) { reserve_ahead_ = bytes; }

  // From here until the file is closed every write names its place in the file, so that a move
  // costs the system nothing: going back to patch a few bytes and on again is one write, not
  // three calls. For a file that is patched often while it grows.
  void place_writes();

  void seek(std::int64_t offset);
  std::int64_t tell();
  // Closes the file; false when the last bytes could not be written or the close failed.
  bool close();
  // Hands the open file over with every byte written out, its position where the last write
  // ended: for a file that is read back (CreateHeld). Null when a write failed (the file is then
  // closed) or none is open.
  std::unique_ptr<File> release();
  // Every byte written out and, as File::sync, on the disk itself; false (and failed()) when not.
  bool sync();

  bool failed() const { return failed_; }

  // The open file's identity; unknown when none is open.
  FileIdentity identity() const;

 private:
  void put_out(const char* data, std::size_t size);
  // The file's position moved on by `size` bytes from the buffer's start, or set: the buffer
  // now ends at the next block boundary.
  void advance(std::size_t size) { at(position_ + static_cast<std::int64_t>(size)); }
  void at(std::int64_t position) {
    position_ = position;
    used_ = 0;
    std::size_t into_block = capacity_ > 0 && position > 0 ? static_cast<std::size_t>(position) % capacity_ : 0;
    limit_ = capacity_ - into_block;
  }

  std::unique_ptr<File> file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::size_t limit_ = 0;       // where the buffer is full: the next block boundary
  std::int64_t position_ = 0;   // the file's position at the buffer's start
  bool failed_ = false;
  std::int64_t placed_at_ = -1;  // where the buffer goes once writes name their place; -1: where the file stands
  std::size_t reserve_ahead_ = 0;  // 0: no space set aside
  std::int64_t reserved_to_ = 0;   // the end of the space set aside
};

// One line as read: its characters, and whether a line feed ended it (the line feed is not part
// of `data`). The bytes live in the stream's buffer until the next read.
struct Line {
  const char* data = nullptr;
  std::size_t size = 0;
  bool has_newline = false;
};

// What follows the bytes that a line is looked for in.
enum class BytesEnd {
  MoreToRead,  // the input goes on beyond them
  PieceEnds,   // the input goes on, and the bytes end where a piece of an over-long line ends
  InputEnds,   // nothing: they end the input
};

// Where the line at the start of some bytes ends, by the rules of TextInput: `chars` are its
// characters (without the line feed and a carriage return directly before it), `taken` the
// bytes it uses up, `whole` false for a piece of a line longer than max_chars (counting its
// line feed). taken is 0 when the bytes do not show yet where the line ends.
struct LineExtent {
  std::size_t chars = 0;
  std::size_t taken = 0;
  bool has_newline = false;
  bool whole = false;
};
// The one rule that cuts a line into pieces: at max_chars, or, `between_utf8_characters`, before
// a UTF-8 character that the cut would split (utf8_piece), so that it comes whole in the next piece.
LineExtent line_extent(const char* at, std::size_t available, std::size_t max_chars, BytesEnd end,
                       bool between_utf8_characters = false);

// Lines as read, handed out together: bytes that TextInput::read_line would hand out line by
// line, and what follows them. The bytes can be read kReadSpare bytes beyond their end.
struct LineBytes {
  const char* data = nullptr;
  std::size_t size = 0;
  BytesEnd end = BytesEnd::PieceEnds;
  bool within_line = false;  // they begin inside a line whose first pieces came before them
};

// An input stream read as text: a carriage return directly before a line feed is dropped and a
// 0x1A byte ends the input. Other bytes, NUL included, are characters like any other.
class TextInput {
 public:
  TextInput() = default;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput();

  // False when the file cannot be opened for reading.
  bool open(const std::string& path, FileSystem& files = system_files());
  void attach(int fd);                      // reads a descriptor that someone else owns (standard input)
  void attach(std::unique_ptr<File> file);  // reads a file of its own
  bool is_open() const { return file_ != nullptr; }

  // The next line, cut into pieces of at most max_chars characters counting its line feed: a
  // longer line is returned piece by piece, and only its last piece has has_newline set.
  // False at the end of the input.
  bool read_line(Line& line, std::size_t max_chars);

  // For the start of an input: passes over a UTF-8 byte order mark that the bytes not yet
  // handed out begin with, reading as far as it takes to tell. True when there was one.
  bool skip_utf8_mark();

  // Every line buffered that read_line would hand out before it next reads from the file, at
  // once: up to the last line feed buffered, then the pieces of a longer line while more than
  // max_chars of it are buffered (everything left at the end of the input). They live in the
  // stream's buffer until the next read; lines_read and lines_split do not count them. False at
  // the end of the input.
  bool take_lines(LineBytes& lines, std::size_t max_chars);
  // The lines that take_lines hands out over several reads, at once and read straight into
  // `block`: the reads are the ones take_lines makes, while they fit in `capacity` bytes (at
  // least twice the stream's buffer, max_chars less than half of it), and what follows the lines
  // is kept for the next read. The block can be read kReadSpare bytes beyond `capacity`. False
  // at the end of the input. With a max_chars beyond the lines that cut_lines_beyond keeps, a
  // block too small for the next whole line comes back empty, before the input's end: the caller
  // calls again with a larger one.
  bool take_lines_into(char* block, std::size_t capacity, std::size_t max_chars, LineBytes& lines);
  // For UTF-8 text that is recoded: read_line and take_lines end each piece of a longer line
  // before a character that the cut would split, by line_extent's rule.
  void cut_pieces_between_utf8_characters(bool between) { pieces_between_characters_ = between; }
  // Bytes that the stream's buffer holds readable beyond the data, so that wide loads near the
  // end of a line stay in memory of its own.
  static constexpr std::size_t kReadSpare = 64;

  // From here on, the bytes of a line beyond its first `chars` (up to its line feed, which stays)
  // are dropped as they are read, those already buffered too, so that no line handed out is
  // longer: a reader that takes lines whole passes a max_chars beyond `chars`. 0 turns it off.
  // With cut_pieces_between_utf8_characters, a line is cut before a character that the cut would
  // split, by line_extent's rule. The lines cut count in lines_cut; a carriage return alone
  // dropped before the line feed, which a line drops anyway, is no cut.
  void cut_lines_beyond(std::size_t chars);
  std::uint64_t lines_cut() const { return lines_cut_; }

  // Whole lines read so far: pieces that ended with a line feed, and a last line without one.
  std::uint64_t lines_read() const { return lines_read_; }
  // Lines read so far that were longer than max_chars and so came in more than one piece.
  std::uint64_t lines_split() const { return lines_split_; }

  // A read failed (standard input that is a folder, an I/O error): the input ended there, and
  // what follows was never seen, so it is no end of the input.
  bool failed() const { return failed_; }
  // An interrupt (platform/signals.h) ended the reading: the input ended after the last whole
  // line read, and the bytes of a line not yet ended are dropped.
  bool interrupted() const { return interrupted_; }

  // Where the bytes not yet handed out start in the file, when it is a regular file that can be
  // read again from there; -1 for any other input (a pipe, a device, one that ended or failed).
  std::int64_t reread_position();
  // Reads on from a position that reread_position gave, as if nothing after it had been read;
  // false when the file cannot move there.
  bool reread_from(std::int64_t position);

  // The identity of the file read; unknown when none is open.
  FileIdentity identity() const { return file_ ? file_->identity() : FileIdentity{}; }

  // Ends reading: every later read finds the end at once. A file is closed; an attached stream
  // is left to its owner.
  void close();

 private:
  [[gnu::noinline]] bool refill();  // kept out of read_line, the loop every line goes through
  // Reads up to `room` bytes to `to`, after the `held` bytes before it that are read and not yet
  // handed out, and returns the number held then: those and the bytes of the read kept, none from
  // a 0x1A on, which ends the input; nullopt when the read brought nothing, at the end or after a
  // failed read (both marked).
  std::optional<std::size_t> read_more(char* to, std::size_t room, std::size_t held);
  // The read step's part of cut_lines_beyond: drops, in place, the bytes of each line beyond
  // cut_chars_ up to its line feed among the `size` bytes after the `held` ones at `held_bytes`,
  // and returns the number of bytes kept there, the held ones counted. Cut between UTF-8
  // characters, a line can also lose held bytes: the first ones of a character cut.
  std::size_t cut_long_lines(char* held_bytes, std::size_t held, std::size_t size);
  // The end of a line whose bytes were being dropped: at its line feed or at the input's end.
  void end_cut(bool at_line_feed);
  // Where lines taken from `size` bytes that the input goes on beyond end: after the last line
  // feed, and after the pieces of a longer line while more than max_chars of it remain.
  std::size_t lines_end(const char* start, std::size_t size, std::size_t max_chars, bool& pieces) const;
  // Where the bytes after the last line feed among `size` bytes start.
  static std::size_t unfinished_line_start(const char* start, std::size_t size);
  // A piece that ends short of its line feed: the line goes on in the next one.
  void note_split() {
    if (split_line_ != lines_read_) ++lines_split_;
    split_line_ = lines_read_;
  }

  std::unique_ptr<File> file_;
  bool at_end_ = false;  // nothing more will be read from the file
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // end of the bytes read
  std::uint64_t lines_read_ = 0;
  std::uint64_t lines_split_ = 0;
  bool within_line_ = false;  // take_lines ended with pieces of a line that goes on
  std::size_t cut_chars_ = 0;    // cut_lines_beyond's limit; 0: none
  std::size_t line_length_ = 0;  // the bytes read of the line that the last read ended in
  std::size_t dropped_ = 0;      // of that line's bytes beyond the limit, while it goes on
  bool dropped_cr_ = false;      // the first of them is a carriage return
  std::uint64_t lines_cut_ = 0;
  bool pieces_between_characters_ = false;
  std::uint64_t split_line_ = static_cast<std::uint64_t>(-1);  // lines_read_ when the last one was split
  bool failed_ = false;
  bool interrupted_ = false;
};

}  // namespace platform
