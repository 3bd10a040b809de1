/*
 * Keeps the long options as constant rows that long_option_rows hands out and long_options_help
 * turns into text. The rows made by options:: functions take only the wording that differs here;
 * append is written out in full and names the OptionSettings field it sets.
 */
#include "classic/option_table.h"

#include <span>

namespace classic {

namespace {

using options::ArgumentKind;
using Row = options::OptionRow<OptionSettings>;

// Every long option of tabsnap-classic, in the order that --help lists them.
const Row kOptionTable[] = {
    options::help_row<OptionSettings>("show this usage text with the long options, then exit"),
    options::version_row<OptionSettings>(),
    options::summary_row<OptionSettings>("at the end, the table's line on standard error"),
    options::strict_row<OptionSettings>("--summary; status 2 if characters were written as ?"),
    options::quiet_row<OptionSettings>("no warnings that repeat per record (there are none)"),
    {{"append", ArgumentKind::None, "", "add the lines to the end of an existing table, its field kept"},
     options::set_flag<OptionSettings, &OptionSettings::append>},
    options::encoding_row<OptionSettings>(),
    options::input_encoding_row<OptionSettings>(),
    options::sync_row<OptionSettings>(),
};

}  // namespace

// The array has static storage, so the span stays valid after the call.
std::span<const Row> long_option_rows() { return kOptionTable; }

std::string long_options_help() { return options::long_options_help(long_option_rows()); }

}  // namespace classic
