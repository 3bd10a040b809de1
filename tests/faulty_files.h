// A file system for unit tests: the real files, except that the Nth open, write or read that a
// test names fails, so that the paths after a full disk, a read error or a refused open run
// in-process.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/files.h"

namespace testing_support {

class FaultyFiles final : public platform::FileSystem {
 public:
  // The call of each kind that fails, counted from 1 over the files that count; 0 is none.
  int fail_open = 0;
  platform::OpenMode open_mode = platform::OpenMode::Update;  // only opens in this mode count
  int fail_write = 0;
  int fail_read = 0;
  // Only files whose name ends so count; empty, every file.
  std::string only;
  // Called with the name of each file opened, once it is open: for a test that changes what the
  // name stands for behind the run's back.
  std::function<void(const std::string&)> after_open;

  int opens = 0, writes = 0, reads = 0;  // the calls counted so far

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override {
    bool counts = path.ends_with(only);
    if (counts && mode == open_mode && ++opens == fail_open) return nullptr;
    std::unique_ptr<platform::File> file = platform::system_files().open(path, mode);
    if (file && after_open) after_open(path);
    if (!file || !counts) return file;
    return std::make_unique<Faulty>(*this, path, std::move(file));
  }

 private:
  // A read fails once. A write fails as on a disk that fills up: the failing write puts its
  // first half in the file, and from then on a write that would make a file longer fails and
  // writes nothing, while a write inside the file, where the disk has its blocks, still works.
  class Faulty final : public platform::File {
   public:
    Faulty(FaultyFiles& owner, std::string path, std::unique_ptr<platform::File> file)
        : owner_(owner), path_(std::move(path)), file_(std::move(file)) {}
    long long read(char* data, std::size_t size) override {
      if (++owner_.reads == owner_.fail_read) return -1;
      return file_->read(data, size);
    }
    bool write(const char* data, std::size_t size) override {
      int count = ++owner_.writes;
      if (owner_.fail_write == 0 || count < owner_.fail_write) return file_->write(data, size);
      if (count == owner_.fail_write) {
        file_->write(data, size / 2);
        return false;
      }
      std::error_code error;
      auto length = static_cast<std::int64_t>(std::filesystem::file_size(path_, error));
      if (!error && file_->tell() + static_cast<std::int64_t>(size) <= length) return file_->write(data, size);
      return false;
    }
    bool seek(std::int64_t offset, bool from_end) override { return file_->seek(offset, from_end); }
    std::int64_t tell() override { return file_->tell(); }
    bool close() override { return file_->close(); }
    platform::FileIdentity identity() const override { return file_->identity(); }

   private:
    FaultyFiles& owner_;
    std::string path_;
    std::unique_ptr<platform::File> file_;
  };
};

}  // namespace testing_support
