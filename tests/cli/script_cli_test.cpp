// Definition scripts run by the built program, with #RUN and #PIPE going through the real
// command interpreter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cli_support.h"

using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

// One character field LINE of `width` holding the values, as the whole file.
std::string line_table(std::size_t width, const std::vector<std::string>& values) {
  return cli::one_field_table("LINE", width, values);
}

// A command line in the language of the interpreter under test: the POSIX shell, or the Windows
// command prompt for the .exe files.
std::string for_the_shell(const std::string& posix, const std::string& windows) {
  return cli::target_is_windows() ? windows : posix;
}

}  // namespace

TEST(ScriptCli, PipeCapturesTheCommandsOutputAndALaterRunCapturesItAgain) {
  ScratchDir dir;
  write_bytes("ab.txt", "a\nb\n");  // what the Windows command types
  write_bytes("s.def", "#FILE t\n"
                       "LINE C 6\n"
                       "#PIPE " + for_the_shell("printf 'a\\nb\\n'", "type ab.txt") + "\n"
                       "#RUN echo from run\n"
                       "#ECHO done\n");
  auto result = cli::tabsnap({"-fs"}, "not read\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "from run\ndone\n");
  EXPECT_EQ(result.err, "");
  EXPECT_TABLE(read_bytes("t.DBF"), line_table(6, {"a", "b", "a", "b"}));
  EXPECT_FALSE(std::filesystem::exists("pipe.xyz"));
}

TEST(ScriptCli, PipeCommandsLongerThanFortyCharactersRunWhole) {
  ScratchDir dir;
  std::string word(60, 'w');
  write_bytes("s.def", "#FILE t\nLINE C 60\n#PIPE echo " + word + "\n");
  auto result = cli::tabsnap({"-fs"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("t.DBF"), line_table(60, {word}));
}

// The interpreter would read "echo 3>pipe.xyz" as a redirection of descriptor 3.
TEST(ScriptCli, PipeKeepsTheOutputOfACommandEndingInADigit) {
  ScratchDir dir;
  write_bytes("s.def", "#FILE t\nLINE C 3\n#PIPE echo 3\n");
  auto result = cli::tabsnap({"-fs"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("t.DBF"), line_table(3, {"3"}));
}

// A table named like the pipe file: the command's redirection would empty it, so it is refused
// before the command runs, and the table keeps its record.
TEST(ScriptCli, PipeIntoTheOpenTableIsRefusedBeforeTheCommandRuns) {
  ScratchDir dir;
  write_bytes("s.def", "#FILE pipe.xyz\nLINE C 4\n#INLINE\nkept\n#END\n#PIPE echo x\n");
  auto result = cli::tabsnap({"-fs"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Tabsnap Error: Can't open input file\n\aFatal error.\n");
  EXPECT_TABLE(read_bytes("pipe.xyz"), line_table(4, {"kept"}));
}

TEST(ScriptCli, PipeWithNoTableOpenRunsAndLeavesNoPipeFile) {
  ScratchDir dir;
  write_bytes("s.def", "#PIPE echo x\n#FILE t\nLINE C 3\n");
  auto result = cli::tabsnap({"-fs"}, "in\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_TABLE(read_bytes("t.DBF"), line_table(3, {"in"}));
  EXPECT_FALSE(std::filesystem::exists("pipe.xyz"));
}

// tabsnap itself ignores SIGPIPE; a command it starts must not inherit that, or `yes | head`
// would never end.
TEST(ScriptCli, CommandsGetTheDefaultBrokenPipeHandlingBack) {
  if (cli::target_is_windows()) GTEST_SKIP() << "Windows has no SIGPIPE";
  ScratchDir dir;
  write_bytes("s.def", "#RUN sh -c 'kill -PIPE $$; echo ignored'\n#ECHO after\n");
  auto result = cli::tabsnap({"-e", "-fs"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "after\n");
}

TEST(ScriptCli, ToolAndCommandOutputKeepTheirOrder) {
  ScratchDir dir;
  write_bytes("s.def", "#ECHO before\n#RUN echo child\n#ECHO after\n#RUN echo last\n");
  auto result = cli::tabsnap({"-fs", "-e", "t"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "before\nchild\nafter\nlast\n");
}

// A command that exits with a status other than 0, or that the interpreter cannot find, is
// reported on standard error, named as the script gave it; the run goes on, and --strict ends it
// with status 2. #PIPE of a command that is not there captures an empty file: the warning says why.
TEST(ScriptCli, ACommandThatFailsIsReportedAndStrictEndsWithTwo) {
  const std::string missing = for_the_shell("lss -l 2>/dev/null", "lss -l 2>NUL");
  const std::string missing_status = cli::target_is_windows() ? "9009" : "127";  // "not found" of each interpreter
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "--strict" : "plain");
    ScratchDir dir;
    write_bytes("s.def", "#RUN exit 3\n#FILE t\nLINE C 5\n#PIPE " + missing + "\n#ECHO on\n#RUN exit 0\n");
    std::vector<std::string> arguments = {"-fs"};
    if (strict) arguments.insert(arguments.begin(), "--strict");
    auto result = cli::tabsnap(arguments);
    EXPECT_EQ(result.status, strict ? 2 : 0);
    EXPECT_EQ(result.out, "on\n");
    std::string warnings = "tabsnap: warning: command 'exit 3' exited with status 3\n"
                           "tabsnap: warning: command '" + missing + "' exited with status " + missing_status + "\n";
    EXPECT_EQ(result.err.substr(0, warnings.size()), warnings);
    EXPECT_TABLE(read_bytes("t.DBF"), line_table(5, {}));
  }
}

TEST(ScriptCli, QuitEndsWithStatusZeroAndDeletesThePipeFile) {
  ScratchDir dir;
  write_bytes("s.def", "#FILE t\nLINE C 3\n#PIPE echo x\n#QUIT\n#ECHO not read\n");
  auto result = cli::tabsnap({"-fs"}, "not captured\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("t.DBF"), line_table(3, {"x"}));
  EXPECT_FALSE(std::filesystem::exists("pipe.xyz"));
}

TEST(ScriptCli, AFatalErrorLeavesTheTableCompleteAndThePipeFileInPlace) {
  ScratchDir dir;
  write_bytes("s.def", "#FILE t\nLINE C 3\n#PIPE echo x\n#INPUT missing.txt\n#ECHO not read\n");
  auto result = cli::tabsnap({"-fs"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Tabsnap Error: Can't open input file\n\aFatal error.\n");
  EXPECT_TABLE(read_bytes("t.DBF"), line_table(3, {"x"}));
  EXPECT_TRUE(std::filesystem::exists("pipe.xyz"));
}

// Without a console there is nobody to press a key: the prompt shows and the run goes on,
// and the captured input is not eaten by the key read.
TEST(ScriptCli, WaitPromptsOnStandardErrorAndReturnsWithoutATerminal) {
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty >= 0) {
    ::close(tty);
    GTEST_SKIP() << "a terminal is present; #WAIT would wait for a key";
  }
  ScratchDir dir;
  write_bytes("s.def", "#ECHO one\n#WAIT\n#ECHO two\nLINE C 5\n");
  auto result = cli::tabsnap({"-fs", "t"}, "keys\nmore\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Press any key...");
  EXPECT_EQ(result.out, "one\n\ntwo\n");
  EXPECT_TABLE(read_bytes("t.DBF"), line_table(5, {"keys", "more"}));
}

TEST(ScriptCli, ScriptFromStandardInputWithInlineBlocks) {
  ScratchDir dir;
  auto result = cli::tabsnap({"-fCON"},
                             "* a script on standard input\n"
                             "#FILE t\n"
                             "LINE C 4\n"
                             "#INLINE\n"
                             "one\n"
                             "#END\n"
                             "#INPUT\n"
                             "two\n"
                             "#end\n"
                             "LINE C 4\n"  // line 10: the header is finished
                             "#FILE u\n"
                             "LINE C 4\n"
                             "line c 5\n");  // line 13
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "Tabsnap Error: can't create fields without open file\n\a"
            "Tabsnap syntax error: Line 13: duplicate name\n\a");
  EXPECT_TABLE(read_bytes("t.DBF"), line_table(4, {"one", "two"}));
  EXPECT_TABLE(read_bytes("u.DBF"), line_table(4, {}));  // the script captured: no capture after it
}

TEST(ScriptCli, InlineBlocksInAScriptFile) {
  ScratchDir dir;
  write_bytes("s.def",
              "#FILE t\r\n"
              "LINE C 4\r\n"
              "#INLINE\r\n"
              "one\r\n"
              "two\r\n"
              "#END\r\n"
              "#FILE u\r\n"
              "LINE C 4\r\n"
              "#INLINE\r\n"
              "u1\r\n"
              "#END\r\n"
              "LINE C 4\r\n"
              "#FILE v\r\n"
              "LINE,C,4\r\n"
              "line,c,4\r\n");  // line 15
  auto result = cli::tabsnap({"-fs"}, "for v\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "Tabsnap Error: can't create fields without open file\n\a"
            "Tabsnap syntax error: Line 15: duplicate name\n\a");
  EXPECT_TABLE(read_bytes("t.DBF"), line_table(4, {"one", "two"}));
  EXPECT_TABLE(read_bytes("u.DBF"), line_table(4, {"u1"}));
  EXPECT_TABLE(read_bytes("v.DBF"), line_table(4, {}));  // the script captured: standard input is not read
}

TEST(ScriptCli, ScriptNamesAreFoundWithoutRegardToCase) {
  ScratchDir dir;
  write_bytes("invoice.def", "#ECHO lower case file\n");
  auto result = cli::tabsnap({"-finvoice", "-e", "t"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "lower case file\n");

  auto missing = cli::tabsnap({"-fnothing", "-e", "t"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Tabsnap Error: Can't open definition file\n\aFatal error.\n");
}
