// Crash consistency of safe mode (and of --append in either mode): lines go slowly through a pipe into `tabsnap -s` and
// `tabsnap-classic -s`, and the process is killed with SIGKILL at random moments (a fixed seed).
// After every kill the file on disk must be a table whose header count n is the count of a
// completed flush, whose first n records are the first n input lines, and whose every record
// beyond them that reached the disk whole is the next line. A killed run in normal mode leaves a
// header with count 0, which is why safe mode exists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "reliability.h"

namespace fs = std::filesystem;
using testing_support::read_bytes;
using testing_support::ScratchDir;

namespace {

constexpr std::size_t kHeader = 65;
constexpr std::size_t kRecord = 79;

struct Tool {
  const char* name;
  std::string program;
  std::vector<std::string> safe_arguments;
  std::vector<std::string> normal_arguments;
  const char* table;
  std::function<bool(std::uint32_t)> is_flush_count;  // the counts a completed flush leaves
};

Tool tabsnap_tool() {
  return {"tabsnap", reliability::kTabsnap, {"-s", "t"}, {"t"}, "t.DBF",
          [](std::uint32_t n) { return n % 8 == 0; }};
}

Tool classic_tool() {
  return {"tabsnap-classic", reliability::kClassic, {"-St"}, {"t"}, "t.dbf",
          [](std::uint32_t n) { return n == 0 || n % 8 == 1; }};
}

void sleep_us(long microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// Waits until the table's header is finished on disk, its length in place; false after five
// seconds. Before that the table is being created (its header length is patched in after the
// descriptors), and what safe mode promises holds from the first record on.
bool wait_for_header(const char* name) {
  for (int i = 0; i < 5000; ++i) {
    std::string bytes = read_bytes(name);
    if (bytes.size() >= kHeader && table_check::u16_at(bytes, 8) == kHeader) return true;
    sleep_us(1000);
  }
  return false;
}

// Empty when the file left by a killed safe-mode run keeps every promise; `written` lines had
// been sent.
std::string killed_table_problem(const Tool& tool, std::size_t written, std::uint32_t& count) {
  std::string bytes = read_bytes(tool.table);
  table_check::Table table;
  table_check::Writer writer = std::string(tool.name) == "tabsnap" ? table_check::Writer::tabsnap
                                                                    : table_check::Writer::classic;
  std::string problem = table_check::read_header(bytes, table, writer);
  if (!problem.empty()) return problem;
  if (table.header_length != kHeader || table.record_length != kRecord) return "another header";
  count = table.count;
  if (!tool.is_flush_count(count)) return "count " + std::to_string(count) + " is no flush's";
  if (count > written) return "count " + std::to_string(count) + " beyond the " + std::to_string(written) + " lines";
  std::size_t flushed_end = kHeader + std::size_t{count} * kRecord;
  if (bytes.size() < flushed_end + (count > 0 ? 1 : 0)) return "the file is shorter than its last flush left it";
  if (bytes.size() > flushed_end && bytes[flushed_end] != '\x1a' && bytes[flushed_end] != ' ')
    return "neither the end marker nor a record follows the flushed records";
  std::size_t whole = (bytes.size() - kHeader) / kRecord;
  if (whole > written) return "more records than lines";
  return reliability::first_lines_problem(bytes, table, whole);
}

void kill_at_random_moments(const Tool& tool, int kills, std::uint32_t seed) {
  std::mt19937 random(seed);
  const long pauses[] = {0, 0, 20, 100, 400};
  int after_a_flush = 0;
  std::uint32_t highest = 0;
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE(std::string(tool.name) + ", kill " + std::to_string(kill + 1));
    ScratchDir dir;
    reliability::Feed feed(tool.program, tool.safe_arguments);
    ASSERT_TRUE(wait_for_header(tool.table)) << "no header appeared";
    std::size_t lines = std::uniform_int_distribution<std::size_t>(0, 60)(random);
    long pause = pauses[std::uniform_int_distribution<int>(0, 4)(random)];
    std::size_t written = 0;
    for (; written < lines; ++written) {
      if (!feed.write(reliability::line_text(static_cast<int>(written + 1)) + "\n")) break;
      sleep_us(pause);
    }
    sleep_us(std::uniform_int_distribution<long>(0, 3000)(random));
    feed.kill();
    std::uint32_t count = 0;
    std::string problem = killed_table_problem(tool, written, count);
    ASSERT_EQ(problem, "") << "after " << written << " lines";
    if (count > 0) ++after_a_flush;
    highest = std::max(highest, count);
  }
  std::printf("%s: %d kills, %d of them after a flush, highest count %u\n", tool.name, kills, after_a_flush,
              highest);
}

TEST(SafeModeKill, TabsnapKeepsAFlushedTableAtEveryKill) { kill_at_random_moments(tabsnap_tool(), 120, 20261222); }

TEST(SafeModeKill, ClassicKeepsAFlushedTableAtEveryKill) { kill_at_random_moments(classic_tool(), 120, 19871225); }

// Once the lines are known to be in (the count of the flush after 16 shows), a kill keeps them.
TEST(SafeModeKill, AKillAfterAFlushKeepsItsRecords) {
  std::vector<Tool> tools = {tabsnap_tool()};
  tools.push_back(classic_tool());
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    ScratchDir dir;
    reliability::Feed feed(tool.program, tool.safe_arguments);
    ASSERT_TRUE(feed.write(reliability::lines(20)));
    std::uint32_t expected = tool.is_flush_count(17) ? 17 : 16;
    std::uint32_t count = 0;
    for (int i = 0; i < 5000 && count != expected; ++i) {
      sleep_us(1000);
      std::string bytes = read_bytes(tool.table);
      if (bytes.size() >= 8) count = table_check::u32_at(bytes, 4);
    }
    feed.kill();
    ASSERT_EQ(count, expected);
    std::string problem = killed_table_problem(tool, 20, count);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(count, expected);
  }
}

