// The floor for split lines: read the input and write as many bytes as the table would hold
// (one record of RECORD_LENGTH bytes per line) through a 64 KiB buffer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  std::size_t record_length = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
  static char in_buffer[1 << 16], out_buffer[1 << 16];
  std::FILE* out = std::fopen("floor.out", "wb");
  std::setvbuf(out, out_buffer, _IOFBF, sizeof out_buffer);
  char record[4096];
  std::memset(record, ' ', sizeof record);
  std::size_t got;
  while ((got = std::fread(in_buffer, 1, sizeof in_buffer, stdin)) > 0) {
    for (const char* at = in_buffer; (at = static_cast<const char*>(std::memchr(at, '\n', got - (at - in_buffer))));
         ++at)
      std::fwrite(record, 1, record_length, out);
  }
  std::fclose(out);
  return 0;
}
