/*
 * Sorts a command line into long options, looked up by name, and the arguments left for another
 * parser, and builds the help and error texts. The overload that takes a table wraps it in an
 * OptionFinder and passes it to the other, which does the work in one pass from left to right. A
 * failure comes back as text in the result, so callers must look at the error before they use the
 * rest.
 */
#include "options/long_options.h"

#include <algorithm>
#include <utility>

namespace options {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The size is tested first, so argument[2] is read only where it exists; a bare "--" is too short
// to pass.
bool is_long_option(std::string_view argument) {
  return argument.size() > 2 && argument[0] == '-' && argument[1] == '-' && is_letter(argument[2]);
}

const LongOption* find_option(std::span<const LongOption> table, std::string_view name) {
  for (const LongOption& option : table)
    if (option.name == name) return &option;
  return nullptr;
}

// Starts from a fresh result, so the options and arguments gathered before the error are dropped.
ParsedArguments failed(std::string error) {
  ParsedArguments parsed;
  parsed.error = std::move(error);
  return parsed;
}

std::string quoted(std::string_view name) { return "'--" + std::string(name) + "'"; }

// The left column of an option's help line: --name, --name=VALUE or --name[=VALUE].
std::string synopsis(const LongOption& option) {
  std::string text = "--";
  text += option.name;
  switch (option.argument) {
    case ArgumentKind::None: break;
    case ArgumentKind::Required:
      text += '=';
      text += option.placeholder;
      break;
    case ArgumentKind::Optional:
      text += "[=";
      text += option.placeholder;
      text += ']';
      break;
  }
  return text;
}

}  // namespace

ParsedArguments parse_long_options(const std::vector<std::string>& arguments,
                                   std::span<const LongOption> table) {
  // Captures nothing, so that it converts to the plain function pointer in OptionFinder; the table
  // reaches it through the context, which points at this call's own parameter.
  auto find = [](const void* context, std::string_view name) {
    return find_option(*static_cast<const std::span<const LongOption>*>(context), name);
  };
  return parse_long_options(arguments, OptionFinder{&table, find});
}

ParsedArguments parse_long_options(const std::vector<std::string>& arguments, OptionFinder finder) {
  ParsedArguments parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (!options_ended && argument == "--") {
      options_ended = true;
      // The next argument kept will get this index.
      parsed.first_operand = parsed.remaining.size();
      continue;
    }
    if (options_ended || !is_long_option(argument)) {
      parsed.remaining.push_back(arguments[i]);
      continue;
    }

    std::string_view name = argument.substr(2);
    std::size_t equals = name.find('=');
    bool has_value = equals != std::string_view::npos;
    // The value is cut out before the name is shortened, since both are views of the same text:
    // "ignore=a=b" gives "a=b", then "ignore".
    std::string_view value = has_value ? name.substr(equals + 1) : std::string_view();
    if (has_value) name = name.substr(0, equals);

    const LongOption* option = finder.find(finder.context, name);
    if (option == nullptr) return failed("unknown option " + quoted(name));
    switch (option->argument) {
      case ArgumentKind::None:
        if (has_value) return failed("option " + quoted(name) + " takes no value");
        break;
      case ArgumentKind::Required:
        if (!has_value) {
          if (i + 1 == arguments.size()) return failed("option " + quoted(name) + " needs a value");
          // Moving i on keeps the loop from reading the value as an argument, so a "--" taken here
          // does not end the options.
          value = arguments[++i];
          has_value = true;
        }
        break;
      case ArgumentKind::Optional: break;
    }
    parsed.options.push_back({option->name, std::string(value), has_value});
  }
  if (!options_ended) parsed.first_operand = parsed.remaining.size();
  return parsed;
}

bool asks_for_help(const std::vector<std::string>& arguments, bool slash_leads_options) {
  if (arguments.size() != 1) return false;
  const std::string& word = arguments[0];
  return word == "-h" || word == "-?" || (slash_leads_options && word == "/?");
}

std::string usage_error(std::string_view program, std::string_view error) {
  std::string text(program);
  text += ": ";
  text += error;
  text += "\nTry '";
  text += program;
  text += " --help' for more information.\n";
  return text;
}

std::string format_long_options_help(std::span<const LongOption> table) {
  std::size_t width = 0;
  for (const LongOption& option : table) width = std::max(width, synopsis(option).size());
  std::string text;
  for (const LongOption& option : table) {
    std::string left = synopsis(option);
    text += "  ";
    text += left;
    // The width is the longest left column, so the subtraction cannot wrap: beside
    // "--date-order=ORDER" (18), "--rest" (6) gets 14 spaces.
    text.append(width - left.size() + 2, ' ');
    text += option.help;
    text += '\n';
  }
  return text;
}

}  // namespace options
