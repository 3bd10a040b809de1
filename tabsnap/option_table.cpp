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
    {{"csv", ArgumentKind::Optional, "SEPARATOR", "records with quotes, split at SEPARATOR: , by default, tab or any character"},
     [](OptionSettings& settings, const FoundOption& found) -> std::string {
       char separator = ',';
       if (found.has_value) {
         if (found.value == "tab" || found.value == "\\t")
           separator = '\t';
         else if (found.value.size() == 1 && found.value[0] != '"')
           separator = found.value[0];
         else
           return "option '--csv' takes one character but '\"', or tab or \\t, not '" + found.value + "'";
       }
       settings.csv = true;
       settings.csv_separator = separator;
       return {};
     }},
    {{"header", ArgumentKind::None, "", "the first line names the fields (skipped when fields are given)"},
     [](OptionSettings& settings, const FoundOption&) -> std::string {
       settings.header_line = true;
       return {};
     }},
    {{"infer", ArgumentKind::None, "", "the fields' types and sizes from the data (default with --header)"},
     [](OptionSettings& settings, const FoundOption&) -> std::string {
       settings.inference = OptionSettings::Inference::On;
       return {};
     }},
    {{"no-infer", ArgumentKind::None, "", "with --header, every column a C 78 field"},
     [](OptionSettings& settings, const FoundOption&) -> std::string {
       settings.inference = OptionSettings::Inference::Off;
       return {};
     }},
    {{"dry-run", ArgumentKind::None, "", "print the inferred fields; write nothing"},
     [](OptionSettings& settings, const FoundOption&) -> std::string {
       settings.dry_run = true;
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
