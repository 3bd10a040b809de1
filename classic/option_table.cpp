#include "classic/option_table.h"

#include <span>

namespace classic {

namespace {

using options::ArgumentKind;
using options::FoundOption;
using Row = options::OptionRow<OptionSettings>;

// Every long option of tabsnap-classic, in the order that --help lists them.
const Row kOptionTable[] = {
    {{"help", ArgumentKind::None, "", "show this usage text with the long options, then exit"},
     options::set_flag<OptionSettings, &OptionSettings::help>},
    {{"version", ArgumentKind::None, "", "show the version, then exit"},
     options::set_flag<OptionSettings, &OptionSettings::version>},
    {{"summary", ArgumentKind::None, "", "at the end, the table's line on standard error"},
     options::set_flag<OptionSettings, &OptionSettings::summary>},
    {{"strict", ArgumentKind::None, "", "--summary; status 2 if characters were written as ?"},
     [](OptionSettings& settings, const FoundOption&) -> std::string {
       settings.summary = settings.strict = true;
       return {};
     }},
    {{"quiet", ArgumentKind::None, "", "no warnings that repeat per record (there are none)"},
     options::set_flag<OptionSettings, &OptionSettings::quiet>},
    {{"append", ArgumentKind::None, "", "add the lines to the end of an existing table, its field kept"},
     options::set_flag<OptionSettings, &OptionSettings::append>},
    {{"encoding", ArgumentKind::Required, "NAME", "text in code page NAME (cp1252, cp850, ...) or utf-8"},
     [](OptionSettings& settings, const FoundOption& found) {
       return platform::choose_encoding(settings.encodings, platform::EncodingUse::Table, found.value);
     }},
    {{"input-encoding", ArgumentKind::Required, "NAME", "the input's encoding when it is not utf-8 (latin1, ...)"},
     [](OptionSettings& settings, const FoundOption& found) {
       return platform::choose_encoding(settings.encodings, platform::EncodingUse::Input, found.value);
     }},
};

}  // namespace

options::ParsedArguments read_long_options(const std::vector<std::string>& arguments, OptionSettings& settings) {
  return options::read_long_options(arguments, std::span<const Row>(kOptionTable), settings);
}

std::string long_options_help() {
  return "Long options:\n" + options::format_long_options_help(std::span<const Row>(kOptionTable));
}

}  // namespace classic
