/*
 * Defines the long options as rows that pair a name, an argument kind and a help text with a
 * handler storing into OptionSettings. A handler returns an empty string when it accepts its value
 * and the error message when it does not. The handlers written here look at their own option
 * alone, so conflicts between options are left to check_long_options, which has to run after all
 * the options are stored.
 */
#include "tabsnap/option_table.h"

#include <charconv>
#include <span>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace tabsnap {

namespace {

using options::ArgumentKind;
using options::FoundOption;
using Row = options::OptionRow<OptionSettings>;

// Both the limit in thread_count and the number shown in the error message for --threads.
constexpr int kMaxThreads = 64;

// A thread count of 1 to kMaxThreads written in decimal digits alone; 0 for anything else.
int thread_count(const std::string& text) {
  int count = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, count);
  // from_chars accepts a minus, so "-3" would otherwise come back as -3, not 0. It stops at the
  // first character that is no digit, so "8x" fails on stop, while " 8" and "+8" fail on error, as
  // does a number too large for an int.
  if (text.empty() || text[0] == '-' || error != std::errc{} || stop != end || count > kMaxThreads) return 0;
  return count;
}

// Compares with the names that date_order_name gives, in either case, so "YMD" and "ymd" are the
// same order.
std::optional<DateOrder> date_order_named(const std::string& name) {
  for (DateOrder order : kDateOrders)
    if (platform::same_ignoring_case(name, date_order_name(order))) return order;
  return std::nullopt;
}

// Every long option of tabsnap, in the order that --help lists them.
const Row kOptionTable[] = {
    options::help_row<OptionSettings>("show this help with the long options, then exit"),
    options::version_row<OptionSettings>(),
    {{"rest", ArgumentKind::None, "", "the last field takes the rest of the line, not a word"},
     options::set_flag<OptionSettings, &OptionSettings::rest_of_line>},
    {{"date-order", ArgumentKind::Required, "ORDER", "dates read mdy, ymd or dmy (a script's #DATE wins)"},
     [](OptionSettings& settings, const FoundOption& found) -> std::string {
       // A name that is not known leaves this empty, even after an earlier valid --date-order; the
       // returned message is what reports it.
       settings.date_order = date_order_named(found.value);
       if (settings.date_order) return {};
       return "invalid date order '" + found.value + "' for '--date-order' (mdy, ymd or dmy)";
     }},
    options::summary_row<OptionSettings>("at the end, a line per table on standard error: what it lost"),
    options::strict_row<OptionSettings>("--summary, and exit status 2 if a table lost a value"),
    options::quiet_row<OptionSettings>("no warnings that repeat for every record"),
    {{"csv", ArgumentKind::Optional, "SEPARATOR",
      "records with quotes, split at SEPARATOR: , by default, tab or any ASCII character"},
     [](OptionSettings& settings, const FoundOption& found) -> std::string {
       // Chosen in a local first, so that a refused separator leaves the settings as they were.
       char separator = ',';
       if (found.has_value) {
         // The second form is a backslash and a t as typed, two characters. In the next test the
         // cast matters: where char is signed, a byte such as 0xE9 would be negative and pass as
         // below 0x80. An empty value has size 0 and is refused.
         if (platform::same_ignoring_case(found.value, "tab") || found.value == "\\t")
           separator = '\t';
         else if (found.value.size() == 1 && found.value[0] != '"' && static_cast<unsigned char>(found.value[0]) < 0x80)
           separator = found.value[0];
         else
           return "invalid separator '" + found.value +
                  "' for '--csv' (one ASCII character other than a double quote, or tab)";
       }
       settings.csv = true;
       settings.csv_separator = separator;
       return {};
     }},
    {{"header", ArgumentKind::None, "", "the first line names the fields (skipped when fields are given)"},
     options::set_flag<OptionSettings, &OptionSettings::header_line>},
    {{"infer", ArgumentKind::None, "", "the fields' types and sizes from the data (default with --header)"},
     [](OptionSettings& settings, const FoundOption&) -> std::string {
       // Shares one setting with --no-infer, so whichever of the two is handled last holds. With
       // neither, Default leaves the choice to infers_structure.
       settings.inference = OptionSettings::Inference::On;
       return {};
     }},
    {{"no-infer", ArgumentKind::None, "", "with --header, every column a C 78 field"},
     [](OptionSettings& settings, const FoundOption&) -> std::string {
       settings.inference = OptionSettings::Inference::Off;
       return {};
     }},
    {{"dry-run", ArgumentKind::None, "", "print the inferred fields; write nothing"},
     options::set_flag<OptionSettings, &OptionSettings::dry_run>},
    {{"append", ArgumentKind::None, "", "add the records to the end of an existing table, its fields kept"},
     options::set_flag<OptionSettings, &OptionSettings::append>},
    {{"memo", ArgumentKind::None, "", "memo fields take their text into the .DBT; with --infer, long text is M"},
     options::set_flag<OptionSettings, &OptionSettings::memo>},
    {{"json", ArgumentKind::None, "", "records are JSON objects (JSON Lines or an array), fields from the keys"},
     options::set_flag<OptionSettings, &OptionSettings::json>},
    {{"threads", ArgumentKind::Required, "N", "convert on N threads (default: the cores, at most 8)"},
     [](OptionSettings& settings, const FoundOption& found) -> std::string {
       // In the settings 0 means the default number of threads, but here it marks a refused value:
       // "--threads=0" gets the message, not the default.
       settings.threads = thread_count(found.value);
       if (settings.threads > 0) return {};
       return "invalid thread count '" + found.value + "' for '--threads' (1 to " + std::to_string(kMaxThreads) + ")";
     }},
    options::encoding_row<OptionSettings>(),
    options::input_encoding_row<OptionSettings>(),
    options::sync_row<OptionSettings>(),
};

}  // namespace

std::span<const Row> long_option_rows() { return kOptionTable; }

std::string check_long_options(const OptionSettings& settings) {
  // Only Off conflicts with JSON; an explicit --infer asks for what JSON does by default.
  if (settings.json && (settings.csv || settings.header_line || settings.inference == OptionSettings::Inference::Off))
    return "option '--json' does not go with '--csv', '--header' or '--no-infer'";
  // The encoding is tested only when one was given, and naming UTF-8 explicitly is accepted.
  if (settings.json && settings.encodings.input && !settings.encodings.input->is_utf8())
    return "option '--json' reads UTF-8, as JSON is written, not '--input-encoding=" +
           std::string(settings.encodings.input->name) + "'";
  return {};
}

}  // namespace tabsnap
