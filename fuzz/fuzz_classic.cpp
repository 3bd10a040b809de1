// tabsnap-classic's reader and writer: a byte for the mode, a byte for the size of the blocks
// standard input is read in, a line with the field name and width arguments, then standard input.
// Each input runs twice, with different blocks and, for the normal and safe modes, in the other
// of the two: the tables, messages and statuses must be the same, the tables well-formed, and a
// run that ends in a fatal error must leave the table as it stood.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "classic/classic.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;

struct Result {
  int status = 0;
  std::string out;
  std::string table;
  bool table_exists = false;
};

Result run_once(const std::vector<std::string>& arguments, std::string_view input, std::size_t block) {
  fuzz::clear_work();
  classic::Console console;
  classic::ClassicRun run(console, [] { return platform::Date{1987, 12, 25}; }, fuzz::input_descriptor(input), block);
  Result result;
  result.status = classic::run_classic(run, arguments);
  result.out = console.text();
  result.table_exists = std::filesystem::exists("t.dbf");
  if (result.table_exists) result.table = testing_support::read_bytes("t.dbf");
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::set_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char* flags[] = {"", "-S", "-T", "-E"};
  int mode = data[0] & 3;
  const std::size_t blocks[] = {1, 2, 3, 5, 8, 64, 4096, 65536};
  std::size_t block = blocks[data[1] & 7];
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::size_t end = rest.find('\n');
  std::vector<std::string> arguments = {std::string(flags[mode]) + "t"};
  for (const std::string& word : fuzz::split(rest.substr(0, end), ' '))
    if (!word.empty() && word.find('/') == std::string::npos && arguments.size() < 3) arguments.push_back(word);
  std::string_view input = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);

  // --help and --version show their text and end the run before any table is made.
  bool only_shows_text = false;
  for (std::size_t n = 1; n < arguments.size() && arguments[n] != "--"; ++n)
    if (arguments[n] == "--help" || arguments[n] == "--version") only_shows_text = true;

  Result first = run_once(arguments, input, block);
  check(first.status == 0 || first.status == 1, "exit status");
  if (first.status == 0 && only_shows_text) {
    check(!first.table_exists, "--help or --version makes a table");
  } else if (first.status == 0) {
    check(first.table_exists, "a finished run leaves its table");
    std::string problem = table_check::closed_table_problem(first.table, table_check::Writer::classic);
    check(problem.empty(), problem);
    table_check::Table table;
    table_check::read_header(first.table, table, table_check::Writer::classic);
    for (std::size_t n = 0; n < table.count; ++n) {
      std::string_view record = table_check::record(first.table, table, n);
      check(record.find_first_of(std::string_view("\n\r\x1a", 3)) == std::string_view::npos,
            "a record holds a line end, a carriage return or a Ctrl-Z");
    }
    if (mode == 3) check(table.count == 0, "an empty table reads no input");
  } else if (first.table_exists) {
    // The fatal error closed the table where it stood: the count of the last safe-mode flush,
    // then whole records, maybe the end byte that flush wrote.
    table_check::Table table;
    std::string problem = table_check::read_header(first.table, table, table_check::Writer::classic);
    check(problem.empty(), problem);
    std::size_t records = first.table.size() - table.header_length;
    check(records % table.record_length <= 1, "a record cut short");
    check(records / table.record_length >= table.count, "the count names records the file does not hold");
    check(mode == 1 ? table.count == 0 || table.count % 8 == 1 : table.count == 0, "the count of the last flush");
  }

  // The same input again: other blocks, and the other of the normal and safe modes.
  std::vector<std::string> again = arguments;
  if (mode <= 1) again[0] = std::string(flags[1 - mode]) + again[0].substr(std::string(flags[mode]).size());
  Result second = run_once(again, input, block == 65536 ? 1 : 65536);
  check(second.status == first.status, "the status depends on the blocks or the mode");
  check(second.out == first.out, "the messages depend on the blocks or the mode");
  if (first.status == 0) check(second.table == first.table, "the table depends on the blocks or on safe mode");
  return 0;
}
