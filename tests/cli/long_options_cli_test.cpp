// The long options of tabsnap as a user meets them: anywhere on the command line, taken out
// before the other arguments are read, refused before any file is touched, and ended by "--".
#include <gtest/gtest.h>

#include <regex>

#include "cli_support.h"

using testing_support::kHelp;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

const std::string kTryHelp = "Try 'tabsnap --help' for more information.\n";

}  // namespace

// --help anywhere, and -h, -? (and /? on Windows) alone: the help text, then the long options.
TEST(LongOptionsCli, TheWaysOfAskingForHelp) {
  ScratchDir dir;
  std::vector<std::vector<std::string>> asks = {{"--help"}, {"-t", "doc", "--help", "name,c,8"}, {"-h"}, {"-?"}};
  if (cli::target_is_windows()) asks.push_back({"/?"});
  for (const auto& arguments : asks) {
    SCOPED_TRACE(arguments[0]);
    auto help = cli::tabsnap(arguments, "not read\n");
    EXPECT_EQ(help.status, 0);
    ASSERT_EQ(help.out.substr(0, std::string(kHelp).size()), kHelp);
    std::string options = help.out.substr(std::string(kHelp).size());
    EXPECT_TRUE(std::regex_search(options, std::regex("^Long options:\n(  --[a-z-]+(\\[?=[A-Z]+\\]?)? +[^ ].*\n)+$")))
        << options;
    EXPECT_NE(options.find("\n  --help "), std::string::npos);
    EXPECT_NE(options.find("\n  --version "), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  // With anything else on the line they are options as before: "h" and "?" are illegal flags.
  auto flag = cli::tabsnap({"-h", "doc"}, "one line\n");
  EXPECT_EQ(flag.status, 0);
  EXPECT_EQ(flag.out, "Tabsnap Error: Illegal flag\n\a");
  EXPECT_TABLE(read_bytes("doc.DBF"), cli::one_field_table("DOC", 78, {"one line"}));
}

TEST(LongOptionsCli, VersionAnywhereIsOneLineWithTheVersion) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--version"}, {"doc", "--version"}}) {
    SCOPED_TRACE(arguments.back());
    ScratchDir dir;
    auto result = cli::tabsnap(arguments, "not read\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(std::regex_match(result.out, std::regex("tabsnap [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// A long option that does not read ends the run at once: two lines on standard error, status 1,
// and the table of the same name, which the run would replace, stays as it was, without backup.
TEST(LongOptionsCli, AnOptionThatDoesNotReadTouchesNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--x", "doc"}, "unknown option '--x'"},
      {{"doc", "--HELP"}, "unknown option '--HELP'"},
      {{"-t", "--vers", "doc"}, "unknown option '--vers'"},  // names are spelt in full
      {{"doc", "--help=yes"}, "option '--help' takes no value"},
      {{"--bogus", "--help", "doc"}, "unknown option '--bogus'"},
      {{"doc", "--date-order"}, "option '--date-order' needs a value"},
      {{"--date-order=iso", "doc"}, "invalid date order 'iso' for '--date-order' (mdy, ymd or dmy)"},
      {{"--rest=yes", "doc"}, "option '--rest' takes no value"},
      {{"--threads=0", "doc"}, "invalid thread count '0' for '--threads' (1 to 64)"},
      {{"--threads", "65", "doc"}, "invalid thread count '65' for '--threads' (1 to 64)"},
      {{"--threads=+2", "doc"}, "invalid thread count '+2' for '--threads' (1 to 64)"},
      {{"--rest", "--csv", "doc"}, "option '--rest' does not go with '--csv', whose values are whole already"},
      {{"--csv=tab", "-B4", "doc"},
       "option '-B' does not go with '--csv=tab': the spaces of its tabs would join the values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ScratchDir dir;
    write_bytes("doc.DBF", "an earlier table");
    auto result = cli::tabsnap(c.arguments, "a line\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tabsnap: " + c.error + "\n" + kTryHelp);
    EXPECT_TABLE(read_bytes("doc.DBF"), "an earlier table");
    EXPECT_FALSE(std::filesystem::exists("doc.BAK"));
  }
}

// What is not two dashes and a letter is read as it always was: "-" followed by the illegal
// letter "-", and then whatever options follow.
TEST(LongOptionsCli, OtherDoubleDashArgumentsAreStillShortOptions) {
  const std::string illegal = "Tabsnap Error: Illegal flag\n\a";
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{"--1", "doc"}, illegal},
      {{"---x", "doc"}, illegal + illegal},
      {{"--", "doc"}, ""},  // not an option at all: the end of the options
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ScratchDir dir;
    auto result = cli::tabsnap(c.arguments, "one line\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_TABLE(read_bytes("doc.DBF"), cli::one_field_table("DOC", 78, {"one line"}));
  }
}

// "--" ends the options: after it a width, a field argument or the table name, whatever
// it begins with; before it, short and long options as usual.
TEST(LongOptionsCli, DoubleDashEndsTheOptions) {
  const std::string illegal_name = "Tabsnap Error: Illegal field name: using LINE\n\a";
  struct Case {
    std::vector<std::string> arguments;
    std::string file;
    std::string expected;
  } cases[] = {
      {{"-t", "--", "-dash"}, "-dash.DBF", cli::one_field_table("LINE", 78, {"a", "b"})},
      {{"--", "--odd", "6"}, "--odd.DBF", cli::one_field_table("LINE", 6, {"a", "", "b"})},
      {{"--", "-t", "--"}, "--.DBF", cli::one_field_table("LINE", 78, {"a", "", "b"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    auto result = cli::tabsnap(c.arguments, "a\n\nb\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, illegal_name);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_bytes(c.file), c.expected);
  }
}
