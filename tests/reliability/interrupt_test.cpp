// Interrupts: SIGINT, SIGTERM and SIGHUP, sent at random moments of long captures (a fixed seed),
// as a user's Ctrl-C, a service manager or a closing terminal send them. The run must stop
// reading, finish its table as at the end of the input with the lines it has read, whole lines
// only, tell on standard error that it was interrupted, and end with 128 + the signal; a first
// pass of an inferred capture that an interrupt stops leaves the old table and its backup as
// they were. No copy of the input is left behind. Ctrl-C at a real terminal does the same.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pseudo_terminal.h"
#include "reliability.h"

namespace fs = std::filesystem;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

struct Capture {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;
  const char* table;
  table_check::Writer writer = table_check::Writer::tabsnap;
  bool infers = false;       // a first pass reads the whole input before the table is made
  const char* script = "";  // the text of s.DEF
};

std::vector<Capture> captures() {
  return {
      {"plain", reliability::kTabsnap, {"t"}, "t.DBF"},
      {"safe mode", reliability::kTabsnap, {"-s", "t"}, "t.DBF"},
      {"--csv", reliability::kTabsnap, {"--csv", "t"}, "t.DBF"},
      {"inferred", reliability::kTabsnap, {"--csv", "--infer", "t"}, "t.DBF", table_check::Writer::tabsnap, true},
      {"script", reliability::kTabsnap, {"-fs.DEF"}, "t.DBF", table_check::Writer::tabsnap, false,
       "#FILE t\nline c 78\n#INPUT stdin\n"},
      {"classic", reliability::kClassic, {"t"}, "t.dbf", table_check::Writer::classic},
      {"classic safe mode", reliability::kClassic, {"-St"}, "t.dbf", table_check::Writer::classic},
  };
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "SIGHUP";
  }
}

std::string program_name(const Capture& capture) {
  return capture.writer == table_check::Writer::classic ? "tabsnap-classic" : "tabsnap";
}

