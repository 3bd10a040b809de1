// A program run with a pseudo-terminal as its standard input, as at a user's terminal: the test
// types keys on the terminal's other side and waits for the program's end; standard output and
// error go to files. As the controlling terminal of a session of its own, the terminal turns
// Ctrl-C into its own SIGINT to the program, as a shell's terminal does. POSIX only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class TerminalRun {
 public:
  // Starts the program; every signal at its default in it. `controlling`: the terminal is the
  // controlling terminal of the program's own session.
  TerminalRun(const std::string& program, const std::vector<std::string>& arguments, bool controlling,
              const std::string& out, const std::string& err) {
    terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) return;
    std::string typist_side = ::ptsname(terminal_);
    std::vector<std::string> words = arguments;
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    child_ = ::fork();
    if (child_ != 0) return;
    if (controlling) ::setsid();  // the terminal opened next becomes the session's controlling terminal
    int input = ::open(typist_side.c_str(), controlling ? O_RDWR : O_RDWR | O_NOCTTY);
    int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || out_fd < 0 || err_fd < 0 || ::dup2(input, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
        ::dup2(err_fd, 2) < 0)
      ::_exit(126);
    ::close(terminal_);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(signal, SIG_DFL);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;
  ~TerminalRun() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (terminal_ >= 0) ::close(terminal_);
  }

  bool started() const { return child_ > 0; }

  // The keys, as typed; false (and the program killed) when the terminal does not take them.
  bool type(const std::string& keys) {
    if (::write(terminal_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size())) return true;
    ::kill(child_, SIGKILL);
    return false;
  }

  // The raw status of waitpid at the program's end; killed after `limit`.
  int wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    int raw = -1;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (::waitpid(child_, &raw, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, &raw, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    child_ = -1;
    return raw;
  }

 private:
  int terminal_ = -1;
  pid_t child_ = -1;
};

}  // namespace testing_support
