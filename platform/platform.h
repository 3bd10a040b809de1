// The few services that differ between POSIX and Windows: today's date, the command
// interpreter, the key read, and file-system look-ups. Everything above this layer is the same
// on both systems.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

struct Date {
  int year = 0;  // full year, e.g. 1987
  int month = 0;
  int day = 0;
};

Date local_date_today();

// How a command that run_shell ran ended.
struct CommandOutcome {
  bool started = false;  // the interpreter could be started
  int exit_status = 0;   // what it exited with
  int signal = 0;        // POSIX: the signal that ended it, 0 when it exited
  bool succeeded() const { return started && exit_status == 0 && signal == 0; }
};

// Runs the line through the system's command interpreter (/bin/sh -c on POSIX, %COMSPEC% /c on
// Windows) with this process's standard streams, and waits for it.
CommandOutcome run_shell(const std::string& command_line);

// Waits for one key on the console without showing it. Without a console (a batch run) it
// returns at once, so that it never eats the captured input nor waits for ever.
void read_key_no_echo();

// The characters that begin an option on the command line: "-", and on Windows also "/", which
// there begins no path. On POSIX "/data/out" is a path like any other.
bool is_option_lead(char c);

// The characters that end a folder in a path: "/", and on Windows also "\".
bool is_path_separator(char c);

// The last component of a path: what follows its last separator.
std::string file_name_part(const std::string& path);

// Which file a name or an open descriptor stands for, whatever names lead to it (case, links,
// "./"): the device and inode, or on Windows the volume and file index. Unknown for a name that
// names no file.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};
// Names are looked up through platform::FileSystem (files.h).
FileIdentity identity_of_descriptor(int fd);
// Both known and equal: two ways to one file.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// a to z as A to Z; every other byte as it is. Names and keywords are upper-cased this way on
// every system, whatever the locale.
inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline void ascii_upper(std::string& text) {
  for (char& c : text) c = ascii_upper(c);
}
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters A to Z equal a to z; every other byte only itself.
bool same_ignoring_case(std::string_view a, std::string_view b);

// Standard input and output carry bytes unchanged; the programs apply their own text rules.
void use_binary_stdio();

// Opens each of the standard descriptors 0, 1 and 2 that the process was started without on the
// null device. Otherwise the first file opened would take that number, and console text would
// be written into the table (or the table read as input).
void open_missing_standard_streams();

bool is_terminal(std::FILE* stream);

// The line, with its newline, that tells someone at a terminal that the program now reads the
// lines they type, and which keys end them.
const char* terminal_input_hint();

// The seam through which tabsnap reaches the services that a test must replace.
class Services {
 public:
  virtual ~Services() = default;
  virtual Date today() = 0;
  virtual CommandOutcome run_shell(const std::string& command_line) = 0;
  virtual void read_key() = 0;
};

class SystemServices final : public Services {
 public:
  Date today() override { return local_date_today(); }
  CommandOutcome run_shell(const std::string& command_line) override { return platform::run_shell(command_line); }
  void read_key() override { read_key_no_echo(); }
};

}  // namespace platform
