// A file system for unit tests: the real files, except that the Nth open, write or read that a
// test names fails, so that the paths after a full disk, a read error or a refused reopen run
// in-process.
#pragma once

#include <memory>
#include <string>

#include "platform/files.h"

namespace testing_support {

class FaultyFiles final : public platform::FileSystem {
 public:
  // The call of each kind that fails, counted from 1 over every file opened here; 0 is none.
  int fail_open = 0;
  platform::OpenMode open_mode = platform::OpenMode::Update;  // only opens in this mode count
  int fail_write = 0;
  int fail_read = 0;
  // Every later write (or read) fails too, as on a disk that stays full.
  bool lasting = true;

  int opens = 0, writes = 0, reads = 0;  // the calls counted so far

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override {
    if (mode == open_mode && ++opens == fail_open) return nullptr;
    std::unique_ptr<platform::File> file = platform::system_files().open(path, mode);
    if (!file) return nullptr;
    return std::make_unique<Faulty>(*this, std::move(file));
  }

 private:
  bool fails(int count, int at) const { return at > 0 && (count == at || (lasting && count > at)); }

  class Faulty final : public platform::File {
   public:
    Faulty(FaultyFiles& owner, std::unique_ptr<platform::File> file) : owner_(owner), file_(std::move(file)) {}
    long long read(char* data, std::size_t size) override {
      if (owner_.fails(++owner_.reads, owner_.fail_read)) return -1;
      return file_->read(data, size);
    }
    // A failing write still puts its first half in the file, as a disk does that fills up
    // in the middle of a write.
    bool write(const char* data, std::size_t size) override {
      if (!owner_.fails(++owner_.writes, owner_.fail_write)) return file_->write(data, size);
      file_->write(data, size / 2);
      return false;
    }
    bool seek(std::int64_t offset, bool from_end) override { return file_->seek(offset, from_end); }
    std::int64_t tell() override { return file_->tell(); }
    bool close() override { return file_->close(); }

   private:
    FaultyFiles& owner_;
    std::unique_ptr<platform::File> file_;
  };
};

}  // namespace testing_support
