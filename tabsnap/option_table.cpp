#include "tabsnap/option_table.h"

#include <span>

namespace tabsnap {

namespace {

using options::ArgumentKind;
using options::FoundOption;
using Row = options::OptionRow<OptionSettings>;

// Every long option of tabsnap, in the order that --help lists them.
const Row kOptionTable[] = {
    {{"help", ArgumentKind::None, "", "show this help with the long options, then exit"},
     [](OptionSettings& settings, const FoundOption&) -> std::string {
       settings.help = true;
       return {};
     }},
    {{"version", ArgumentKind::None, "", "show the version, then exit"},
     [](OptionSettings& settings, const FoundOption&) -> std::string {
       settings.version = true;
       return {};
     }},
};

}  // namespace

options::ParsedArguments read_long_options(const std::vector<std::string>& arguments, OptionSettings& settings) {
  return options::read_long_options(arguments, std::span<const Row>(kOptionTable), settings);
}

std::string long_options_help() {
  return "Long options:\n" + options::format_long_options_help(std::span<const Row>(kOptionTable));
}

}  // namespace tabsnap
