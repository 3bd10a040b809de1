#include "options/long_options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace options {
namespace {

using Args = std::vector<std::string>;

constexpr std::array<LongOption, 4> kTable{{
    {"rest", ArgumentKind::None, "", "the last field takes the rest of the line"},
    {"date-order", ArgumentKind::Required, "ORDER", "mdy, ymd or dmy"},
    {"csv", ArgumentKind::Optional, "SEP", "values separated by SEP (a comma by default)"},
    {"ignore", ArgumentKind::Required, "TEXT", "skip the lines that hold TEXT"},
}};

// An option as the test expects it: name, then "=value" when it has one.
std::vector<std::string> written(const std::vector<FoundOption>& options) {
  std::vector<std::string> lines;
  for (const FoundOption& option : options)
    lines.push_back(std::string(option.name) + (option.has_value ? "=" + option.value : ""));
  return lines;
}

TEST(LongOptions, TakesTheLongOptionsOutAndLeavesTheRestInOrder) {
  struct Case {
    Args arguments;
    std::vector<std::string> options;
    Args remaining;
    std::size_t first_operand;
  };
  const Case cases[] = {
      // Anywhere on the line, between the short options, field arguments and the table name.
      {{"-k1", "--rest", "name,c,8", "--date-order=ymd", "procs"},
       {"rest", "date-order=ymd"},
       {"-k1", "name,c,8", "procs"},
       3},
      // A required value from the next argument, whatever it looks like; the first '=' splits.
      {{"--date-order", "dmy", "--ignore", "-x", "--ignore", "--", "--ignore=a=b", "t"},
       {"date-order=dmy", "ignore=-x", "ignore=--", "ignore=a=b"},
       {"t"},
       1},
      // An optional value only after '=', possibly empty; the next argument stays.
      {{"--csv", "t", "--csv=;", "--csv="}, {"csv", "csv=;", "csv="}, {"t"}, 1},
      // "--" ends the options: what follows is left as operands, a second "--" among them.
      {{"-k1", "--rest", "--", "--date-order=ymd", "--foo", "--", "-t"},
       {"rest"},
       {"-k1", "--date-order=ymd", "--foo", "--", "-t"},
       1},
      {{"--"}, {}, {}, 0},
      // Not two dashes and a letter: the short parser's to read.
      {{"-", "-rest", "---rest", "--1", "--=x", "--\xe9"},
       {},
       {"-", "-rest", "---rest", "--1", "--=x", "--\xe9"},
       6},
      {{}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    ParsedArguments parsed = parse_long_options(c.arguments, kTable);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(written(parsed.options), c.options);
    EXPECT_EQ(parsed.remaining, c.remaining);
    EXPECT_EQ(parsed.first_operand, c.first_operand);
  }
}

TEST(LongOptions, TheFirstOptionThatDoesNotReadIsTheError) {
  struct Case {
    Args arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--foo"}, "unknown option '--foo'"},
      {{"t", "--foo=--rest"}, "unknown option '--foo'"},
      // Names are spelt in full, in the table's case.
      {{"--res"}, "unknown option '--res'"},
      {{"--Rest"}, "unknown option '--Rest'"},
      {{"--rest=yes"}, "option '--rest' takes no value"},
      {{"--rest="}, "option '--rest' takes no value"},
      {{"t", "--date-order"}, "option '--date-order' needs a value"},
      {{"--bar", "--date-order"}, "unknown option '--bar'"},
      // The value is taken whatever it looks like, so the option after it is the one at fault.
      {{"--date-order", "--foo", "--bar"}, "unknown option '--bar'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    ParsedArguments parsed = parse_long_options(c.arguments, kTable);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_TRUE(parsed.options.empty());
    EXPECT_TRUE(parsed.remaining.empty());
  }
}

// A program's rows: each option found is applied to its settings in the order given, and a
// value that a row refuses is the error.
struct Settings {
  std::vector<std::string> applied;
};
constexpr OptionRow<Settings> kRows[] = {
    {{"rest", ArgumentKind::None, "", "the last field takes the rest of the line"},
     [](Settings& settings, const FoundOption&) -> std::string {
       settings.applied.push_back("rest");
       return {};
     }},
    {{"date-order", ArgumentKind::Required, "ORDER", "mdy, ymd or dmy"},
     [](Settings& settings, const FoundOption& found) -> std::string {
       if (found.value != "ymd") return "invalid value '" + found.value + "'";
       settings.applied.push_back(found.value);
       return {};
     }},
};

TEST(LongOptions, RowsApplyTheirOptionsInOrderAndMayRefuseAValue) {
  Settings settings;
  ParsedArguments parsed = read_long_options({"--date-order=ymd", "t", "--rest"}, std::span<const OptionRow<Settings>>(kRows), settings);
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(settings.applied, (std::vector<std::string>{"ymd", "rest"}));
  EXPECT_EQ(parsed.remaining, Args{"t"});

  Settings refused;
  parsed = read_long_options({"--rest", "--date-order", "iso", "--date-order=ymd"}, std::span<const OptionRow<Settings>>(kRows), refused);
  EXPECT_EQ(parsed.error, "invalid value 'iso'");
  EXPECT_EQ(refused.applied, Args{"rest"});

  EXPECT_EQ(format_long_options_help(std::span<const OptionRow<Settings>>(kRows)),
            "  --rest              the last field takes the rest of the line\n"
            "  --date-order=ORDER  mdy, ymd or dmy\n");
}

TEST(LongOptions, TheShortWaysOfAskingForHelpStandAlone) {
  for (const char* word : {"-h", "-?"}) {
    EXPECT_TRUE(asks_for_help({word}, false)) << word;
    EXPECT_FALSE(asks_for_help({word, "t"}, false)) << word;
  }
  EXPECT_TRUE(asks_for_help({"/?"}, true));
  EXPECT_FALSE(asks_for_help({"/?"}, false));  // a name where "/" begins no option
  EXPECT_FALSE(asks_for_help({"-H"}, true));
  EXPECT_FALSE(asks_for_help({}, true));
}

TEST(LongOptions, UsageErrorNamesTheProgramAndPointsToItsHelp) {
  EXPECT_EQ(usage_error("tabsnap-classic", "unknown option '--foo'"),
            "tabsnap-classic: unknown option '--foo'\n"
            "Try 'tabsnap-classic --help' for more information.\n");
}

TEST(LongOptions, HelpAlignsTheTextsAfterTheLongestOption) {
  EXPECT_EQ(format_long_options_help(kTable),
            "  --rest              the last field takes the rest of the line\n"
            "  --date-order=ORDER  mdy, ymd or dmy\n"
            "  --csv[=SEP]         values separated by SEP (a comma by default)\n"
            "  --ignore=TEXT       skip the lines that hold TEXT\n");
  EXPECT_EQ(format_long_options_help({}), "");
}

}  // namespace
}  // namespace options
