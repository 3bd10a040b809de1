#include "dbf/memo_writer.h"

#include <filesystem>

namespace dbf {

Status MemoWriter::create(const std::string& path, platform::FileSystem& files) {
  close_as_it_stands();
  file_ = files.open(path, platform::OpenMode::Create);
  if (!file_) return Status::CantCreate;
  path_ = path;
  next_block_ = 1;
  failed_ = false;
  // Readers take the first four bytes as the next free block; block 0 is this header.
  std::string header(kMemoBlockSize, '\0');
  put_u32(reinterpret_cast<unsigned char*>(header.data()), next_block_);
  if (file_->write(header.data(), header.size())) return Status::Ok;
  close_as_it_stands();
  std::error_code error;
  std::filesystem::remove(path, error);  // a memo file cut short is refused by readers
  return Status::WriteFailed;
}

Status MemoWriter::extend(const std::string& path, std::uint32_t next_block, platform::FileSystem& files) {
  close_as_it_stands();
  file_ = files.open(path, platform::OpenMode::Update);
  if (!file_) return Status::CantCreate;
  path_ = path;
  next_block_ = next_block;
  failed_ = !file_->seek(static_cast<std::int64_t>(std::uint64_t{next_block} * kMemoBlockSize), false);
  return failed_ ? Status::WriteFailed : Status::Ok;
}

std::uint32_t MemoWriter::add(std::string_view text) {
  if (failed_ || !file_) return 0;
  std::size_t used = text.size() + 2;
  std::size_t blocks = (used + kMemoBlockSize - 1) / kMemoBlockSize;
  block_.assign(text);
  block_.append(2, kEndOfFile);
  block_.resize(blocks * kMemoBlockSize, '\0');
  if (!file_->write(block_.data(), block_.size())) {
    failed_ = true;
    return 0;
  }
  std::uint32_t first = next_block_;
  next_block_ += static_cast<std::uint32_t>(blocks);
  return first;
}

Status MemoWriter::checkpoint() {
  if (!file_) return Status::Ok;
  if (!failed_) {
    unsigned char next[4];
    put_u32(next, next_block_);
    std::int64_t end = std::int64_t{next_block_} * static_cast<std::int64_t>(kMemoBlockSize);
    failed_ = !file_->write_at(0, reinterpret_cast<const char*>(next), sizeof next) || !file_->seek(end, false);
  }
  return failed_ ? Status::WriteFailed : Status::Ok;
}

Status MemoWriter::sync() {
  if (file_ && !failed_ && !file_->sync()) failed_ = true;
  return failed_ ? Status::WriteFailed : Status::Ok;
}

Status MemoWriter::close(bool sync) {
  if (!file_) return Status::Ok;
  Status status = checkpoint();
  if (sync && status == Status::Ok) status = this->sync();
  if (!file_->close()) status = Status::WriteFailed;
  file_.reset();
  return status;
}

void MemoWriter::close_as_it_stands() {
  if (file_) file_->close();
  file_.reset();
}

}  // namespace dbf
