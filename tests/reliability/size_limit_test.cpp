// A full disk and a file size limit: the run ends with "Can't write file" and status 1, and no
// broken table is left behind: a table on disk is finished and holds the first input lines, as
// many as fit whole, or it is not there at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reliability.h"

namespace fs = std::filesystem;
using reliability::Launch;
using reliability::lines;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

constexpr int kLines = 1000;
constexpr std::size_t kHeader = 65;       // one field
constexpr std::size_t kRecord = 79;       // the default width 78 and the deletion flag
constexpr std::size_t kFullTable = kHeader + kLines * kRecord + 1;

// A name in the current folder, with an extension of its own, for the device on which every
// write fails: a link to /dev/full.
std::string full_device() {
  fs::create_symlink("/dev/full", "full.dev");
  return "full.dev";
}

// A limit that the whole table does not fit: the run fails and the table keeps exactly the records
// that fit whole before the limit together with the end marker; when not even the header and the
// end marker fit, no table is left. --summary, in safe mode too, tells the records that the table
// holds.
TEST(FileSizeLimit, TheTableKeepsEveryRecordThatFitsAndNothingBroken) {
  const std::vector<long long> limits = {0,    10,   32,   64,   65,   66,    144,   145,   146,  4096,
                                         4097, 8000, 65536, 65537, 70000, 78985, 78986, kFullTable - 1};
  for (const char* mode : {"-u", "-s"}) {
    for (long long limit : limits) {
      SCOPED_TRACE(std::string(mode) + " with a limit of " + std::to_string(limit) + " bytes");
      ScratchDir dir;
      Launch launch;
      launch.arguments = {mode, "--summary", "t"};
      launch.input = lines(kLines);
      launch.file_size_limit = limit;
      auto outcome = reliability::run(reliability::kTabsnap, launch);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.out, "Tabsnap Error: Can't write file\n\aFatal error.\n");
      auto size = static_cast<std::size_t>(limit);
      std::size_t kept = 0;
      if (size < kHeader + 1)
        EXPECT_FALSE(fs::exists("t.DBF"));
      else
        kept = reliability::expect_closed_table_of_first_lines("t.DBF");
      EXPECT_EQ(kept, size < kHeader + 1 ? 0 : (size - kHeader - 1) / kRecord);
      // The file and the system's reason, then the summary.
      EXPECT_TRUE(outcome.err.starts_with("tabsnap: t.DBF: File too large\ntabsnap: t.DBF: records written " +
                                          std::to_string(kept) + ", "))
          << outcome.err;
    }
  }
}

// -v echoes each line before its record is written: at a write that fails, the echo ends with
// the line of the record that failed, on worker threads as on one, and a filter that drops lines
// changes nothing of that, nor do quotes.
TEST(FileSizeLimit, TheEchoEndsWithTheRecordWhoseWriteFailed) {
  std::string input;
  for (int n = 1; n <= 20 * kLines; ++n) input += (n % 7 == 0 ? "\n" : reliability::line_text(n) + "\n");
  for (std::vector<std::string> filter : {std::vector<std::string>{"-v"}, {"-t", "-v"}, {"--csv", "-t", "-v"}}) {
    for (long long limit : {66LL, 65537LL, 200000LL, 300000LL}) {
      SCOPED_TRACE(filter.front() + " with a limit of " + std::to_string(limit) + " bytes");
      std::string one_thread_out, one_thread_table;
      for (const char* threads : {"--threads=1", "--threads=4"}) {
        SCOPED_TRACE(threads);
        ScratchDir dir;
        Launch launch;
        launch.arguments = {threads};
        launch.arguments.insert(launch.arguments.end(), filter.begin(), filter.end());
        launch.arguments.insert(launch.arguments.end(), {"line,c,20", "t"});  // records that fill no block's room
        launch.input = input;
        launch.file_size_limit = limit;
        auto outcome = reliability::run(reliability::kTabsnap, launch);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.out.ends_with("Tabsnap Error: Can't write file\n\aFatal error.\n"));
        ASSERT_TRUE(fs::exists("t.DBF"));
        std::string table = testing_support::read_bytes("t.DBF");
        if (one_thread_out.empty()) {
          one_thread_out = outcome.out, one_thread_table = table;
          // After the line that lists the field.
          std::string echo = outcome.out.substr(0, outcome.out.find("Tabsnap Error"));
          echo.erase(0, echo.find('\n') + 1);
          EXPECT_TRUE(filter.size() > 1 || (input.starts_with(echo) && !echo.empty()));
          continue;
        }
        EXPECT_EQ(outcome.out, one_thread_out);
        EXPECT_TABLE(table, one_thread_table);
      }
    }
  }
}

