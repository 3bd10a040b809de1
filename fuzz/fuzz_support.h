// What the harnesses share: a broken invariant that libFuzzer records as a crash, a private
// folder for the files of a run, a file size limit that keeps a run from filling the disk, and
// the check that every table a run left behind is well-formed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "table_check.h"
#include "scratch_files.h"

namespace fuzz {

namespace fs = std::filesystem;

[[noreturn]] inline void broken(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

inline void check(bool holds, const std::string& what) {
  if (!holds) broken(what);
}

// Tables may not grow past this; a write beyond it fails as on a full disk.
inline constexpr rlim_t kFileSizeLimit = 8 << 20;

// The harness's own folder, outside the one the runs work in, for files the runs must not touch.
inline const fs::path& home() {
  static const fs::path path = fs::temp_directory_path() / ("tabsnap-fuzz-" + std::to_string(::getpid()));
  return path;
}

inline const fs::path& work() {
  static const fs::path path = home() / "work";
  return path;
}

// Once per process: the folders, the current folder, the file size limit.
inline void set_up() {
  fs::create_directories(work());
  fs::current_path(work());
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(home(), ignored);
  });
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{kFileSizeLimit, kFileSizeLimit};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Before every input: an empty work folder.
inline void clear_work() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(work(), ignored)) fs::remove_all(entry.path(), ignored);
}

inline std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// A descriptor that reads `bytes` from its start, as a program's standard input would; the file
// lies in the harness's own folder, out of the run's reach.
inline int input_descriptor(std::string_view bytes) {
  static const fs::path path = home() / "standard-input";
  testing_support::write_bytes(path, std::string(bytes));
  static int fd = -1;
  if (fd >= 0) ::close(fd);
  fd = ::open(path.c_str(), O_RDONLY);
  check(fd >= 0, "the standard input file cannot be opened");
  return fd;
}

// An empty memo file: one block whose first four bytes name block 1 as the next free one.
inline bool is_empty_memo(std::string_view bytes) {
  if (bytes.size() != 512 || bytes.substr(0, 4) != std::string_view("\x01\0\0\0", 4)) return false;
  return bytes.find_first_not_of('\0', 4) == std::string_view::npos;
}

// Every file the run left in the work folder is a finished table, an empty memo file, or one of
// the files whose content the harness made itself (a script, the pipe file and their backups).
// Files whose names begin with "pipe." are the pipe file's: the command behind #PIPE may write
// over a table of that name, as any other program could.
inline void check_work_files(const std::set<std::string>& own_contents,
                             table_check::Writer writer = table_check::Writer::tabsnap) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(work(), ignored)) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.rfind("pipe.", 0) == 0) continue;
    std::string bytes = testing_support::read_bytes(entry.path());
    if (own_contents.count(bytes) || is_empty_memo(bytes)) continue;
    std::string problem = table_check::closed_table_problem(bytes, writer);
    check(problem.empty(), name + ": " + problem);
  }
}

}  // namespace fuzz