// Without safe mode the count reaches the header only when the table is closed: a killed run
// leaves the header with count 0, and the records still in the buffer are gone.
TEST(NormalModeKill, LeavesAHeaderWithCountZero) {
  std::vector<Tool> tools = {tabsnap_tool()};
  tools.push_back(classic_tool());
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    ScratchDir dir;
    reliability::Feed feed(tool.program, tool.normal_arguments);
    ASSERT_TRUE(wait_for_header(tool.table));
    ASSERT_TRUE(feed.write(reliability::lines(30)));
    sleep_us(100000);  // time enough to read and convert them all
    feed.kill();
    std::string bytes = read_bytes(tool.table);
    table_check::Table table;
    table_check::Writer writer = std::string(tool.name) == "tabsnap" ? table_check::Writer::tabsnap
                                                                      : table_check::Writer::classic;
    ASSERT_EQ(table_check::read_header(bytes, table, writer), "");
    EXPECT_EQ(table.count, 0u);
    EXPECT_EQ(bytes.size(), kHeader);
  }
}

// --append, in safe mode and in normal mode: whenever the run is killed, the table keeps the
// records it had, whole, in front, and its header counts at least those, each counted record
// whole (the lines go on from where the table's left off).
TEST(AppendKill, ATableAddedToNeverHasFewerRecordsThanItHad) {
  std::mt19937 random(20270103);
  for (bool safe : {true, false}) {
    for (int kill = 0; kill < 30; ++kill) {
      SCOPED_TRACE(std::string(safe ? "safe" : "normal") + " mode, kill " + std::to_string(kill + 1));
      ScratchDir dir;
      reliability::Feed made(reliability::kTabsnap, {"t"});
      ASSERT_TRUE(made.write(reliability::lines(10)));
      ASSERT_EQ(made.finish(), 0);
      std::vector<std::string> arguments = {"--append", "t"};
      if (safe) arguments.insert(arguments.begin(), "-s");
      reliability::Feed feed(reliability::kTabsnap, arguments);
      std::size_t lines = std::uniform_int_distribution<std::size_t>(0, 40)(random);
      std::string more;
      for (std::size_t n = 11; n <= 10 + lines; ++n) more += reliability::line_text(static_cast<int>(n)) + "\n";
      feed.write(more);
      sleep_us(std::uniform_int_distribution<long>(0, 3000)(random));
      feed.kill();
      std::string bytes = read_bytes("t.DBF");
      table_check::Table table;
      ASSERT_EQ(table_check::read_header(bytes, table, table_check::Writer::tabsnap), "");
      ASSERT_GE(table.count, 10u);
      ASSERT_LE(table.count, 10 + lines);
      EXPECT_EQ(reliability::first_lines_problem(bytes, table, table.count), "");
    }
  }
}

}  // namespace
