// The console as a pipeline or a careless caller leaves it: standard output a pipe whose reader
// has gone, and standard descriptors closed at start. Neither may cost the table: the run
// finishes it and ends with its usual status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reliability.h"

namespace fs = std::filesystem;
using reliability::lines;
using testing_support::ScratchDir;

namespace {

enum class Console { broken_pipe, closed_input, closed_output, closed_error };

struct Ending {
  int status = -1;  // -1 when a signal ended the process
  int signal = 0;
};

// Runs the program in the current folder with `input` on standard input and its other streams on
// a file outside it, then breaks or closes one of them as `console` says.
Ending run_with(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                Console console) {
  fs::path in = reliability::detail::temp_file(".in"), out = reliability::detail::temp_file(".out");
  testing_support::write_bytes(in, input);
  pid_t child = ::fork();
  if (child == 0) {
    int in_fd = reliability::detail::open_or_die(in, O_RDONLY);
    int out_fd = reliability::detail::open_or_die(out, O_WRONLY | O_CREAT | O_TRUNC);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(out_fd, 2);
    ::close(in_fd);
    ::close(out_fd);
    int pipe_fds[2];
    switch (console) {
      case Console::broken_pipe:
        if (::pipe(pipe_fds) != 0) ::_exit(122);
        ::close(pipe_fds[0]);  // the reader is gone before the first write
        ::dup2(pipe_fds[1], 1);
        ::close(pipe_fds[1]);
        break;
      case Console::closed_input: ::close(0); break;
      case Console::closed_output: ::close(1); break;
      case Console::closed_error: ::close(2); break;
    }
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts a command
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int raw = 0;
  while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
  }
  std::error_code ignored;
  fs::remove(in, ignored);
  fs::remove(out, ignored);
  Ending ending;
  if (WIFEXITED(raw)) ending.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) ending.signal = WTERMSIG(raw);
  return ending;
}

}  // namespace

// Every record warns about its memo field, far more text than one console buffer holds, so the
// console is written to while the capture goes on.
TEST(ClosedOutputPipe, TabsnapFinishesTheTableAndSucceeds) {
  ScratchDir dir;
  auto ending = run_with(reliability::kTabsnap, {"a1,c,30", "notes,m", "t"}, lines(3000), Console::broken_pipe);
  EXPECT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.status, 0);
  std::string bytes = testing_support::read_bytes("t.DBF");
  EXPECT_EQ(table_check::closed_table_problem(bytes), "");
  table_check::Table table;
  table_check::read_header(bytes, table);
  EXPECT_EQ(table.count, 3000u);
}

TEST(ClosedOutputPipe, ClassicFinishesTheTableAfterItsWarning) {
  ScratchDir dir;
  auto ending = run_with(reliability::kClassic, {"t", "1abc"}, lines(3), Console::broken_pipe);
  EXPECT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.status, 0);
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.dbf", table_check::Writer::classic), 3u);
}

// A closed descriptor would be the number the table gets: console text would land in it, or the
// table be read as input. Each is opened on the null device, so the input of a closed standard
// input is empty.
TEST(ClosedStandardDescriptors, TheTableStaysWhole) {
  struct Case {
    Console console;
    std::size_t records;
  } cases[] = {
      {Console::closed_input, 0}, {Console::closed_output, 5}, {Console::closed_error, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.console));
    ScratchDir dir;
    auto ending = run_with(reliability::kTabsnap, {"-v", "t"}, lines(5), c.console);
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.DBF"), c.records);
    ending = run_with(reliability::kClassic, {"t", "1abc"}, lines(5), c.console);
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.dbf", table_check::Writer::classic), c.records);
  }
}
