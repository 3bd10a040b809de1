#include "tabsnap/command_line.h"

#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::TestRun;

TEST(ReadInt16, FollowsTheOneRuleForNumbersInText) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"12", 12}, {"  \t12", 12}, {"+12", 12}, {"-12", -12}, {"12abc", 12}, {"abc", 0}, {"", 0},
      {"-", 0}, {"32767", 32767}, {"32768", -32768}, {"65537", 1}, {" - 3", 0}, {"0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tabsnap::read_int16(c.text), c.value);
  }
}

TEST(ReadArguments, OptionLettersFollowALeadCharacterOnly) {
  struct Case {
    std::vector<std::string> arguments;
    bool verbose, trim;
    int illegal_flags;
  } cases[] = {
      {{"-v-t"}, true, true, 0},
      {{"/v/t"}, true, true, 0},
      {{"-vt"}, true, false, 0},
      {{"-x"}, false, false, 1},
      {{"-"}, false, false, 1},
      {{"-v-"}, true, false, 1},
      {{"-12"}, false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    TestRun t;
    tabsnap::read_arguments(t.run, c.arguments);
    EXPECT_EQ(t.run.settings.verbose, c.verbose);
    EXPECT_EQ(t.run.settings.trim_blank_lines, c.trim);
    std::string expected;
    for (int i = 0; i < c.illegal_flags; ++i) expected += "Tabsnap Error: Illegal flag\n\a";
    EXPECT_EQ(t.output(), expected);
  }
}

TEST(ReadArguments, NumbersSetTheWidthAndTheLastPlainArgumentNamesTheTable) {
  struct Case {
    std::vector<std::string> arguments;
    int width;
    std::string table_name;
    bool specs;
  } cases[] = {
      {{"doc"}, 78, "doc", false},
      {{"doc", "30"}, 30, "doc", false},
      {{"30", "doc"}, 30, "doc", false},
      {{"doc", "0"}, 78, "0", false},
      {{"dir", "name,c,8"}, 78, "name,c,8", true},
      {{"12abc", "x"}, 12, "x", false},
      {{"+12", "x"}, 12, "x", false},
      {{"x", ""}, 78, "x", false},
      {{"-D,", "x"}, 78, "x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    TestRun t;
    tabsnap::read_arguments(t.run, c.arguments);
    EXPECT_EQ(t.run.pending.width, c.width);
    EXPECT_EQ(t.run.settings.table_name, c.table_name);
    EXPECT_EQ(t.run.settings.specs_on_command_line, c.specs);
  }
}

TEST(ReadArguments, ValueOptionsGoThroughTheirCommandsAndScanOn) {
  TestRun t;
  tabsnap::read_arguments(t.run, {"-b-v", "-k3", "-GVolume", "-fscript.x-v", "-iin-t", "-DD\\44"});
  const auto& s = t.run.settings;
  EXPECT_TRUE(s.detab);
  EXPECT_EQ(s.detab_width, 8);  // "-v" reads as 0
  EXPECT_TRUE(s.verbose);
  EXPECT_TRUE(s.skip_lines);
  EXPECT_EQ(s.skip_count, 3);
  EXPECT_TRUE(s.ignore_lines);
  EXPECT_EQ(s.ignore_string, "Volume");
  EXPECT_TRUE(s.script_mode);
  EXPECT_EQ(s.script_name, "script.x-v");
  EXPECT_TRUE(s.input_from_file);
  EXPECT_EQ(s.input_name, "in-t");
  EXPECT_FALSE(s.trim_blank_lines);  // nothing after -I is scanned
  EXPECT_EQ(t.run.delimiters.characters(), ",");
  EXPECT_EQ(t.output(), "");
}

TEST(ReadArguments, DetabTakesItsNumberAndStopsThere) {
  TestRun t;
  tabsnap::read_arguments(t.run, {"-b4"});
  EXPECT_EQ(t.run.settings.detab_width, 4);
  EXPECT_EQ(t.run.pending.width, 78);
  EXPECT_EQ(t.output(), "");
}
