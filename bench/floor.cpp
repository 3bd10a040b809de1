// The I/O floor of a capture: reads standard input in 64 KiB blocks and writes as many bytes as
// the table holds into a file in 64 KiB blocks (FLOOR_WRITE bytes when given), with FLOOR_RESERVE
// bytes of disk space set aside ahead of them when given, as the table writer sets it aside. It moves the bytes that any table writer must
// move and does nothing else, so a converter's time against it is its cost beyond the I/O.
//   floor OUTPUT BYTES                          a table of BYTES bytes
//   floor OUTPUT RECORD_LENGTH HEADER_LENGTH    one record per input line (a last line without
//                                               a line feed counts): header, records, end marker
// With a record length the output is written while the input is read, as a converter writes
// its records; with a byte count it is written after the whole input has been read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlock = 1 << 16;
char in_block[kBlock];
// The writes' size, FLOOR_WRITE bytes when given (at most kMaxWrite), and how far ahead of them
// the file is reserved (FLOOR_RESERVE bytes, with fallocate, the size kept and trimmed at the
// end), as a writer that does so would write.
constexpr std::size_t kMaxWrite = 16 << 20;
char out_block[kMaxWrite];
std::size_t write_size = kBlock;
unsigned long long reserve_ahead = 0, reserved = 0, written_total = 0;

bool parse_count(const char* text, unsigned long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return *text >= '0' && *text <= '9' && *end == '\0' && errno == 0;
}

// Writes whole blocks while at least one is due, or everything due when `all` is set.
bool write_due(int out, unsigned long long& due, bool all) {
  while (due >= write_size || (all && due > 0)) {
    std::size_t size = due >= write_size ? write_size : static_cast<std::size_t>(due);
#if defined(__linux__)
    if (reserve_ahead > 0 && written_total + size > reserved) {
      reserved = written_total + reserve_ahead;
      fallocate(out, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(written_total), static_cast<off_t>(reserve_ahead));
    }
#endif
    ssize_t written = write(out, out_block, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    due -= static_cast<unsigned long long>(written);
    written_total += static_cast<unsigned long long>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long bytes = 0, record_length = 0, header_length = 0;
  bool per_line = argc == 4;
  if (!(argc == 3 && parse_count(argv[2], bytes)) &&
      !(per_line && parse_count(argv[2], record_length) && parse_count(argv[3], header_length))) {
    std::fprintf(stderr, "usage: floor OUTPUT BYTES | floor OUTPUT RECORD_LENGTH HEADER_LENGTH\n");
    return 2;
  }
  int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    std::perror(argv[1]);
    return 1;
  }
  if (const char* size = std::getenv("FLOOR_WRITE")) write_size = std::min<std::size_t>(std::strtoull(size, nullptr, 10), kMaxWrite);
  if (const char* ahead = std::getenv("FLOOR_RESERVE")) reserve_ahead = std::strtoull(ahead, nullptr, 10);
  if (write_size == 0) write_size = kBlock;
  std::memset(out_block, ' ', sizeof out_block);
  unsigned long long due = per_line ? header_length : 0;
  bool line_open = false;  // the input's last byte so far is not a line feed
  for (;;) {
    ssize_t got = read(0, in_block, sizeof in_block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::perror("standard input");
      return 1;
    }
    if (got == 0) break;
    if (!per_line) continue;
    const char* at = in_block;
    const char* end = in_block + got;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))))) {
      due += record_length;
      ++at;
    }
    line_open = end[-1] != '\n';
    if (!write_due(out, due, false)) break;
  }
  if (per_line) due += (line_open ? record_length : 0) + 1;  // the last line, the end marker
  else due = bytes;
  bool written = write_due(out, due, true);
  if (!written) std::perror(argv[1]);
  if (reserved > written_total && ftruncate(out, static_cast<off_t>(written_total)) != 0) written = false;
  return close(out) == 0 && written ? 0 : 1;
}
