// What each system gives both programs, seen from outside: standard input and input files read
// by the programs' own text rules (not by the system's text mode), the command interpreter of
// #RUN and #PIPE, and the key read of #WAIT in a run without a console. The same expectations
// hold natively and for the Windows programs.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_support.h"

using testing_support::read_bytes;
using testing_support::records_of;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

// A record of a table with one character field of `width`.
std::string record(const std::string& value, std::size_t width) {
  return " " + value + std::string(width - value.size(), ' ');
}

// A lone CR and a CR before another CR are characters; only the CR directly before LF goes, and
// the first 0x1A ends the input. The system's text mode would take two CRs before LF as one.
const std::string kInput = "one\r\r\ntwo\r\nthr\ree\n\x1a" "after the end\n";
const std::string kRecords = record("one\r", 78) + record("two", 78) + record("thr\ree", 78);

}  // namespace

TEST(SystemCli, StandardInputIsReadByTheProgramsOwnTextRules) {
  ScratchDir dir;
  auto result = cli::tabsnap({"t"}, kInput);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(records_of(read_bytes("t.DBF")), kRecords);
}

TEST(SystemCli, AnInputFileIsReadByTheSameRules) {
  ScratchDir dir;
  write_bytes("in.txt", kInput);
  auto result = cli::tabsnap({"-Iin.txt", "t"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(records_of(read_bytes("t.DBF")), kRecords);
}

TEST(SystemCli, TheClassicToolSeesACtrlZInsideALineAndTheLinesAfterIt) {
  ScratchDir dir;
  auto result = cli::run_program(cli::classic_program(), {"t"}, "ab\x1a" "cd\r\nef\n");  // makes t.dbf
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(records_of(read_bytes("t.dbf")), record("ab", 78) + record("cd", 78) + record("ef", 78));
}

TEST(SystemCli, RunAndPipeGoThroughTheCommandInterpreter) {
  ScratchDir dir;
  // Lines that the POSIX shell and the Windows command prompt read alike.
  write_bytes("s.def",
              "#FILE t\nline,c,10\n#ECHO before\n#RUN echo hello\n#PIPE echo piped\n#ECHO after\n");
  auto result = cli::tabsnap({"-fs.def"});
  EXPECT_EQ(result.status, 0);
  // The command writes to the tool's own standard output, after what the tool wrote before it.
  EXPECT_EQ(result.out, "before\nhello\nafter\n");
  EXPECT_EQ(result.err, "");
  // The interpreter's own line ends (CR LF from the command prompt) are read as text.
  EXPECT_EQ(records_of(read_bytes("t.DBF")), record("piped", 10));
  EXPECT_FALSE(std::filesystem::exists("pipe.xyz"));
}

TEST(SystemCli, WaitWithoutAConsoleReturnsAtOnceAndLeavesTheInput) {
  if (!cli::target_is_windows() && std::ifstream("/dev/tty").is_open())
    GTEST_SKIP() << "this run has a terminal, where #WAIT would wait for a key";
  ScratchDir dir;
  write_bytes("s.def", "#FILE t\nline,c,10\n#WAIT\n");
  auto result = cli::tabsnap({"-fs.def"}, "kept\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Press any key...");
  EXPECT_EQ(result.out, "\n");
  EXPECT_EQ(records_of(read_bytes("t.DBF")), record("kept", 10));
}
