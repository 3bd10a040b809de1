/*
 * Checks how arguments become settings, from the number rule that widths and option values share
 * up to whole argument lists. Most tests give a fresh TestRun to read_arguments, then compare the
 * settings and the text written, where an empty output shows that no warning was given. Where one
 * TestRun is read into several times, the settings carry over from call to call, so the order of
 * those calls matters. Cases with a slash depend on the platform, since it leads an option on
 * Windows only.
 */
#include "tabsnap/command_line.h"

#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::TestRun;

// Blanks before the number are skipped and reading stops at the first character that does not fit,
// so a blank after the sign gives 0. Larger values keep their low 16 bits: 32768 becomes -32768,
// and 65537 becomes 1.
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

// A letter counts only straight after a lead, so the t in -vt is passed over without a warning. A
// lead with nothing after it is one illegal flag, as in the end of -v-. In -12 only the 1 follows
// a lead, which makes one illegal flag and not two.
TEST(ReadArguments, OptionLettersFollowALeadCharacterOnly) {
  struct Case {
    std::vector<std::string> arguments;
    bool verbose, trim;
    int illegal_flags;
  } cases[] = {
      {{"-v-t"}, true, true, 0},
#ifdef _WIN32
      {{"/v/t"}, true, true, 0},
#else
      {{"/v/t"}, false, false, 0},  // a path on POSIX
#endif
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
    // The whole output is compared, so a warning too many fails as well as one missing.
    std::string expected;
    for (int i = 0; i < c.illegal_flags; ++i) expected += "Tabsnap Error: Illegal flag\n\a";
    EXPECT_EQ(t.output(), expected);
  }
}

// Only a number above 0 is a width, so "0" names the table, and an empty argument leaves the name
// given before it. The comma is looked for in options too, which is why -D, sets
// specs_on_command_line.
TEST(ReadArguments, NumbersSetTheWidthAndTheLastPlainArgumentNamesTheTable) {
  struct Case {
    std::vector<std::string> arguments;
    int width;
    std::string table_name;
    bool field_specs;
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
#ifndef _WIN32
      {{"/data/out/doc"}, 78, "/data/out/doc", false},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    TestRun t;
    tabsnap::read_arguments(t.run, c.arguments);
    EXPECT_EQ(t.run.settings.field_width, c.width);
    EXPECT_EQ(t.run.settings.table_name, c.table_name);
    EXPECT_EQ(t.run.settings.specs_on_command_line, c.field_specs);
  }
}

TEST(ReadArguments, ValueOptionsGoThroughTheirCommandsAndScanOn) {
  TestRun t;
  // The options differ in where they stop: -b reads its value and the scan then meets -v, while -f
  // and -i keep all that follows as a name. In the last one the second D empties the delimiter set
  // before code 44, the comma, is added.
  tabsnap::read_arguments(t.run, {"-b-v", "-k3", "-GVolume", "-fscript.x-v", "-iin-t", "-DD\\44"});
  const auto& s = t.run.settings;
  EXPECT_TRUE(s.detab);
  EXPECT_EQ(s.detab_width, 8);  // "-v" reads as 0
  // This comes from the -v after -b, since the one after -f is part of the script's name.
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
  EXPECT_EQ(t.run.settings.delimiters.characters(), ",");
  EXPECT_EQ(t.output(), "");
}

// The argument as a whole reads as 0, because a letter follows the sign, so the 4 reaches the
// detab width and leaves the field width at its default.
TEST(ReadArguments, DetabTakesItsNumberAndStopsThere) {
  TestRun t;
  tabsnap::read_arguments(t.run, {"-b4"});
  EXPECT_EQ(t.run.settings.detab_width, 4);
  EXPECT_EQ(t.run.settings.field_width, 78);
  EXPECT_EQ(t.output(), "");
}

// Pointers to members let one loop check a different flag for each case.
TEST(ReadArguments, FlagLettersInEitherCaseAfterEitherLead) {
  using Flag = bool tabsnap::RunSettings::*;
  struct Case {
    const char* argument;
    Flag flag;
  } cases[] = {
      {"-3", &tabsnap::RunSettings::dbase3_header},
      {"-e", &tabsnap::RunSettings::empty_table},
#ifdef _WIN32
      {"/E", &tabsnap::RunSettings::empty_table},
      {"/s", &tabsnap::RunSettings::safe_mode},
#endif
      {"-n", &tabsnap::RunSettings::empty_numeric_not_zero},
      {"-S", &tabsnap::RunSettings::safe_mode},
      {"-t", &tabsnap::RunSettings::trim_blank_lines},
      {"-U", &tabsnap::RunSettings::no_backup},
      {"-V", &tabsnap::RunSettings::verbose},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    TestRun t;
    tabsnap::read_arguments(t.run, {c.argument});
    EXPECT_TRUE(t.run.settings.*c.flag);
    EXPECT_EQ(t.output(), "");
  }
  TestRun t;  // -v sets verbose, never toggles it
  tabsnap::read_arguments(t.run, {"-v", "-v-v"});
  EXPECT_TRUE(t.run.settings.verbose);
}