void sleep_us(long microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// The records that lie whole in the file now, by its header's lengths; 0 before they are there.
std::size_t whole_records_on_disk(const char* name) {
  std::string bytes = read_bytes(name);
  if (bytes.size() < 12) return 0;
  std::size_t header = table_check::u16_at(bytes, 8), record = table_check::u16_at(bytes, 10);
  if (header < 33 || record == 0 || bytes.size() < header) return 0;
  return (bytes.size() - header) / record;
}

// A copy of the input, by its name beside the table, left behind.
std::string spool_left() {
  for (const fs::directory_entry& entry : fs::directory_iterator("."))
    if (entry.path().filename().string().rfind("t.$", 0) == 0) return "a copy of the input left: " + entry.path().string();
  return {};
}

// Empty when one run of the capture, interrupted by `signal` at a random moment, kept every promise.
std::string interrupted_run_problem(const Capture& capture, int signal, std::mt19937& random) {
  auto pick = [&random](long low, long high) { return std::uniform_int_distribution<long>(low, high)(random); };
  ScratchDir dir;
  write_bytes("s.DEF", capture.script);
  if (capture.infers) {
    write_bytes(capture.table, "the old table");
    write_bytes("t.BAK", "the old backup");
  }
  reliability::Feed feed(capture.program, capture.arguments);
  for (int i = 0; i < 5000 && !feed.catches(signal); ++i) sleep_us(1000);
  if (!feed.catches(signal)) return "no handler for the signal after 5 seconds";

  // Mostly a few thousand lines, at times a long capture of many; some slowly, some at once.
  std::size_t lines = static_cast<std::size_t>(pick(0, 3) == 0 ? pick(20000, 200000) : pick(0, 4000));
  std::size_t chunk = static_cast<std::size_t>(pick(1, 500));
  long pause = pick(0, 2) == 0 ? pick(0, 300) : 0;
  std::size_t written = 0;
  while (written < lines) {
    std::string text;
    for (std::size_t i = 0; i < chunk && written < lines; ++i) text += reliability::line_text(static_cast<int>(++written)) + "\n";
    if (!feed.write(text)) return "the program ended while its input was written";
    sleep_us(pause);
  }
  bool input_ended = pick(0, 2) == 0;
  if (input_ended) feed.end_input();
  sleep_us(pick(0, 5000));
  std::size_t before = whole_records_on_disk(capture.table);
  feed.send(signal);
  int raw = feed.wait_raw();
  std::string output = feed.output();
  std::string told = program_name(capture) + ": interrupted by " + signal_name(signal) + "\n";
  if (!WIFEXITED(raw)) return "ended by signal " + std::to_string(WTERMSIG(raw)) + ", output [" + output + "]";
  // With its input ended, the run may have finished before the signal came.
  bool finished_first = input_ended && WEXITSTATUS(raw) == 0 && output.empty();
  if (!finished_first) {
    if (WEXITSTATUS(raw) != 128 + signal) return "exit status " + std::to_string(WEXITSTATUS(raw));
    if (output != told) return "the output [" + output + "]";
  }
  std::string left = spool_left();
  if (!left.empty()) return left;

  if (capture.infers) {
    std::string kept = read_bytes(capture.table);
    std::string backup = read_bytes("t.BAK");
    // Before the input ended the first pass was still reading: no table may have been made.
    if (!input_ended && kept != "the old table") return "a first pass that was interrupted replaced the old table";
    if (kept == "the old table") return backup == "the old backup" ? "" : "the old backup was replaced";
    if (backup != "the old table") return "the old table is not the backup: [" + backup + "]";
  }
  // A signal that came before the script's first capture stopped the run before it made any table.
  if (*capture.script != '\0' && !finished_first && !fs::exists(capture.table))
    return before == 0 ? "" : "the table on disk before the signal is gone";
  std::string bytes = read_bytes(capture.table);
  std::string problem = table_check::closed_table_problem(bytes, capture.writer);
  if (!problem.empty()) return problem;
  table_check::Table table;
  table_check::read_header(bytes, table, capture.writer);
  problem = reliability::first_lines_problem(bytes, table, table.count);
  if (!problem.empty()) return problem;
  if (table.count < before)
    return std::to_string(table.count) + " records, " + std::to_string(before) + " of them on disk before the signal";
  if (table.count > written) return std::to_string(table.count) + " records of " + std::to_string(written) + " lines";
  if (finished_first && table.count != written) return "a finished run with " + std::to_string(table.count) + " records";
  return {};
}

TEST(Interrupt, EverySignalAtRandomMomentsLeavesFinishedTablesOfTheLinesRead) {
  std::mt19937 random(20270103);
  for (const Capture& capture : captures()) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(std::string(capture.name) + ", " + signal_name(signal) + ", round " + std::to_string(round + 1));
        ASSERT_EQ(interrupted_run_problem(capture, signal, random), "");
      }
    }
  }
}

// A run that waits for input that never comes (a quiet pipe) ends at the signal too, with the
// lines it had; those typed without their line end are no line of the input.
TEST(Interrupt, AWaitingReadEndsAtTheSignal) {
  for (const Capture& capture : captures()) {
    SCOPED_TRACE(capture.name);
    ScratchDir dir;
    write_bytes("s.DEF", capture.script);
    reliability::Feed feed(capture.program, capture.arguments);
    for (int i = 0; i < 5000 && !feed.catches(SIGINT); ++i) sleep_us(1000);
    ASSERT_TRUE(feed.catches(SIGINT)) << "no handler after 5 seconds";
    ASSERT_TRUE(feed.write(reliability::lines(3) + "line 4 of"));
    ASSERT_TRUE(feed.running_after(200));
    feed.send(SIGINT);
    ASSERT_FALSE(feed.running_after(30000)) << "still reading";  // a machine that others load can be slow
    int raw = feed.wait_raw();
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 130);
    EXPECT_EQ(feed.output(), program_name(capture) + ": interrupted by SIGINT\n");
    if (capture.infers) {
      EXPECT_FALSE(fs::exists(capture.table));  // the first pass had not ended: no table was made
    } else {
      EXPECT_EQ(reliability::expect_closed_table_of_first_lines(capture.table, capture.writer), 3u);
    }
    EXPECT_EQ(spool_left(), "");
  }
}

