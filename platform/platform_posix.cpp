// POSIX half of the platform layer.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/native_files.h"
#include "platform/platform.h"
#include "platform/signals.h"

// POSIX leaves this declaration to the program; run_shell passes it on so that the command
// inherits the environment.
extern char** environ;

namespace platform {

Date local_date_today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 87 and 0 become 1987 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

CommandOutcome run_shell(const std::string& command_line) {
  char shell[] = "/bin/sh";
  char name[] = "sh";
  char dash_c[] = "-c";
  std::string line = command_line;
  char* argv[] = {name, dash_c, line.data(), nullptr};
  // An ignored SIGPIPE or SIGXFSZ would stay ignored in the command, which then runs on after
  // its reader has gone (`yes | head`), or past a file size limit, as no shell command expects.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  sigaddset(&default_signals, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  int spawned = posix_spawn(&child, shell, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return {};
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  CommandOutcome outcome;
  outcome.started = true;
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

void read_key_no_echo() {
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) return;  // no controlling terminal: nobody to press a key
  termios saved{};
  if (tcgetattr(tty, &saved) != 0) {
    ::close(tty);
    return;
  }
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(tty, TCSANOW, &raw) == 0) {
    // An interrupt (Ctrl-C: the terminal keeps its signals) ends the wait as any key does.
    char key = 0;
    while (wait_readable(tty) && ::read(tty, &key, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(tty, TCSANOW, &saved);
  }
  ::close(tty);
}

bool is_option_lead(char c) { return c == '-'; }

bool is_path_separator(char c) { return c == '/'; }

namespace {
FileIdentity identity_from(const struct stat& status) {
  return {true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}
}  // namespace

FileIdentity native::identity_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return identity_from(status);
}

// O_NONBLOCK only for the opening (a named pipe's would wait for a writer, and no signal ends a
// wait in open with SA_RESTART); the reads block, in wait_readable first.
int native::open_for_reading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int native::open_for_writing(const std::string& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Create: flags |= O_WRONLY | O_CREAT; break;
    case OpenMode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case OpenMode::CreateHeld: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case OpenMode::Update:
    case OpenMode::Read: flags |= O_RDWR; break;
  }
  int fd = ::open(path.c_str(), flags, mode == OpenMode::CreateHeld ? 0600 : 0666);
  if (fd < 0) return -1;
  // No name leads to a held file: nothing put in its place is read, and it goes with its
  // descriptor however the process ends.
  if (mode == OpenMode::CreateHeld) {
    ::unlink(path.c_str());
    return fd;
  }
  // A file system without such locks (EINVAL, ENOLCK) is written unlocked, as before them.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    errno = EWOULDBLOCK;
    return -1;
  }
  struct stat status {};
  if (mode == OpenMode::Create && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

namespace {
// What has no disk behind it, or a file system that keeps nothing to flush, has nothing to wait for.
bool synced_or_nothing_to_sync(int result) { return result == 0 || errno == EINVAL || errno == EROFS; }
}  // namespace

bool native::sync_descriptor(int fd) {
  if (fd < 0) return false;
  int result = ::fdatasync(fd);
  while (result != 0 && errno == EINTR) result = ::fdatasync(fd);
  return synced_or_nothing_to_sync(result);
}

bool native::reserve_space(int fd, std::int64_t offset, std::int64_t length) {
#if defined(__linux__)
  int result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length));
  while (result != 0 && errno == EINTR)
    result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length));
  return result == 0;
#else
  (void)fd, (void)offset, (void)length;
  return false;
#endif
}

bool native::give_back_reserved_space(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  int result = ::ftruncate(fd, status.st_size);
  while (result != 0 && errno == EINTR) result = ::ftruncate(fd, status.st_size);
  return result == 0;
}

bool native::sync_folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int result = ::fsync(fd);
  while (result != 0 && errno == EINTR) result = ::fsync(fd);
  bool synced = synced_or_nothing_to_sync(result);
  ::close(fd);
  return synced;
}

bool native::held_by_a_writer(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // and with it the lock, if it was had
  return held;
}

bool native::rename_replacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

FileIdentity identity_of_descriptor(int fd) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) return {};
  return identity_from(status);
}

void use_binary_stdio() {}

void open_missing_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null_device = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // open takes the lowest free number, so the null device normally lands on fd itself and must
    // then stay open; only a different number is copied onto fd and closed.
    if (null_device >= 0 && null_device != fd) {
      dup2(null_device, fd);
      ::close(null_device);
    }
  }
}

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

const char* terminal_input_hint() { return "reading lines from the terminal; end with Ctrl-D\n"; }

}  // namespace platform
