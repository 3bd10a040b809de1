// One writer per table: while a run writes a table, a second run on it is refused before it
// touches anything, in both programs, and the first run's table ends whole with its own records.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "reliability.h"

using testing_support::read_bytes;
using testing_support::ScratchDir;

namespace {

namespace fs = std::filesystem;

struct Tool {
  const char* what;
  std::string program;
  std::vector<std::string> arguments;
  std::string file;
  std::string refusal;
  table_check::Writer writer;
  std::string program_name;
};

std::vector<Tool> tools() {
  const std::string tabsnap_refusal = "Tabsnap Error: Can't create file\n\aFatal error.\n";
  return {
      {"tabsnap -u", reliability::kTabsnap, {"-u", "t"}, "t.DBF", tabsnap_refusal, table_check::Writer::tabsnap, "tabsnap"},
      {"tabsnap", reliability::kTabsnap, {"t"}, "t.DBF", tabsnap_refusal, table_check::Writer::tabsnap, "tabsnap"},
      {"tabsnap -s", reliability::kTabsnap, {"-s", "t"}, "t.DBF", tabsnap_refusal, table_check::Writer::tabsnap, "tabsnap"},
      {"tabsnap-classic", reliability::kClassic, {"t"}, "t.dbf",
       "** TABSNAP ERROR: Can't create file **\n** FATAL ERROR **\n", table_check::Writer::classic, "tabsnap-classic"},
  };
}

// Waits until the first run has made its table (and so holds it).
bool appears(const std::string& file) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(OneWriter, ASecondRunOnATableBeingWrittenIsRefusedUntouched) {
  for (const Tool& tool : tools()) {
    SCOPED_TRACE(tool.what);
    ScratchDir dir;
    testing_support::write_bytes("t.BAK", "an older backup");
    reliability::Feed first(tool.program, tool.arguments);
    ASSERT_TRUE(first.write(reliability::line_text(1) + "\n"));
    ASSERT_TRUE(appears(tool.file));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // from its open to its lock

    std::vector<std::vector<std::string>> second_runs = {tool.arguments};
    // A capture that infers its fields is refused before its first pass, which copies its input
    // beside the table.
    if (tool.program == reliability::kTabsnap) second_runs.push_back({"--csv", "--header", "-u", "t"});
    for (const auto& arguments : second_runs) {
      reliability::Launch second;
      second.arguments = arguments;
      second.input = "a,b\n1,2\n";
      auto outcome = reliability::run(tool.program, second);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.out, tool.refusal);
      EXPECT_EQ(outcome.err, tool.program_name + ": " + tool.file + ": locked by a run that writes it\n");
      EXPECT_EQ(read_bytes("t.BAK"), "an older backup");  // not replaced by the table being written
    }

    ASSERT_TRUE(first.write(reliability::line_text(2) + "\n"));
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(reliability::expect_closed_table_of_first_lines(tool.file, tool.writer), 2u);
  }
}
