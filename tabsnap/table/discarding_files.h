// The files of a dry run: what is read comes from the files as they are, and whatever would be
// written, renamed, removed or cut goes nowhere, so that a run can go through its steps (a
// script's tables, their fields, the structure inferred from their input) and leave every file
// as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"

namespace tabsnap {

class DiscardingFiles final : public platform::FileSystem {
 public:
  explicit DiscardingFiles(platform::FileSystem& files) : files_(files) {}

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override {
    if (mode == platform::OpenMode::Read) return files_.open(path, mode);
    return std::make_unique<Discarded>();
  }
  bool in_use(const std::string& path) override { return files_.in_use(path); }
  platform::FileKind kind(const std::string& path) override { return files_.kind(path); }
  platform::FileIdentity identity(const std::string& path) override { return files_.identity(path); }
  std::optional<std::uint64_t> size(const std::string& path) override { return files_.size(path); }
  bool remove(const std::string&) override { return true; }
  bool rename(const std::string&, const std::string&) override { return true; }
  bool resize(const std::string&, std::uint64_t) override { return true; }
  std::string find_ignoring_case(const std::string& path) override { return files_.find_ignoring_case(path); }
  bool sync_folder(const std::string&) override { return true; }

 private:
  // A file that takes every write and keeps nothing but its position and size.
  class Discarded final : public platform::File {
   public:
    long long read(char*, std::size_t) override { return 0; }
    bool write(const char*, std::size_t size) override {
      position_ += static_cast<std::int64_t>(size);
      if (position_ > size_) size_ = position_;
      return true;
    }
    bool seek(std::int64_t offset, bool from_end) override {
      position_ = from_end ? size_ + offset : offset;
      return true;
    }
    std::int64_t tell() override { return position_; }
    bool close() override { return true; }
    platform::FileIdentity identity() const override { return {}; }

   private:
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
  };

  platform::FileSystem& files_;
};

}  // namespace tabsnap