// While the run cannot go on (its output is not read), the first signal waits for it; a second
// ends the run at once, by the signal.
TEST(Interrupt, ASecondSignalEndsTheRunAtOnce) {
  for (const std::string& program : {reliability::kTabsnap}) {
    ScratchDir dir;
    write_bytes("in.txt", reliability::lines(100000));
    auto [child, output] = reliability::start_with_output_pipe(program, {"-v", "t"}, "in.txt");
    ASSERT_TRUE(reliability::wait_until_held_up(child, output, "t.DBF")) << "not held up in its echo";
    // The pause counts from the moment the first was taken, which a busy machine may delay.
    ASSERT_TRUE(reliability::send_and_wait_until_taken(child, SIGINT)) << "the first signal was not taken";
    sleep_us(300000);
    int raw = 0;
    EXPECT_EQ(::waitpid(child, &raw, WNOHANG), 0) << "the first signal ended the run";
    ::kill(child, SIGINT);
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGINT);
    ::close(output);
  }
}

// `timeout` sends its signal to the program and then to its process group: the program may see it
// twice in a moment. That is one stop: the run finishes its table.
TEST(Interrupt, OneStopSentTwiceAtOnceStillFinishesTheTable) {
  ScratchDir dir;
  write_bytes("in.txt", reliability::lines(100000));
  auto [child, output] = reliability::start_with_output_pipe(reliability::kTabsnap, {"-v", "t"}, "in.txt");
  ASSERT_TRUE(reliability::wait_until_held_up(child, output, "t.DBF")) << "not held up in its echo";
  // The second as soon as the first is taken: then the system does not merge the two, and a
  // pause of the test's own, which a busy machine may stretch, cannot put it after the moment.
  ASSERT_TRUE(reliability::send_and_wait_until_taken(child, SIGTERM)) << "the first signal was not taken";
  ::kill(child, SIGTERM);
  sleep_us(300000);
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, WNOHANG), 0) << "the repeated signal ended the run";
  std::string echoed;
  char buffer[65536];
  for (ssize_t got; (got = ::read(output, buffer, sizeof buffer)) > 0;) echoed.append(buffer, got);
  ::close(output);
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGTERM);
  EXPECT_NE(echoed.find("tabsnap: interrupted by SIGTERM"), std::string::npos);
  EXPECT_EQ(table_check::closed_table_problem(read_bytes("t.DBF")), "");
}

// A script's #PIPE runs its command, then captures what it wrote: an interrupt while the command
// runs (sent to tabsnap alone, which waits for the command to end) ends the script before that
// capture. A table that no capture made yet stays as it was; one made by an earlier capture is
// finished with its records, without the command's output.
TEST(Interrupt, ASignalDuringAPipeCommandEndsTheScriptBeforeItsCapture) {
  struct Case {
    const char* script;
    bool made;
  } cases[] = {
      {"#FILE t\nline c 78\n#PIPE sleep 1; echo late\n", false},
      {"#FILE t\nline c 78\n#INLINE\nline 1 of the input\n#END\n#PIPE sleep 1; echo late\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchDir dir;
    write_bytes("s.DEF", c.script);
    write_bytes("t.DBF", "the old table");
    reliability::Feed feed(reliability::kTabsnap, {"-fs.DEF"});
    for (int i = 0; i < 5000 && !feed.catches(SIGTERM); ++i) sleep_us(1000);
    ASSERT_TRUE(feed.catches(SIGTERM)) << "no handler after 5 seconds";
    ASSERT_TRUE(feed.running_after(300));  // in the command
    feed.send(SIGTERM);
    int raw = feed.wait_raw();
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGTERM);
    EXPECT_EQ(feed.output(), "tabsnap: interrupted by SIGTERM\n");
    if (c.made) {
      EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.DBF", table_check::Writer::tabsnap), 1u);
    } else {
      EXPECT_EQ(read_bytes("t.DBF"), "the old table");
      EXPECT_FALSE(fs::exists("t.BAK"));
    }
  }
}

