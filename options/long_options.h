// Long options in GNU form (--name, --name=value, --name value), shared by both programs: each
// program's table of them, the parse that takes them out of its arguments and leaves the rest,
// in order, to its own short-option parser, and their lines of help.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace options {

enum class ArgumentKind {
  None,      // --name
  Required,  // --name=value or --name value
  Optional,  // --name or --name=value; never the next argument, which may be an operand
};

struct LongOption {
  std::string_view name;         // without the dashes: "date-order"
  ArgumentKind argument = ArgumentKind::None;
  std::string_view placeholder;  // the value's name in the help: "ORDER" gives --date-order=ORDER
  std::string_view help;         // one line
};

struct FoundOption {
  std::string_view name;  // the table's name, so it outlives the arguments
  std::string value;
  bool has_value = false;  // false for a flag, and for an optional value left out
};

struct ParsedArguments {
  std::string error;  // empty when the arguments read; then the rest holds
  std::vector<FoundOption> options;    // in the order given, repeats included
  std::vector<std::string> remaining;  // every other argument, in order, without the "--"
  // remaining[first_operand] and those after it came after "--": operands, whatever they look
  // like. remaining.size() when there was no "--".
  std::size_t first_operand = 0;
};

// Takes the long options out of ARGUMENTS (without the program's name). A long option is an
// argument of two dashes and a letter, before any "--"; its name must be in TABLE, spelt in
// full. The first one that does not read gives the error, and nothing else.
ParsedArguments parse_long_options(const std::vector<std::string>& arguments,
                                   std::span<const LongOption> table);

// The error as the program prints it (two lines, each ending in a newline): what was wrong and
// where to look.
std::string usage_error(std::string_view program, std::string_view error);

// One line per option, in the table's order, the help texts aligned in one column; for --help,
// after the program's own help.
std::string format_long_options_help(std::span<const LongOption> table);

}  // namespace options