// `ulimit -f` in a real shell, which leaves SIGXFSZ at its default: the write past the limit fails
// as any other, where the signal would end the run with a table of count 0.
TEST(FileSizeLimit, AShellsUlimitIsAFailedWrite) {
  struct Case {
    std::string program;
    const char* table;
    std::string out;
  } cases[] = {
      {reliability::kTabsnap, "t.DBF", "Tabsnap Error: Can't write file\n\aFatal error.\n"},
      {reliability::kClassic, "t.dbf", "** TABSNAP ERROR: Can't write file **\n** FATAL ERROR **\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ScratchDir dir;
    write_bytes("big.txt", lines(kLines));
    Launch launch;
    std::vector<std::string> arguments = {"t"};
    if (c.program == reliability::kTabsnap) arguments = testing_support::with_threads_under_test(arguments);
    launch.arguments = {"-c", "ulimit -f 64 && exec \"$0\" \"$@\" < big.txt", c.program};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    auto outcome = reliability::run("/bin/bash", launch);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, c.out);
    std::string bytes = testing_support::read_bytes(c.table);
    table_check::Table table;
    if (c.program == reliability::kTabsnap) {
      EXPECT_EQ(reliability::expect_closed_table_of_first_lines(c.table), (64 * 1024 - kHeader - 1) / kRecord);
    } else {
      ASSERT_EQ(table_check::read_header(bytes, table, table_check::Writer::classic), "");
      EXPECT_EQ(table.count, 0u);  // as it stands after a failed write, which counts no record
      EXPECT_EQ(reliability::first_lines_problem(bytes, table, (bytes.size() - kHeader) / kRecord), "");
    }
  }
}

TEST(FileSizeLimit, ALimitTheTableFitsChangesNothing) {
  ScratchDir dir;
  Launch launch;
  launch.arguments = {"-s", "t"};
  launch.input = lines(kLines);
  launch.file_size_limit = static_cast<long long>(kFullTable);
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.DBF"), std::size_t{kLines});
}

// A script's earlier tables were finished before the failure; they stay as they are.
TEST(FileSizeLimit, TablesFinishedBeforeTheFailureStayWhole) {
  ScratchDir dir;
  write_bytes("big.txt", lines(kLines));
  write_bytes("s.DEF", "#FILE first\nfirst c 78\n#INLINE\n" + lines(3) + "#END\n#FILE second\nsecond c 78\n#INPUT big.txt\n");
  Launch launch;
  launch.arguments = {"-fs"};
  launch.file_size_limit = 5000;
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Tabsnap Error: Can't write file\n\aFatal error.\n");
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("first.DBF"), 3u);
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("second.DBF"), (5000 - kHeader - 1) / kRecord);
}

// A script's next table is named before the open one is closed: a write that fails only at
// that close cuts back the table that was open, and leaves the file of the next name alone.
TEST(FileSizeLimit, AFailureAtTheCloseCutsBackTheTableThatWasOpen) {
  ScratchDir dir;
  write_bytes("next.txt", "not a table, and no one's to cut");
  write_bytes("s.DEF", "#FILE first\nfirst c 78\n#INLINE\n" + lines(100) + "#END\n#FILE next.txt\n");
  Launch launch;
  launch.arguments = {"-fs"};
  launch.file_size_limit = 5000;
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Tabsnap Error: Can't write file\n\aFatal error.\n");
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("first.DBF"), (5000 - kHeader - 1) / kRecord);
  EXPECT_EQ(testing_support::read_bytes("next.txt"), "not a table, and no one's to cut");
}