// A named pipe that no writer has opened yet: the signal ends the wait for one as it ends a read
// that waits. The capture's table is finished with the lines read before it (none on the command
// line; an earlier capture's in a script).
TEST(Interrupt, ASignalEndsTheWaitForANamedPipesWriter) {
  struct Case {
    std::vector<std::string> arguments;
    const char* script;
    std::size_t records;
  } cases[] = {
      {{"-ififo", "t"}, "", 0},
      {{"-fs.DEF"}, "#FILE t\nline c 78\n#INPUT first.txt\n#INPUT fifo\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    ScratchDir dir;
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    write_bytes("first.txt", reliability::lines(2));
    write_bytes("s.DEF", c.script);
    reliability::Feed feed(reliability::kTabsnap, c.arguments);
    for (int i = 0; i < 5000 && !feed.catches(SIGTERM); ++i) sleep_us(1000);
    ASSERT_TRUE(feed.catches(SIGTERM)) << "no handler after 5 seconds";
    ASSERT_TRUE(feed.running_after(300));  // waiting for a writer
    feed.send(SIGTERM);
    ASSERT_FALSE(feed.running_after(30000)) << "still waiting for a writer";
    int raw = feed.wait_raw();
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGTERM);
    EXPECT_EQ(feed.output(), "tabsnap: interrupted by SIGTERM\n");
    EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.DBF", table_check::Writer::tabsnap), c.records);
  }
}

// The lines typed at a terminal once the program reads it, then Ctrl-C once it has taken them:
// the terminal's own SIGINT to the program in the foreground of its session. The raw status.
int type_then_ctrl_c(const std::string& program, const std::vector<std::string>& arguments, const std::string& typed) {
  testing_support::TerminalRun run(program, arguments, true, "out.txt", "err.txt");
  if (!run.started()) return -1;
  for (int i = 0; i < 5000 && read_bytes("err.txt").empty(); ++i) sleep_us(1000);  // the hint: it reads
  if (!run.type(typed)) return -1;
  sleep_us(300000);
  if (!run.type("\x03")) return -1;
  return run.wait();
}

// Also while a script waits for a key (#WAIT): the wait ends, and the script with it, before
// its table was made (at its first capture): the old table stays as it was.
TEST(Interrupt, CtrlCAtATerminalFinishesTheTable) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::string typed;
    const char* table;
    std::string err;
    std::size_t records;  // in the finished table
    table_check::Writer writer;
    bool made = true;  // else the old table stays
  };
  const std::string typed = reliability::lines(2) + "line 3, not ended";
  std::vector<Case> cases = {
      {reliability::kTabsnap, {"t"}, typed, "t.DBF",
       "reading lines from the terminal; end with Ctrl-D\ntabsnap: interrupted by SIGINT\n", 2,
       table_check::Writer::tabsnap},
      {reliability::kTabsnap, {"-fs.DEF"}, "", "t.DBF", "Press any key...tabsnap: interrupted by SIGINT\n", 0,
       table_check::Writer::tabsnap, false},
      {reliability::kClassic, {"t"}, typed, "t.dbf",
       "reading lines from the terminal; end with Ctrl-D\ntabsnap-classic: interrupted by SIGINT\n", 2,
       table_check::Writer::classic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.arguments[0]);
    ScratchDir dir;
    write_bytes("s.DEF", "#FILE t\nline c 78\n#WAIT\n#INPUT con\n");
    write_bytes("t.DBF", "the old table");
    std::vector<std::string> arguments = c.arguments;
    if (c.program == reliability::kTabsnap) arguments = testing_support::with_threads_under_test(arguments);
    int raw = type_then_ctrl_c(c.program, arguments, c.typed);
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 130);
    EXPECT_EQ(read_bytes("err.txt"), c.err);
    if (c.made)
      EXPECT_EQ(reliability::expect_closed_table_of_first_lines(c.table, c.writer), c.records);
    else
      EXPECT_EQ(read_bytes(c.table), "the old table");
  }
}

}  // namespace
