// Windows half of the signals: a console control handler notes Ctrl-C, Ctrl-Break and the
// console closing. Windows has no SIGPIPE and no file size limit that signals: a write fails.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

#include "platform/signals.h"

namespace platform {

namespace {

std::atomic<int> noted_event{0};  // the control event + 1, 0 for none

BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  int none = 0;
  // The second: FALSE hands it to the system's handler, which ends the process at once.
  if (!noted_event.compare_exchange_strong(none, static_cast<int>(event) + 1)) return FALSE;
  // The handler runs on a thread of its own. For Ctrl-C and Ctrl-Break the run goes on and
  // finishes; when the console closes, the system ends the process as soon as the handler
  // returns, so it waits here while the run finishes its tables and exits.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void catch_interrupts() { SetConsoleCtrlHandler(on_control, TRUE); }

void ignore_write_signals() {}

// The console's own processes get the event too: the command writing into a pipe that the run
// reads ends, and the read finds the end.
int interrupt_signal() { return noted_event.load(std::memory_order_relaxed) != 0 ? 2 : 0; }

int interrupted_exit_status() { return 130; }

const char* interrupt_name() {
  switch (noted_event.load() - 1) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    default: return "the console closing";
  }
}

bool wait_readable(int) { return !interrupted(); }

void note_interrupt(int) {
  int none = 0;
  noted_event.compare_exchange_strong(none, CTRL_C_EVENT + 1);
}

void forget_interrupt() { noted_event.store(0); }

}  // namespace platform
