// POSIX half of the signals: handlers that note an interrupt and wake every read that waits.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/signals.h"

namespace platform {

namespace {

std::atomic<int> noted_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");
// A pipe that the handler writes a byte into and that nobody reads: once an interrupt has come it
// stays readable, so that every wait_readable, on every thread, wakes and sees it.
int wake_read = -1;
int wake_write = -1;

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// One stop is often sent twice at once: `timeout` signals the program and then its whole process
// group, a service manager sends SIGTERM and SIGHUP together. Interrupts that come this soon after
// the first are that same stop, not a user who will not wait for the finishing.
constexpr long long kOneStopMs = 200;
std::atomic<long long> first_noted_ms{0};
static_assert(std::atomic<long long>::is_always_lock_free, "the handler may only touch a lock-free atomic");

long long monotonic_ms() {  // clock_gettime may be called in a signal handler
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void on_interrupt(int signal) {
  int saved = errno;
  int none = 0;
  if (noted_signal.compare_exchange_strong(none, signal)) {
    first_noted_ms.store(monotonic_ms());
    if (wake_write >= 0) {
      char byte = 0;
      [[maybe_unused]] ssize_t written = ::write(wake_write, &byte, 1);
    }
  } else if (long long first = first_noted_ms.load(); first != 0 && monotonic_ms() - first >= kOneStopMs) {
    // A later one: the user will not wait for the finishing.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  errno = saved;
}

}  // namespace

void catch_interrupts() {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read = wake[0];
    wake_write = wake[1];
  }
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : kInterrupts) sigaddset(&action.sa_mask, signal);
  // Restarted: a write to a slow pipe or terminal goes on. The reads that could wait for ever wait
  // in wait_readable instead, which the handler's byte in the wake pipe ends on every thread.
  action.sa_flags = SA_RESTART;
  for (int signal : kInterrupts) {
    // An interrupt ignored by whoever started the run (nohup, a shell's background job) stays
    // ignored, as the user meant.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

void ignore_write_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

int interrupt_signal() { return noted_signal.load(std::memory_order_relaxed); }

int interrupted_exit_status() { return 128 + interrupt_signal(); }

const char* interrupt_name() {
  switch (interrupt_signal()) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

bool wait_readable(int fd) {
  pollfd waits[2] = {{fd, POLLIN, 0}, {wake_read, POLLIN, 0}};
  for (;;) {
    if (interrupted()) return false;
    int ready = ::poll(waits, wake_read >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) return true;  // the read itself reports what is wrong
    if (ready > 0) return !interrupted();
  }
}

void note_interrupt(int signal) { on_interrupt(signal); }

void forget_interrupt() {
  noted_signal.store(0);
  first_noted_ms.store(0);
  if (wake_read >= 0) {
    char bytes[16];
    while (::read(wake_read, bytes, sizeof bytes) > 0) {
    }
  }
}

}  // namespace platform
