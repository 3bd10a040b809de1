// --help and --version, each alone on the command line; any other use of the words, and any
// other argument that begins with "--", is read as options the way it always was.
#include <gtest/gtest.h>

#include <regex>

#include "cli_support.h"

using testing_support::read_bytes;
using testing_support::ScratchDir;

TEST(VersionCli, HelpAloneIsTheHelpTextWithSuccess) {
  ScratchDir dir;
  auto without_arguments = cli::tabsnap({});
  auto help = cli::tabsnap({"--help"}, "not read\n");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(without_arguments.status, 1);
  EXPECT_EQ(help.out, without_arguments.out);
  EXPECT_EQ(help.out.substr(0, 72), "\nCreates, and captures external program output in, dBase III .DBF files\n");
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(VersionCli, VersionAloneIsOneLineWithTheVersion) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--version"}, "not read\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(std::regex_match(result.out, std::regex("tabsnap [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// "-" followed by the letter "-" is an illegal flag; the scan stops at the first letter that
// follows no "-" or "/".
TEST(VersionCli, OtherDoubleDashArgumentsAreStillOptions) {
  const std::string illegal = "Tabsnap Error: Illegal flag\n\a";
  const std::string no_table = "Tabsnap Error: Can't create file\n\aFatal error.\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    bool makes_doc;
  } cases[] = {
      {{"--x"}, 1, illegal + no_table, false},
      {{"--HELP"}, 1, illegal + no_table, false},
      {{"--Version"}, 1, illegal + no_table, false},
      {{"--help", "doc"}, 0, illegal, true},
      {{"doc", "--version"}, 0, illegal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    ScratchDir dir;
    auto result = cli::tabsnap(c.arguments, "one line\n");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(std::filesystem::exists("doc.DBF"), c.makes_doc);
    if (c.makes_doc) {
      std::string table = read_bytes("doc.DBF");
      ASSERT_EQ(table.size(), 65u + 79u + 1u);
      EXPECT_EQ(table.substr(65, 9), " one line");
    }
  }
}
