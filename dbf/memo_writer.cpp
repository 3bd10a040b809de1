/*
 * Appends memo texts in whole blocks and counts them in next_block_, so a text's number is known
 * while its bytes are still buffered. create or extend opens the file and sets the count, add
 * moves it on, and checkpoint or close writes it to the header. A failure met by add, drain,
 * checkpoint or sync sets failed_, which lasts until a file is next opened.
 */
#include "dbf/memo_writer.h"

namespace dbf {

namespace {

constexpr std::size_t kBuffer = 64 * 1024;

}  // namespace

Status MemoWriter::create(const std::string& path, platform::FileSystem& files) {
  close_as_it_stands();
  if (!file_.open(path, platform::OpenMode::Create, files)) return Status::CantCreate;
  file_.set_buffer(kBuffer);
  next_block_ = 1;
  failed_ = false;
  // Readers take the first four bytes as the next free block; block 0 is this header.
  unsigned char next[4];
  put_u32(next, next_block_);
  file_.write(reinterpret_cast<const char*>(next), sizeof next);
  file_.fill('\0', kMemoBlockSize - sizeof next);
  file_.drain();
  if (!file_.failed()) return Status::Ok;
  close_as_it_stands();
  files.remove(path);  // a memo file cut short is refused by readers; the write's failure is the news
  return Status::WriteFailed;
}

Status MemoWriter::extend(const std::string& path, std::uint32_t next_block, platform::FileSystem& files) {
  close_as_it_stands();
  if (!file_.open(path, platform::OpenMode::Update, files)) return Status::CantCreate;
  file_.set_buffer(kBuffer);
  next_block_ = next_block;
  // The place comes from the block number, not the file's end: with block 2 free, text goes to
  // byte 1024 even if the last block was left unpadded.
  file_.seek(static_cast<std::int64_t>(std::uint64_t{next_block} * kMemoBlockSize));
  failed_ = file_.failed();
  return failed_ ? Status::WriteFailed : Status::Ok;
}

std::uint32_t MemoWriter::add(std::string_view text) {
  if (failed_ || !file_.is_open()) return 0;
  std::size_t used = text.size() + 2;
  // Rounds up with the end marks counted: 510 bytes use 512, one block and no zeros; 511 use 513,
  // two blocks and 511 zeros.
  std::size_t blocks = (used + kMemoBlockSize - 1) / kMemoBlockSize;
  file_.write(text.data(), text.size());
  file_.fill(kEndOfFile, 2);
  file_.fill('\0', blocks * kMemoBlockSize - used);
  if (file_.failed()) {
    failed_ = true;
    return 0;
  }
  std::uint32_t first = next_block_;
  next_block_ += static_cast<std::uint32_t>(blocks);
  return first;
}

Status MemoWriter::drain() {
  if (!file_.is_open()) return Status::Ok;
  file_.drain();
  failed_ = failed_ || file_.failed();
  return failed_ ? Status::WriteFailed : Status::Ok;
}

Status MemoWriter::checkpoint() {
  if (!file_.is_open()) return Status::Ok;
  if (!failed_) {
    unsigned char next[4];
    put_u32(next, next_block_);
    file_.seek(0);  // drains the text first
    file_.write(reinterpret_cast<const char*>(next), sizeof next);
    // Back to the next free block, or the next text would land just after the header's four bytes.
    file_.seek(std::int64_t{next_block_} * static_cast<std::int64_t>(kMemoBlockSize));
    failed_ = file_.failed();
  }
  return failed_ ? Status::WriteFailed : Status::Ok;
}

Status MemoWriter::sync() {
  if (file_.is_open() && !failed_ && !file_.sync()) failed_ = true;
  return failed_ ? Status::WriteFailed : Status::Ok;
}

Status MemoWriter::close(bool sync) {
  if (!file_.is_open()) return Status::Ok;
  Status status = checkpoint();
  if (sync && status == Status::Ok) status = this->sync();
  // Closes even after an earlier failure, and a failed close overrides a good status.
  if (!file_.close()) status = Status::WriteFailed;
  return status;
}

void MemoWriter::close_as_it_stands() { file_.close(); }

}  // namespace dbf