// An empty argument reads as 0 and has no first character to test, so it is neither a width, a
// name nor an option.
TEST(ReadArguments, AnEmptyArgumentChangesNothing) {
  TestRun t;
  tabsnap::read_arguments(t.run, {""});
  EXPECT_EQ(t.run.settings.table_name, "");
  EXPECT_EQ(t.run.settings.field_width, 78);
  EXPECT_FALSE(t.run.settings.specs_on_command_line);
  EXPECT_EQ(t.output(), "");
}

// A D in either case at the start of the value empties the set; without it the pieces add to the
// standard one, even a character already there. A backslash parts the pieces, and empty ones add
// nothing. A piece is an escape letter in lower case or a decimal code kept to one byte, so 300
// gives 44, the comma. A code of 0 adds nothing.
TEST(ReadArguments, DelimiterOptionAddsOneCharacterPerPiece) {
  const std::string standard = " \t,@\n\r";
  std::string forty_nine_pieces = "-DD", one_to_forty_nine;
  // Fifty codes go in and the set is expected to hold the first 49, so the fiftieth is dropped.
  for (int i = 1; i <= 50; ++i) forty_nine_pieces.append("\\").append(std::to_string(i));
  for (int i = 1; i <= 49; ++i) one_to_forty_nine += static_cast<char>(i);
  struct Case {
    std::string argument, characters;
  } cases[] = {
      {"-D", standard},
      {"-D|", standard},
      {"-D\\x", standard},
      {"-D\\124", standard + "|"},
      {"-D\\t", standard + "\t"},
      {"-DD", ""},
      {"-Dd\\t\\44", "\t,"},
      {"-DD\\\\t\\\\\\44\\", "\t,"},
      {"-DD\\a\\b\\t\\n\\v\\f\\r\\\"\\'", "\a\b\t\n\v\f\r\"'"},
      {"-DDtab", "\t"},
      {"-DD\\T\\0\\-0", ""},
      {"-DD\\300", ","},
      {"-DD\\ 59", ";"},
      {forty_nine_pieces, one_to_forty_nine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    TestRun t;
    tabsnap::read_arguments(t.run, {c.argument});
    EXPECT_EQ(t.run.settings.delimiters.characters(), c.characters);
    EXPECT_EQ(t.output(), "");
  }
}

TEST(ReadArguments, ValueOptionsThenScanTheirValueForMoreOptions) {
  const char* const illegal = "Tabsnap Error: Illegal flag\n\a";
  {
    TestRun t;  // the delimiter -1 is the byte 0xFF; its "1" is then an illegal letter
    tabsnap::read_arguments(t.run, {"-D-1"});
    EXPECT_EQ(t.run.settings.delimiters.characters(), " \t,@\n\r\xff");
    EXPECT_EQ(t.output(), illegal);
  }
  {
    TestRun t;
    tabsnap::read_arguments(t.run, {"-b"});
    EXPECT_TRUE(t.run.settings.detab);
    EXPECT_EQ(t.run.settings.detab_width, 8);
    tabsnap::read_arguments(t.run, {"-B12"});
    EXPECT_EQ(t.run.settings.detab_width, 12);
    // A 0 brings back the default of 8 rather than keeping the 12 set just before.
    tabsnap::read_arguments(t.run, {"-b0"});
    EXPECT_EQ(t.run.settings.detab_width, 8);
  }
  {
    TestRun t;
    tabsnap::read_arguments(t.run, {"-k"});
    EXPECT_TRUE(t.run.settings.skip_lines);
    EXPECT_EQ(t.run.settings.skip_count, 0);
    tabsnap::read_arguments(t.run, {"-k-3"});  // the value -3, and then the option -3
    EXPECT_EQ(t.run.settings.skip_count, -3);
    EXPECT_TRUE(t.run.settings.dbase3_header);
    EXPECT_EQ(t.output(), "");
  }
  {
    TestRun t;
    // With no value the option does nothing, unlike -k, which turns skipping on with a count of 0.
    tabsnap::read_arguments(t.run, {"-G"});
    EXPECT_FALSE(t.run.settings.ignore_lines);
    // The value begins with a letter, so the scan ends there and the -v stays text only.
    tabsnap::read_arguments(t.run, {"-Gabc-v"});
    EXPECT_TRUE(t.run.settings.ignore_lines);
    EXPECT_EQ(t.run.settings.ignore_string, "abc-v");
    EXPECT_FALSE(t.run.settings.verbose);
    // Here the value itself begins with a lead, so the same two characters are both the ignore
    // string and an option.
    tabsnap::read_arguments(t.run, {"-G-v"});
    EXPECT_EQ(t.run.settings.ignore_string, "-v");
    EXPECT_TRUE(t.run.settings.verbose);
    // Of the 83 characters given, the first 79 are kept, without a warning.
    tabsnap::read_arguments(t.run, {"-G" + std::string(79, 'x') + "yyyy"});
    EXPECT_EQ(t.run.settings.ignore_string, std::string(79, 'x'));
    EXPECT_EQ(t.output(), "");
  }
}

// Names have no limit such as the ignore string has. The -f ends the scan of its own argument
// only, so the -i in the next one is still read.
TEST(ReadArguments, LongNamesAreKeptWhole) {
  const std::string name(70, 'n');
  TestRun t;
  tabsnap::read_arguments(t.run, {"-f" + name, "-i" + name, name});
  EXPECT_EQ(t.run.settings.script_name, name);
  EXPECT_EQ(t.run.settings.input_name, name);
  EXPECT_EQ(t.run.settings.table_name, name);
}
