// A file system for unit tests: the real files, except that the Nth open, write, read, rename,
// remove, resize or look-up that a test names fails, so that the paths after a full disk, a read
// error, a refused open or a rename that did not happen run in-process.
#pragma once

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace testing_support {

// The system's files, every call passed on: the base of a stand-in that changes a few of them.
class SystemFilesBut : public platform::FileSystem {
 public:
  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override {
    return system().open(path, mode);
  }
  bool in_use(const std::string& path) override { return system().in_use(path); }
  platform::FileKind kind(const std::string& path) override { return system().kind(path); }
  platform::FileIdentity identity(const std::string& path) override { return system().identity(path); }
  std::optional<std::uint64_t> size(const std::string& path) override { return system().size(path); }
  bool remove(const std::string& path) override { return system().remove(path); }
  bool rename(const std::string& from, const std::string& to) override { return system().rename(from, to); }
  bool resize(const std::string& path, std::uint64_t size) override { return system().resize(path, size); }
  std::string find_ignoring_case(const std::string& path) override { return system().find_ignoring_case(path); }
  bool sync_folder(const std::string& path) override { return system().sync_folder(path); }

 protected:
  static platform::FileSystem& system() { return platform::system_files(); }
};

class FaultyFiles final : public SystemFilesBut {
 public:
  // The call of each kind that fails, counted from 1 over the files that count; 0 is none.
  int fail_open = 0;
  platform::OpenMode open_mode = platform::OpenMode::Update;  // only opens in this mode count
  int fail_write = 0;
  int fail_read = 0;
  int fail_rename = 0;  // counted by the name renamed
  int fail_remove = 0;
  int fail_resize = 0;
  // kind, identity, size and find_ignoring_case find nothing.
  int fail_look = 0;
  int fail_sync = 0;  // of the files' syncs
  // What was synced, in order: a file's name, or "folder of " and the name the folder was asked for.
  std::vector<std::string> synced;
  // Only files whose name ends so count; empty, every file.
  std::string only;
  // Called with the name of each file opened, once it is open: for a test that changes what the
  // name stands for behind the run's back.
  std::function<void(const std::string&)> after_open;

  int opens = 0, writes = 0, reads = 0, renames = 0, removes = 0, resizes = 0, looks = 0, syncs = 0;  // the calls counted so far

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override {
    bool counts = path.ends_with(only);
    if (counts && mode == open_mode && ++opens == fail_open) {
      platform::note_file_failure(path, EACCES);  // as the system's files note their failures
      return nullptr;
    }
    std::unique_ptr<platform::File> file = system().open(path, mode);
    if (file && after_open) after_open(path);
    if (!file || !counts) return file;
    return std::make_unique<Faulty>(*this, path, std::move(file));
  }
  platform::FileKind kind(const std::string& path) override {
    return fails(path, looks, fail_look) ? platform::FileKind::Missing : system().kind(path);
  }
  platform::FileIdentity identity(const std::string& path) override {
    return fails(path, looks, fail_look) ? platform::FileIdentity{} : system().identity(path);
  }
  std::optional<std::uint64_t> size(const std::string& path) override {
    return fails(path, looks, fail_look) ? std::nullopt : system().size(path);
  }
  bool remove(const std::string& path) override { return !fails(path, removes, fail_remove) && system().remove(path); }
  bool rename(const std::string& from, const std::string& to) override {
    if (!fails(from, renames, fail_rename)) return system().rename(from, to);
    platform::note_file_failure(from, EACCES);
    return false;
  }
  bool resize(const std::string& path, std::uint64_t size) override {
    if (!fails(path, resizes, fail_resize)) return system().resize(path, size);
    platform::note_file_failure(path, EIO);
    return false;
  }
  std::string find_ignoring_case(const std::string& path) override {
    return fails(path, looks, fail_look) ? std::string() : system().find_ignoring_case(path);
  }
  bool sync_folder(const std::string& path) override {
    synced.push_back("folder of " + path);
    return system().sync_folder(path);
  }

 private:
  // Counts a call on a file that counts; true for the one that is to fail.
  bool fails(const std::string& path, int& calls, int fail) const { return path.ends_with(only) && ++calls == fail; }

  // A read fails once. A write fails as on a disk that fills up: the failing write puts its
  // first half in the file, and from then on a write that would make a file longer fails and
  // writes nothing, while a write inside the file, where the disk has its blocks, still works.
  class Faulty final : public platform::File {
   public:
    Faulty(FaultyFiles& owner, std::string path, std::unique_ptr<platform::File> file)
        : owner_(owner), path_(std::move(path)), file_(std::move(file)) {}
    long long read(char* data, std::size_t size) override {
      if (++owner_.reads == owner_.fail_read) {
        platform::note_file_failure(path_, EIO);
        return -1;
      }
      return file_->read(data, size);
    }
    bool write(const char* data, std::size_t size) override {
      int count = ++owner_.writes;
      if (owner_.fail_write == 0 || count < owner_.fail_write) return file_->write(data, size);
      if (count == owner_.fail_write) {
        file_->write(data, size / 2);
      } else {
        std::error_code error;
        auto length = static_cast<std::int64_t>(std::filesystem::file_size(path_, error));
        if (!error && file_->tell() + static_cast<std::int64_t>(size) <= length) return file_->write(data, size);
      }
      platform::note_file_failure(path_, ENOSPC);
      return false;
    }
    bool seek(std::int64_t offset, bool from_end) override { return file_->seek(offset, from_end); }
    std::int64_t tell() override { return file_->tell(); }
    bool close() override { return file_->close(); }
    platform::FileIdentity identity() const override { return file_->identity(); }
    bool sync() override {
      owner_.synced.push_back(path_);
      return ++owner_.syncs != owner_.fail_sync && file_->sync();
    }

   private:
    FaultyFiles& owner_;
    std::string path_;
    std::unique_ptr<platform::File> file_;
  };
};

// Every line of a file as TextInput reads it, with "\n" after those that a line feed ended.
inline std::string text_of(const std::string& path) {
  platform::TextInput input;
  if (!input.open(path)) return "<cannot open " + path + ">";
  std::string text;
  platform::Line line;
  while (input.read_line(line, 511)) {
    text.append(line.data, line.size);
    if (line.has_newline) text += '\n';
  }
  return text;
}

// The system's files, with each read and write noted: "read N" for a read that asked for N
// bytes, "write N at P" for N bytes written where the file stood at P.
class NotingFiles final : public testing_support::SystemFilesBut {
 public:
  std::vector<std::string> calls;

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override {
    std::unique_ptr<platform::File> file = system().open(path, mode);
    if (!file) return file;
    return std::make_unique<Noted>(calls, std::move(file));
  }

 private:
  class Noted final : public platform::File {
   public:
    Noted(std::vector<std::string>& calls, std::unique_ptr<platform::File> file)
        : calls_(calls), file_(std::move(file)) {}
    long long read(char* data, std::size_t size) override {
      calls_.push_back("read " + std::to_string(size));
      return file_->read(data, size);
    }
    bool write(const char* data, std::size_t size) override {
      calls_.push_back("write " + std::to_string(size) + " at " + std::to_string(file_->tell()));
      return file_->write(data, size);
    }
    bool seek(std::int64_t offset, bool from_end) override { return file_->seek(offset, from_end); }
    std::int64_t tell() override { return file_->tell(); }
    bool close() override { return file_->close(); }
    platform::FileIdentity identity() const override { return file_->identity(); }

   private:
    std::vector<std::string>& calls_;
    std::unique_ptr<platform::File> file_;
  };
};

}  // namespace testing_support
