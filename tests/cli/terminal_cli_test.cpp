// Standard input on a terminal: a run that is about to read it says once, on standard error,
// how the typed lines end; a run that reads no lines from it says nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cli_support.h"
#include "pseudo_terminal.h"

using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace fs = std::filesystem;

namespace {

const std::string kHint = "reading lines from the terminal; end with Ctrl-D\n";

// Runs the program with a pseudo-terminal as standard input, on which `typed` is typed and then
// Ctrl-D at the start of a line; standard output and error go to files.
cli::Result run_on_terminal(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& typed) {
  cli::Result result;
  std::string base = (fs::temp_directory_path() / ("tabsnap-tty-" + std::to_string(::getpid()))).string();
  std::string out = base + ".out", err = base + ".err";
  testing_support::TerminalRun run(program, arguments, false, out, err);
  if (!run.started()) return result;
  run.type(typed + "\x04");
  int raw = run.wait();
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = read_bytes(out);
  result.err = read_bytes(err);
  fs::remove(out);
  fs::remove(err);
  return result;
}

bool runs_here() { return !cli::target_is_windows() && cli::env_or("TABSNAP_RUNNER", "").empty(); }

}  // namespace

TEST(TerminalCli, AHintWhenTheLinesComeFromATerminal) {
  if (!runs_here()) GTEST_SKIP() << "needs the program itself on a POSIX terminal";
  struct Case {
    std::vector<std::string> arguments;
    std::string typed;
    std::string err;
    std::string table;
    std::vector<std::string> records;
  } cases[] = {
      {{"doc"}, "one\ntwo\n", kHint, "doc.DBF", {"one", "two"}},
      // A script typed at the terminal, which captures its own lines: one hint for both.
      {{"-fcon", "--summary"},
       "#FILE t\nline c 5\n#INLINE\nthree\n#END\n",
       kHint + "tabsnap: t.DBF: records written 1, values cut 0, numbers not read 0, numbers too wide 0, "
               "dates stored empty 0, lines split 0, values ignored 0, records merged 0, "
               "values cut by -B 0, numbers stored as zero 0, lines skipped 0\n",
       "t.DBF",
       {"three"}},
      {{"-istdin", "doc"}, "four\n", kHint, "doc.DBF", {"four"}},
      // A script typed at the terminal whose #INPUT reads the terminal again: still one hint.
      {{"-fcon"}, "#FILE t\nline c 5\n#INPUT con\nfive\n", kHint, "t.DBF", {"five"}},
      // Runs that read no lines from the terminal.
      {{"-e", "doc"}, "", "", "doc.DBF", {}},
      {{"-ifile.txt", "doc"}, "", "", "doc.DBF", {"from the file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ScratchDir dir;
    write_bytes("file.txt", "from the file\n");
    auto result = run_on_terminal(cli::tabsnap_program(), testing_support::with_threads_under_test(c.arguments), c.typed);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    std::string name = c.table == "t.DBF" ? "LINE" : "DOC";
    std::size_t width = c.table == "t.DBF" ? 5 : 78;
    EXPECT_TABLE(read_bytes(c.table), cli::one_field_table(name, width, c.records));
  }
  auto help = run_on_terminal(cli::tabsnap_program(), {"--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
}

TEST(TerminalCli, TheClassicToolGivesTheHintToo) {
  if (!runs_here()) GTEST_SKIP() << "needs the program itself on a POSIX terminal";
  ScratchDir dir;
  auto typed = run_on_terminal(cli::classic_program(), {"dir", "f", "10"}, "one\n");
  EXPECT_EQ(typed.status, 0);
  EXPECT_EQ(typed.err, kHint);
  std::string table = read_bytes("dir.dbf");
  EXPECT_EQ(table.substr(65), " one       \x1a");
  auto empty = run_on_terminal(cli::classic_program(), {"-Edir"}, "");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.err, "");
}
