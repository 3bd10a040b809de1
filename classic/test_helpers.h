// Helpers for tabsnap-classic's unit tests: a scratch folder, whole-file reads, input from a
// string, a run with a fixed date, and the expected bytes of a table.
#pragma once

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "classic/classic.h"
#include "scratch_files.h"
#include "table_bytes.h"

namespace classic_test {

#ifdef O_BINARY
inline constexpr int kBinary = O_BINARY;
#else
inline constexpr int kBinary = 0;
#endif

using testing_support::names_in;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

// A descriptor that reads `bytes`, through a file outside the working folder.
class InputFd {
 public:
  explicit InputFd(const std::string& bytes) {
    static std::mt19937_64 random{std::random_device{}()};
    path_ = std::filesystem::temp_directory_path() / ("tabsnap-classic-in-" + std::to_string(random()));
    write_bytes(path_, bytes);
    fd_ = ::open(path_.string().c_str(), O_RDONLY | kBinary);
  }
  ~InputFd() {
    ::close(fd_);
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  InputFd(const InputFd&) = delete;
  InputFd& operator=(const InputFd&) = delete;
  int fd() const { return fd_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

inline const platform::Date kFixedDate{1987, 12, 25};

// A whole run with its console kept as text, the fixed date, and standard input from a string.
struct TestRun {
  explicit TestRun(const std::string& input = "", std::size_t input_block = classic::ClassicInput::kDefaultBlock)
      : stdin_file(input), run(console, [] { return kFixedDate; }, stdin_file.fd(), input_block) {
    run.version = "9.8.7";
  }
  int start(const std::vector<std::string>& arguments) { return classic::run_classic(run, arguments); }
  const std::string& output() const { return console.text(); }

  classic::Console console;
  InputFd stdin_file;
  classic::ClassicRun run;
};

// The 65 header bytes of a one-field table of `width`, dated 1987-12-25, with `count` records.
inline std::string table_header(const std::string& name, int width, std::uint32_t count = 0) {
  std::string h(65, '\0');
  h[0] = 3, h[1] = 87, h[2] = 12, h[3] = 25;
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  h[8] = 65;
  h[10] = static_cast<char>((width + 1) & 0xFF), h[11] = static_cast<char>((width + 1) >> 8);
  h.replace(32, name.size(), name);
  h[43] = 'C';
  h[48] = static_cast<char>(width);
  h[64] = '\r';
  return h;
}

inline std::string record(const std::string& line, int width) {
  return " " + line + std::string(static_cast<std::size_t>(width) - line.size(), ' ');
}

// A finished table holding one record per line.
inline std::string finished_table(const std::string& name, int width, const std::vector<std::string>& lines) {
  std::string bytes = table_header(name, width, static_cast<std::uint32_t>(lines.size()));
  for (const auto& line : lines) bytes += record(line, width);
  return bytes + "\x1a";
}

}  // namespace classic_test
