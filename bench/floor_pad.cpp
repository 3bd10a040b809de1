// The floor for one character field: read the lines, pad each to its record, write the records
// through a 64 KiB buffer. Nothing a table writer could skip.
#include <cstdio>
#include <cstring>

int main() {
  constexpr int kWidth = 78;
  static char in_buffer[1 << 16], out_buffer[1 << 16];
  std::setvbuf(stdin, in_buffer, _IOFBF, sizeof in_buffer);
  std::FILE* out = std::fopen("floor.out", "wb");
  std::setvbuf(out, out_buffer, _IOFBF, sizeof out_buffer);
  char line[512], record[kWidth + 1];
  while (std::fgets(line, sizeof line, stdin)) {
    std::size_t length = std::strcspn(line, "\n");
    if (length > kWidth) length = kWidth;
    record[0] = ' ';
    std::memcpy(record + 1, line, length);
    std::memset(record + 1 + length, ' ', kWidth - length);
    std::fwrite(record, 1, sizeof record, out);
  }
  std::fclose(out);
  return 0;
}
