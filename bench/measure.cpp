// Runs one command with standard input from a file and standard output discarded, in a folder,
// and prints its wall time in seconds and its peak resident memory in KiB.
//   measure [--warm=BYTES] INPUT FOLDER PROGRAM [ARGUMENTS...]
// With --warm, BYTES are first written into a file in FOLDER in 64 KiB writes, as a table is
// written, and the file is removed just before the command starts (the time counts from then):
// the pages that the command's writes take in the page cache are then pages that were in use a
// moment ago, whatever ran before it (bench/run.sh says why that matters).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Writes `bytes` into a file in `folder` in 64 KiB writes, as a table is written, and removes it.
bool warm(const char* folder, unsigned long long bytes) {
  if (bytes == 0) return true;
  std::string name = std::string(folder) + "/.warm";
  int file = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (file < 0) return false;
  static char block[1 << 16];
  bool written = true;
  for (unsigned long long left = bytes; left > 0 && written;) {
    std::size_t size = left < sizeof block ? static_cast<std::size_t>(left) : sizeof block;
    ssize_t done = write(file, block, size);
    written = done > 0;
    if (written) left -= static_cast<unsigned long long>(done);
  }
  return unlink(name.c_str()) == 0 && close(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long warm_bytes = 0;
  bool warm_given = argc > 1 && std::strncmp(argv[1], "--warm=", 7) == 0;
  char* end = nullptr;
  if (warm_given) {
    warm_bytes = std::strtoull(argv[1] + 7, &end, 10);
    ++argv;
    --argc;
  }
  if (argc < 4 || (warm_given && (end == argv[0] + 7 || *end != '\0'))) {
    std::fprintf(stderr, "usage: measure [--warm=BYTES] INPUT FOLDER PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  if (!warm(argv[2], warm_bytes)) {
    std::perror("measure: --warm");
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int in = open(argv[1], O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || chdir(argv[2]) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    execv(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %ld\n", seconds, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
