// The signals a run meets. An interrupt (Ctrl-C, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break
// and the console closing) asks the run to stop reading and finish its tables: the handler only
// notes it, and every read of an input looks at the note, so that a read waiting for a pipe or
// a terminal ends too. A second interrupt, while the run finishes, ends the process at once; on
// POSIX one that comes within a fifth of a second of the first is the same stop sent twice (as
// `timeout` sends it, to the program and then to its process group).
// Write failures (a reader gone, a file size limit) make the write fail instead of ending the
// process.
#pragma once

namespace platform {

// Installs the interrupt handlers; once, at the start of the program.
void catch_interrupts();

// A reader that goes away (`tabsnap t | head -2`) and a file size limit (`ulimit -f`) make a write
// fail instead of ending the process, so that the table is still finished, or cut back to its
// whole records. Commands started by run_shell get the default handling back.
void ignore_write_signals();

// The interrupt that asked the run to stop, 0 while none has. Any thread may ask.
int interrupt_signal();
inline bool interrupted() { return interrupt_signal() != 0; }
// The exit status of a run that an interrupt stopped: 128 + the signal (130, 143, 129); 130 on
// Windows.
int interrupted_exit_status();
// The interrupt as a user knows it: "SIGINT", "SIGTERM", "SIGHUP"; on Windows "Ctrl-C",
// "Ctrl-Break", "the console closing".
const char* interrupt_name();

// Waits until the descriptor has bytes to read (or its end or an error), or an interrupt came:
// false for the interrupt. For reads that could wait for ever (a pipe, a terminal).
bool wait_readable(int fd);

// What the handler does with an interrupt; for tests, which also forget it again.
void note_interrupt(int signal);
void forget_interrupt();

}  // namespace platform
