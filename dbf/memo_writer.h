// MemoWriter, the writer of a table's memo text in the dBase III memo file (.DBT): a header block
// whose first four bytes name the next free block, then each text from the start of a 512-byte
// block, ended by two 0x1A bytes and padded with zeros to the block's end. The table's record
// holds the number of the text's first block. It prints nothing and throws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/layout.h"
#include "dbf/status.h"
#include "platform/files.h"

namespace dbf {

class MemoWriter {
 public:
  // The longest text a memo holds: with its two end marks, 128 blocks (64 KB).
  static constexpr std::size_t kMaxText = 128 * kMemoBlockSize - 2;

  MemoWriter() = default;
  MemoWriter(const MemoWriter&) = delete;
  MemoWriter& operator=(const MemoWriter&) = delete;

  // A new memo file, its header block written: block 1 is the next free one. A file whose write
  // fails is removed.
  Status create(const std::string& path, platform::FileSystem& files = platform::system_files());
  // The memo file of a table being added to: new text goes from `next_block` on (as
  // read_next_memo_block read it).
  Status extend(const std::string& path, std::uint32_t next_block,
                platform::FileSystem& files = platform::system_files());

  // The text (at most kMaxText bytes: the caller cuts it) into the file's buffer; the number of
  // its first block. 0 after a write that failed, and for every text after it: failed() tells.
  std::uint32_t add(std::string_view text);
  // What the buffer holds written out: before the table writes records that point into it, so
  // that a record on disk never points to text that is not.
  Status drain();
  // The header's next free block brought up to date, the text drained first: before a checkpoint
  // of the table.
  Status checkpoint();
  // What was written, on the disk itself (platform::File::sync). Nothing when none is open.
  Status sync();
  // The header brought up to date (on the disk itself with `sync`) and the file closed. Nothing
  // when none is open.
  Status close(bool sync = false);
  // Closed without bringing the header up to date (the text buffered is written). Never fails.
  void close_as_it_stands();

  bool is_open() const { return file_.is_open(); }
  bool failed() const { return failed_; }
  std::uint32_t next_block() const { return next_block_; }

 private:
  platform::BinaryFile file_;  // 64 KB of text a write, when the memory is there
  std::uint32_t next_block_ = 1;
  bool failed_ = false;
};

}  // namespace dbf
