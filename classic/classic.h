// tabsnap-classic: one table with one character field, made from the lines of standard input and
// set up entirely from the command line. The state of one run lives in ClassicRun, so that a
// test can make a fresh one with its own console, date and input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classic/classic_input.h"
#include "classic/classic_table.h"
#include "classic/console.h"
#include "classic/option_table.h"

namespace classic {

// Picked by the flag letter of the first argument.
enum class ClassicMode {
  normal,      // no flag: every line becomes a record
  empty,       // E: standard input is not read
  trim,        // T: blank lines are skipped
  field_file,  // F: reserved for a field definition file; never makes a table
  safe,        // S: the file on disk is made complete after records 1, 9, 17, ...
};

inline constexpr int kDefaultWidth = 78;
inline constexpr int kMinWidth = 3;
inline constexpr int kMaxWidth = 254;

struct ClassicRun {
  // Without an error console, what goes to standard error is kept as text in own_errors.
  ClassicRun(Console& out, ClassicTable::DateSource today, int input_fd,
             std::size_t input_block = ClassicInput::kDefaultBlock, Console* error_console = nullptr,
             platform::FileSystem& file_system = platform::system_files())
      : console(out),
        errors(error_console ? *error_console : own_errors),
        files(file_system),
        table(out, std::move(today), file_system),
        input(input_block),
        input_fd(input_fd) {}

  Console& console;  // the usage text and the tool's messages
  Console own_errors;
  Console& errors;  // standard error: the terminal hint and what the long options bring
  std::string version;  // what --version shows
  platform::FileSystem& files;  // the table, its companion and the field definition file

  OptionSettings options;  // the long options

  ClassicMode mode = ClassicMode::normal;
  std::string table_name;
  std::string field_name;
  int width = kDefaultWidth;
  bool field_name_given = false;  // on the command line, not the table's name
  bool width_given = false;

  ClassicTable table;
  ClassicInput input;
  int input_fd;  // standard input; attached only by the modes that read it
  bool input_is_terminal = false;  // lines are read from someone typing them
};

// The whole run for the given arguments (without the program's name); returns the exit status.
// The long options may stand anywhere; the tool's own arguments are what is left.
int run_classic(ClassicRun& run, const std::vector<std::string>& arguments);

// The width argument as read: a minus sign, then digits up to the first other character; no
// digits read as 0. A number beyond what the width can hold saturates, so that it stays too
// wide or too narrow instead of wrapping into some other width.
long read_width(std::string_view text);

// The next line that holds a character other than a blank (space, 0x01 to 0x1F), whole, leading
// blanks included; false at the end of the input. A line longer than max_chars comes back as its
// first max_chars characters, which stand for the whole.
bool read_nonblank_line(ClassicInput& input, std::string& buffer, std::size_t max_chars);

extern const char* const kUsageText;

}  // namespace classic
