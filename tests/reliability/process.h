// Starts a built program as another process, as a user's shell starts it (every signal at its
// default, none blocked), with the few things a fault test must control that a shell line cannot:
// a file size limit, a run without root's power to pass over file permissions, the peak memory of
// the run, and a pipe on standard input that the test writes to line by line and may cut off
// with a signal at any moment.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "scratch_files.h"
#include "threads_under_test.h"

namespace reliability {

// What the run is given.
struct Launch {
  std::vector<std::string> arguments;  // without the program's name
  std::string input;                    // standard input, unless input_path names a file
  std::string input_path;
  long long file_size_limit = -1;       // bytes
  bool without_override = false;        // file permissions bind even when the tests run as root
  bool measure_memory = false;          // the peak goes to Outcome::peak_memory_kb
};

struct Outcome {
  int status = -1;      // exit status, or -1 when a signal ended the process
  int signal = 0;       // the signal that ended it
  std::string out;
  std::string err;
  // The program's largest resident set, when asked for. It is measured by GNU time, which starts
  // the program from its own small process: a child forked from the test would count the test's
  // pages too.
  long peak_memory_kb = 0;
};

inline bool running_as_root() { return ::geteuid() == 0; }

// In the child, before exec: root keeps reading and writing files whatever their permission bits
// say, through the capabilities below. Taken out of the bounding set they do not come back with
// exec. False when that cannot be done here.
inline bool drop_permission_override() {
  if (!running_as_root()) return true;
  for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    unsigned bit = 1u << capability;  // both are below 32
    data[0].effective &= ~bit;
    data[0].permitted &= ~bit;
    data[0].inheritable &= ~bit;
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Whether a child could be started without the override: checked once by trying it.
inline bool can_drop_permission_override() {
  static const bool possible = [] {
    pid_t child = ::fork();
    if (child == 0) ::_exit(drop_permission_override() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return possible;
}

namespace detail {

inline std::filesystem::path temp_file(const char* suffix) {
  static int counter = 0;
  return std::filesystem::temp_directory_path() /
         ("tabsnap-reliability-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + suffix);
}

// The child's half: standard streams, limits, then the program.
[[noreturn]] inline void become(const std::string& program, const std::vector<std::string>& arguments, int input_fd,
                                int out_fd, int err_fd, long long file_size_limit, bool without_override) {
  ::dup2(input_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  // The test ignores SIGPIPE; an ignored signal would stay ignored across exec.
  for (int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (file_size_limit >= 0) {
    rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(120);
  }
  if (without_override && !drop_permission_override()) ::_exit(121);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

// The arguments that the program is given: tabsnap's with the threads under test.
inline std::vector<std::string> arguments_under_test(const std::string& program, std::vector<std::string> arguments) {
#ifdef TABSNAP_PATH
  if (program == TABSNAP_PATH) return testing_support::with_threads_under_test(std::move(arguments));
#endif
  return arguments;
}

inline int open_or_die(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return fd;
}

}  // namespace detail

// Runs the program to its end in the current folder. Its output comes back through pipes, which
// no file size limit touches.
inline Outcome run(const std::string& program, const Launch& launch) {
  namespace fs = std::filesystem;
  fs::path in = launch.input_path.empty() ? detail::temp_file(".in") : fs::path(launch.input_path);
  if (launch.input_path.empty()) testing_support::write_bytes(in, launch.input);
  int input_fd = detail::open_or_die(in, O_RDONLY);
  fs::path memory = detail::temp_file(".memory");
  std::string command = program;
  std::vector<std::string> arguments = detail::arguments_under_test(program, launch.arguments);
  if (launch.measure_memory) {
    command = "/usr/bin/time";
    arguments.insert(arguments.begin(), {"-f", "%M", "-o", memory.string(), program});
  }
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) std::abort();
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    detail::become(command, arguments, input_fd, out_pipe[1], err_pipe[1], launch.file_size_limit,
                   launch.without_override);
  }
  ::close(input_fd);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Outcome outcome;
  pollfd streams[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* texts[2] = {&outcome.out, &outcome.err};
  int open_streams = 2;
  while (open_streams > 0) {
    if (::poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char block[65536];
      ssize_t got = ::read(streams[i].fd, block, sizeof block);
      if (got > 0) {
        texts[i]->append(block, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(streams[i].fd);
        streams[i].fd = -1;
        --open_streams;
      }
    }
  }
  int raw = 0;
  while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) outcome.signal = WTERMSIG(raw);
  std::error_code ignored;
  if (launch.measure_memory) {
    // The last line: before it GNU time tells of a status other than 0.
    std::string report = testing_support::read_bytes(memory);
    while (!report.empty() && report.back() == '\n') report.pop_back();
    outcome.peak_memory_kb = std::atol(report.c_str() + (report.rfind('\n') + 1));
    fs::remove(memory, ignored);
  }
  if (launch.input_path.empty()) fs::remove(in, ignored);
  return outcome;
}

// A program started with standard input from a file and its standard output and error into a
// pipe that the test reads only when it chooses: once the pipe is full, the program waits in its
// next write (the echo of -v, say).
struct PipedRun {
  pid_t child = -1;
  int output = -1;  // the pipe's reading end
};

inline PipedRun start_with_output_pipe(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::filesystem::path& input_path) {
  int input_fd = detail::open_or_die(input_path, O_RDONLY);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::abort();
  std::vector<std::string> given = detail::arguments_under_test(program, arguments);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    detail::become(program, given, input_fd, pipe_fds[1], pipe_fds[1], -1, false);
  }
  ::close(input_fd);
  ::close(pipe_fds[1]);
  return {child, pipe_fds[0]};
}

// Whether the signal is in one of the signal sets that /proc/PID/status shows: `field` is
// "SigCgt" (caught), "ShdPnd" (sent to the process, not yet taken by a thread) or "SigPnd" (its
// main thread's own, not yet taken).
inline bool in_signal_set(pid_t process, const char* field, int signal) {
  std::string status = testing_support::read_bytes("/proc/" + std::to_string(process) + "/status");
  std::size_t at = status.find(std::string(field) + ":\t");
  if (at == std::string::npos) return false;
  unsigned long long mask = std::strtoull(status.c_str() + at + std::char_traits<char>::length(field) + 2, nullptr, 16);
  return (mask >> (signal - 1)) & 1;
}

// Waits, five seconds at the most, until the process sleeps with `file` made and its `output`
// pipe full: held up in a write to it, once it has begun its table (Linux's /proc). Its sleep
// alone tells nothing: the thread that writes also sleeps while worker threads convert. False
// when it was not held up in that time.
inline bool wait_until_held_up(pid_t child, int output, const std::filesystem::path& file) {
  int capacity = ::fcntl(output, F_GETPIPE_SZ);
  for (int i = 0; i < 5000; ++i) {
    std::string status = testing_support::read_bytes("/proc/" + std::to_string(child) + "/status");
    int held = 0;
    if (::ioctl(output, FIONREAD, &held) == 0 && held >= capacity && status.find("State:\tS") != std::string::npos &&
        std::filesystem::exists(file))
      return true;
    ::usleep(1000);
  }
  return false;
}

// Sends the signal and waits, five seconds at the most, until a thread of the process has taken
// it: its handler runs from then on, and the same signal sent again is a second one, not merged
// with it by the system. False when it was not taken in that time.
inline bool send_and_wait_until_taken(pid_t child, int signal) {
  if (::kill(child, signal) != 0) return false;
  for (int i = 0; i < 5000; ++i) {
    if (!in_signal_set(child, "ShdPnd", signal) && !in_signal_set(child, "SigPnd", signal)) return true;
    ::usleep(1000);
  }
  return false;
}

// A program that reads its standard input from a pipe held by the test.
class Feed {
 public:
  Feed(const std::string& program, const std::vector<std::string>& arguments, bool without_override = false)
      : out_(detail::temp_file(".out")) {
    ::signal(SIGPIPE, SIG_IGN);  // a write after the program's end fails instead of ending the test
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) std::abort();
    int out_fd = detail::open_or_die(out_, O_WRONLY | O_CREAT | O_TRUNC);
    child_ = ::fork();
    if (child_ == 0) {
      ::close(pipe_fds[1]);
      detail::become(program, detail::arguments_under_test(program, arguments), pipe_fds[0], out_fd, out_fd, -1,
                     without_override);
    }
    ::close(pipe_fds[0]);
    ::close(out_fd);
    writer_ = pipe_fds[1];
  }
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;
  ~Feed() {
    if (writer_ >= 0) ::close(writer_);
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(out_, ignored);
  }

  // Writes all of `bytes`; false when the program has gone.
  bool write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t written = ::write(writer_, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      done += static_cast<std::size_t>(written);
    }
    return true;
  }

  // Ends the input and waits; returns the exit status (-1 after a signal).
  int finish() {
    ::close(writer_);
    writer_ = -1;
    return wait();
  }

  // Ends the program at once, wherever it is.
  void kill() {
    ::kill(child_, SIGKILL);
    wait();
  }

  // Ends the input; the program reads on to its end.
  void end_input() {
    ::close(writer_);
    writer_ = -1;
  }

  // Sends the signal, without waiting.
  void send(int signal) const { ::kill(child_, signal); }

  // Whether the program is still running: it has not ended, after waiting up to `milliseconds`.
  bool running_after(int milliseconds) {
    for (int waited = 0;; ++waited) {
      int raw = 0;
      if (::waitpid(child_, &raw, WNOHANG) == child_) {
        child_ = -1;
        ended_ = raw;
        return false;
      }
      if (waited >= milliseconds) return true;
      ::usleep(1000);
    }
  }

  // Waits for the end; the raw status of waitpid.
  int wait_raw() {
    if (child_ < 0) return ended_;
    int raw = 0;
    while (::waitpid(child_, &raw, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    ended_ = raw;
    return raw;
  }

  // Whether the program has installed a handler for the signal yet (Linux's /proc).
  bool catches(int signal) const { return in_signal_set(child_, "SigCgt", signal); }

  // What the program wrote on standard output and error so far.
  std::string output() const { return testing_support::read_bytes(out_); }

 private:
  int wait() {
    int raw = wait_raw();
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::filesystem::path out_;
  pid_t child_ = -1;
  int ended_ = 0;  // the raw status, once waited for
  int writer_ = -1;
};

}  // namespace reliability
