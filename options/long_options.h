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

// The same over a table that the caller looks options up in: find(context, name) gives the
// option of that name, or null. Nothing is copied, so a parse takes memory only for what it finds.
struct OptionFinder {
  const void* context;
  const LongOption* (*find)(const void* context, std::string_view name);
};
ParsedArguments parse_long_options(const std::vector<std::string>& arguments, OptionFinder finder);

// "-h" or "-?" alone on the command line, or "/?" alone where "/" begins options: the short
// ways of asking for what --help shows.
bool asks_for_help(const std::vector<std::string>& arguments, bool slash_leads_options);

// The error as the program prints it (two lines, each ending in a newline): what was wrong and
// where to look.
std::string usage_error(std::string_view program, std::string_view error);

// One line per option, in the table's order, the help texts aligned in one column; for --help,
// after the program's own help.
std::string format_long_options_help(std::span<const LongOption> table);

// A row of a program's table of long options: the option, and what it does to the program's
// settings (a plain struct of the program's own).
template <class Settings>
struct OptionRow {
  LongOption option;
  // Puts the option's value into the settings; returns the error for a value it refuses, or "".
  std::string (*apply)(Settings& settings, const FoundOption& found);
};

// The apply function of an option that only turns one flag of the settings on.
template <class Settings, bool Settings::*flag>
std::string set_flag(Settings& settings, const FoundOption&) {
  settings.*flag = true;
  return {};
}

template <class Settings>
std::vector<LongOption> options_of(std::span<const OptionRow<Settings>> rows) {
  std::vector<LongOption> table;
  for (const OptionRow<Settings>& row : rows) table.push_back(row.option);
  return table;
}

// parse_long_options over the rows' options, then each option found applied to the settings in
// the order given. The first option that does not read, or whose value is refused, is the error.
template <class Settings>
ParsedArguments read_long_options(const std::vector<std::string>& arguments,
                                  std::span<const OptionRow<Settings>> rows, Settings& settings) {
  auto find = [](const void* context, std::string_view name) -> const LongOption* {
    for (const OptionRow<Settings>& row : *static_cast<const std::span<const OptionRow<Settings>>*>(context))
      if (row.option.name == name) return &row.option;
    return nullptr;
  };
  ParsedArguments parsed = parse_long_options(arguments, OptionFinder{&rows, find});
  for (const FoundOption& found : parsed.options) {
    if (!parsed.error.empty()) break;
    for (const OptionRow<Settings>& row : rows)
      if (row.option.name == found.name) parsed.error = row.apply(settings, found);
  }
  return parsed;
}

template <class Settings>
std::string format_long_options_help(std::span<const OptionRow<Settings>> rows) {
  return format_long_options_help(options_of(rows));
}

}  // namespace options