// Runs the program in a file system of 16 KB of its own, mounted in a private mount namespace
// for the run alone; what the program left there is copied out. Status 99: no such mount here.
reliability::Outcome run_on_a_small_disk(const std::string& program, std::vector<std::string> arguments,
                                         const std::string& input) {
  fs::create_directory("disk");
  Launch launch;
  launch.arguments = {"-m", "true"};
  if (reliability::run("/usr/bin/unshare", launch).status != 0) return reliability::Outcome{99, 0, "", "", 0};
  launch.arguments = {"-m", "sh", "-c",
                      "mount -t tmpfs -o size=16k tmpfs disk 2>/dev/null || exit 99; cd disk; \"$@\"; status=$?;"
                      " cp * .. 2>/dev/null; exit $status",
                      "sh", program};
  launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
  launch.input = input;
  return reliability::run("/usr/bin/unshare", launch);
}

TEST(FullDisk, AFileSystemThatFillsUpKeepsEveryRecordThatFit) {
  for (const char* mode : {"-t", "-s"}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    auto outcome = run_on_a_small_disk(reliability::kTabsnap, {mode, "t"}, lines(kLines));
    if (outcome.status == 99) GTEST_SKIP() << "no file system can be mounted for the test here";
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Tabsnap Error: Can't write file\n\aFatal error.\n");
    std::size_t kept = reliability::expect_closed_table_of_first_lines("t.DBF");
    EXPECT_GT(kept, 150u);  // 16 KB hold some 200 records
  }
  for (const char* flag : {"", "-S"}) {
    SCOPED_TRACE(std::string("classic ") + flag);
    ScratchDir dir;
    auto outcome = run_on_a_small_disk(reliability::kClassic, {std::string(flag) + "t"}, lines(kLines));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "** TABSNAP ERROR: Can't write file **\n** FATAL ERROR **\n");
    std::string bytes = testing_support::read_bytes("t.dbf");
    table_check::Table table;
    ASSERT_EQ(table_check::read_header(bytes, table, table_check::Writer::classic), "");
    EXPECT_EQ(reliability::first_lines_problem(bytes, table, table.count), "");
    if (*flag == '\0') EXPECT_EQ(table.count, 0u);
    else EXPECT_GT(table.count, 150u);
  }
}

TEST(FullDisk, EveryWriteFailsWithItsMessage) {
  for (const char* mode : {"-t", "-s"}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    Launch launch;
    // -U above all: the device must not be "backed up" by renaming it.
    launch.arguments = {"-u", mode, "line,c,20", full_device()};
    launch.input = lines(10);
    auto outcome = reliability::run(reliability::kTabsnap, launch);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Tabsnap Error: Can't write file\n\aFatal error.\n");
  }
}

}  // namespace

// tabsnap-classic ends a failed write where the table stands, as after any fatal error: the header
// keeps the count last written into it, 0 or that of the last safe-mode flush, and never counts a
// record that did not reach the disk whole. When not even the header reached it, no table is left.
TEST(FileSizeLimit, ClassicNeverCountsARecordThatDidNotReachTheDisk) {
  const std::vector<long long> limits = {0, 40, 64, 65, 66, 145, 146, 1000, 4096, 65536, 65537, 78000};
  for (const char* flag : {"", "-S"}) {
    for (long long limit : limits) {
      SCOPED_TRACE(std::string(flag) + " with a limit of " + std::to_string(limit) + " bytes");
      ScratchDir dir;
      Launch launch;
      launch.arguments = {std::string(flag) + "t"};
      launch.input = lines(kLines);
      launch.file_size_limit = limit;
      auto outcome = reliability::run(reliability::kClassic, launch);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.out, "** TABSNAP ERROR: Can't write file **\n** FATAL ERROR **\n");
      if (limit < static_cast<long long>(kHeader)) {
        EXPECT_FALSE(fs::exists("t.dbf"));
        continue;
      }
      std::string bytes = testing_support::read_bytes("t.dbf");
      table_check::Table table;
      ASSERT_EQ(table_check::read_header(bytes, table, table_check::Writer::classic), "");
      EXPECT_EQ(reliability::first_lines_problem(bytes, table, table.count), "");
      if (*flag == '\0') EXPECT_EQ(table.count, 0u);
      else EXPECT_TRUE(table.count == 0 || table.count % 8 == 1) << table.count;
    }
  }
}
