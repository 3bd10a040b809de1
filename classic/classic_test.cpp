/*
 * Runs the whole tool as a user would: arguments and the bytes of standard input go in through
 * TestRun, and the exit status, the console text and the files left behind are checked. A run that
 * makes its table returns 0, even after warnings; a fatal error, or a start without arguments,
 * returns 1. Most tests loop over a list of cases and give each a new scratch folder, so that no
 * case sees the files of another. Inputs are often repeated with tiny read blocks, which must not
 * change the result.
 */
#include "classic/classic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "classic/test_helpers.h"

using classic::ClassicMode;
using namespace classic_test;

namespace {

// The first three are warnings, after which the run goes on with the value they name; kFatal is
// the last line of a run that stops.
const std::string kNarrow = "** TABSNAP ERROR: field too narrow: using default 78 **\n";
const std::string kWide = "** TABSNAP ERROR: field too wide: using max 254 **\n";
const std::string kIllegalName = "** TABSNAP ERROR: illegal field name: using LINE **\n";
const std::string kFatal = "** FATAL ERROR **\n";

// A fatal error prints two lines, the message and then kFatal. Warnings given earlier in the run
// stand in front of both.
std::string fatal(const std::string& text) { return "** TABSNAP ERROR: " + text + " **\n" + kFatal; }

}  // namespace

TEST(ClassicRun, WithoutArgumentsOnlyTheUsageTextIsShown) {
  ScratchDir dir;
  TestRun t("waiting input\n");
  EXPECT_EQ(t.start({}), 1);
  EXPECT_EQ(t.output(), classic::kUsageText);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // Seeking by 0 from the current position moves nothing and returns the offset. Reading would
  // have advanced it, so 0 shows that the waiting input was left alone.
  EXPECT_EQ(::lseek(t.stdin_file.fd(), 0, SEEK_CUR), 0) << "standard input is not read";

  TestRun help, version;
  EXPECT_EQ(help.start({"--help"}), 0);
  EXPECT_EQ(help.output(), classic::kUsageText + std::string("\n") + classic::long_options_help());
  EXPECT_EQ(version.start({"--version"}), 0);
  EXPECT_EQ(version.output(), "tabsnap-classic 9.8.7\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ClassicRun, TheArgumentsNameTheModeTheFileTheFieldAndTheWidth) {
  // A flag takes the file name from the same argument. In "-T" "dir" that name is empty, which
  // gives ".dbf", and "dir" is already the field. An extension is added only where the file name
  // has none, so "data.txt" stays, and the field named after it is illegal because of the dot.
  // Arguments after the width are ignored.
  struct Case {
    std::vector<std::string> arguments;
    ClassicMode mode;
    std::string file, field;
    int width;
    std::string warnings;
  } cases[] = {
      {{"dir"}, ClassicMode::normal, "dir.dbf", "DIR", 78, ""},
      {{"dir", "file", "45"}, ClassicMode::normal, "dir.dbf", "FILE", 45, ""},
      {{"-Tdir"}, ClassicMode::trim, "dir.dbf", "DIR", 78, ""},
      {{"-tdir"}, ClassicMode::trim, "dir.dbf", "DIR", 78, ""},
#ifdef _WIN32
      {{"/Tdir"}, ClassicMode::trim, "dir.dbf", "DIR", 78, ""},
      {{"/edir"}, ClassicMode::empty, "dir.dbf", "DIR", 78, ""},
      {{"sub\\dir"}, ClassicMode::normal, "sub\\dir.dbf", "DIR", 78, ""},
#endif
      {{"-sDir", "f", "10", "ignored", "too"}, ClassicMode::safe, "Dir.dbf", "F", 10, ""},
      {{"-T", "dir"}, ClassicMode::trim, ".dbf", "DIR", 78, ""},
      {{"-E"}, ClassicMode::empty, ".dbf", "LINE", 78, kIllegalName},
      {{"data.txt"}, ClassicMode::normal, "data.txt", "LINE", 78, kIllegalName},
      {{"dir.DBF", "x"}, ClassicMode::normal, "dir.DBF", "X", 78, ""},
      {{"sub.d/out", "out"}, ClassicMode::normal, "sub.d/out.dbf", "OUT", 78, ""},  // a folder's dot is no extension
      // The field is named after the file, not its folder.
      {{"sub/dir"}, ClassicMode::normal, "sub/dir.dbf", "DIR", 78, ""},
      {{"sub.d/out"}, ClassicMode::normal, "sub.d/out.dbf", "OUT", 78, ""},
      {{"-Tsub/dir"}, ClassicMode::trim, "sub/dir.dbf", "DIR", 78, ""},
      {{"averyveryverylongtablename_that_no_fixed_buffer_would_hold"}, ClassicMode::normal,
       "averyveryverylongtablename_that_no_fixed_buffer_would_hold.dbf", "AVERYVERYV", 78,
       "** TABSNAP ERROR: field name truncated **\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ScratchDir dir;
    // Both folders must exist beforehand, since the tool does not make the folder of a table.
    std::filesystem::create_directory("sub.d");
    std::filesystem::create_directory("sub");
    TestRun t;
    EXPECT_EQ(t.start(c.arguments), 0);
    EXPECT_EQ(t.run.mode, c.mode);
    EXPECT_EQ(t.output(), c.warnings);
    // The input is empty here, so the file is a header with count 0 followed directly by the end
    // byte.
    EXPECT_TABLE(read_bytes(c.file), table_header(c.field, c.width) + "\x1a");
  }
}

// On POSIX such a path begins with "/", which leads no flag there.
TEST(ClassicRun, AnAbsolutePathNamesTheTable) {
  ScratchDir dir;
  std::string absolute = (dir.path() / "logs" / "x").string();
  std::filesystem::create_directory("logs");
  TestRun t("a\n");
  EXPECT_EQ(t.start({absolute}), 0);
  EXPECT_EQ(t.run.mode, ClassicMode::normal);
  EXPECT_EQ(t.output(), "");
  // The extension goes onto the full path, while the field takes only its last part, "x", in upper
  // case.
  EXPECT_TABLE(read_bytes(absolute + ".dbf"), finished_table("X", 78, {"a"}));
}

TEST(ClassicRun, WidthsOutsideThreeTo254AreRepairedWithAWarning) {
  // Reading stops at the first character that is no digit: "45x" gives 45, while "abc", "+45" and
  // " 45" give no number and count as too narrow. Too narrow means the default 78, not the minimum
  // 3; too wide means 254. Cut to 16 bits, 65539 would become 3 and -65500 would become 36, both
  // wrongly in range.
  struct Case {
    const char* given;
    int width;
    std::string warning;
  } cases[] = {
      {"3", 3, ""}, {"254", 254, ""}, {"45x", 45, ""}, {"045", 45, ""},
      {"2", 78, kNarrow}, {"0", 78, kNarrow}, {"abc", 78, kNarrow}, {"+45", 78, kNarrow},
      {"-5", 78, kNarrow}, {"-", 78, kNarrow}, {" 45", 78, kNarrow},
      {"255", 254, kWide}, {"1000", 254, kWide},
      // Beyond 16 bits a width stays too wide or too narrow; it never wraps into range.
      {"65539", 254, kWide}, {"32768", 254, kWide}, {"99999999999999999999999", 254, kWide},
      {"-65500", 78, kNarrow}, {"-99999999999999999999999", 78, kNarrow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    ScratchDir dir;
    TestRun t;
    EXPECT_EQ(t.start({"t", "f", c.given}), 0);
    EXPECT_EQ(t.output(), c.warning);
    EXPECT_TABLE(read_bytes("t.dbf"), table_header("F", c.width) + "\x1a");
  }
}

TEST(ClassicRun, FatalErrorsBeforeTheTableLeaveNoFile) {
  // The width is checked before the definition file is opened, so its warning comes first in the
  // output. A definition file that opens is still fatal, with a different message from one that
  // does not.
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{"-Xdir"}, fatal("illegal flag")},
      {{"-"}, fatal("illegal flag")},
#ifdef _WIN32
      {{"/dir"}, fatal("illegal flag")},
#endif
      // A long option that does not read: its error goes to standard error.
      {{"--x"}, ""},
      {{"--help=x", "x"}, ""},
      {{"-Fdefs"}, fatal("defs: can't open")},
      {{"-fdefs", "f", "1"}, kNarrow + fatal("defs: can't open")},
      {{"-F"}, fatal(": can't open")},
      {{"-Fsub"}, fatal("sub: can't open")},  // a folder is no definition file
      {{"-Fpresent"}, fatal("FILEDEF not yet implemented")},
      {{"-Fpresent", "x", "300"}, kWide + fatal("FILEDEF not yet implemented")},
      {{"missing/t"}, fatal("Can't create file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ScratchDir dir;
    // The two entries let the cases tell a definition file that opens from a folder, which does
    // not; "defs" and "missing" are deliberately absent.
    write_bytes("present", "name,c,10\n");
    std::filesystem::create_directory("sub");
    TestRun t("line\n");
    EXPECT_EQ(t.start(c.arguments), 1);
    EXPECT_EQ(t.output(), c.output);
    // Exactly the two entries made above remain, so the failed run has left neither a table nor
    // any other file.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"present", "sub"}));
    EXPECT_EQ(read_bytes("present"), "name,c,10\n");
  }
}

TEST(ClassicRun, EachModeMakesItsTable) {
  // Covers a dropped carriage return, an empty line, a line of blanks, a leading tab, a DEL
  // character and a last line without a line feed. Trim mode loses only the empty line and the
  // blanks; the indented line keeps its tab.
  const std::string input = "first line\r\n\n  \n\tindented\n\x7f\nlast";
  struct Case {
    const char* flag;
    std::vector<std::string> records;
  } cases[] = {
      {"", {"first line", "", "  ", "\tindented", "\x7f", "last"}},
      {"-S", {"first line", "", "  ", "\tindented", "\x7f", "last"}},
      {"-T", {"first line", "\tindented", "\x7f", "last"}},
      {"-E", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    // With a block of 1 each byte arrives by itself, so the carriage return and its line feed come
    // from different reads.
    for (std::size_t block : {std::size_t{1}, classic::ClassicInput::kDefaultBlock}) {
      ScratchDir dir;
      TestRun t(input, block);
      EXPECT_EQ(t.start({std::string(c.flag) + "out", "text", "12"}), 0);
      EXPECT_EQ(t.output(), "");
      EXPECT_TABLE(read_bytes("out.dbf"), finished_table("TEXT", 12, c.records));
    }
  }
}

TEST(ClassicRun, EmptyModeLeavesTheInputUnread) {
  ScratchDir dir;
  TestRun t("waiting\n");
  EXPECT_EQ(t.start({"-Eseed"}), 0);
  // The offset is still 0 although a line was waiting: this mode makes its table without reading.
  EXPECT_EQ(::lseek(t.stdin_file.fd(), 0, SEEK_CUR), 0);
}

TEST(ClassicRun, TrimSkipsLinesOfBlanksOnly) {
  // Control characters such as 0x01, 0x0B and 0x1F count as blank here, but NUL, DEL and bytes
  // with the high bit set do not. A blank line is skipped whatever its length, so 300 blanks are
  // no error at width 5.
  struct Case {
    std::string input;
    std::vector<std::string> records;
  } cases[] = {
      {"a\n\n   \n\t\n  b\n", {"a", "  b"}},
      {"\n \t\x01\x1f\x0b\n\r\n", {}},
      {"\x7f\n\xa0\n\x80\n", {"\x7f", "\xa0", "\x80"}},  // DEL and high-bit bytes are not blank
      {std::string("\0\n", 2), {std::string("\0", 1)}},
      {std::string(300, ' ') + "\n" + std::string(10, '\t') + "\nx", {"x"}},  // long, but blank
      {std::string(6, ' ') + "\r\nx\n", {"x"}},  // blank, and one longer than the width
  };
  for (const auto& c : cases) {
    // A block of 7 ends right after the six blanks and the carriage return of the last case, so
    // its line feed opens the next block.
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, classic::ClassicInput::kDefaultBlock}) {
      SCOPED_TRACE(::testing::Message() << "block " << block << ", input \"" << c.input << "\"");
      ScratchDir dir;
      TestRun t(c.input, block);
      EXPECT_EQ(t.start({"-Tt", "f", "5"}), 0);
      EXPECT_EQ(t.output(), "");
      EXPECT_TABLE(read_bytes("t.dbf"), finished_table("F", 5, c.records));
    }
  }
}

TEST(ClassicRun, ALongLineIsFatalWhereverItsFirstCharacterStands) {
  // Blanks before the first other character count towards the width once the line is kept: four
  // blanks and "x" are 5 characters against a width of 3. The last input has no line feed at all
  // and must fail just the same.
  for (const std::string& input : {std::string(300, ' ') + "x\n", std::string(4, ' ') + "x\n",
                                   "ok\n" + std::string(100000, 'y')}) {
    SCOPED_TRACE(input.size());
    ScratchDir dir;
    TestRun t(input, 64);
    EXPECT_EQ(t.start({"-Tt", "f", "3"}), 1);
    EXPECT_EQ(t.output(), fatal("Input line exceeds field width"));
  }
}

// A fatal error closes the table where it stands: the header keeps the count last written into
// it, and the end byte is there only when nothing was written after the last finish.
TEST(ClassicRun, AFatalErrorLeavesTheFileAsItStands) {
  // Safe mode brings the file up to date after records 1, 9 and 17. With 10 good lines the count
  // is therefore 9, and the tenth record has overwritten the end byte. Normal mode does this only
  // at the end, so a fatal error leaves its count at 0.
  struct Case {
    const char* flag;
    int good_lines;
    std::uint32_t header_count;
    bool end_byte;
  } cases[] = {
      {"", 0, 0, false}, {"", 2, 0, false}, {"", 9, 0, false},
      {"-S", 0, 0, false}, {"-S", 1, 1, true}, {"-S", 2, 1, false}, {"-S", 8, 1, false},
      {"-S", 9, 9, true}, {"-S", 10, 9, false}, {"-S", 17, 17, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.flag << " " << c.good_lines);
    ScratchDir dir;
    std::string input;
    std::vector<std::string> lines;
    for (int i = 0; i < c.good_lines; ++i) {
      lines.push_back(std::to_string(i));
      input += lines.back() + "\n";
    }
    // "toolong" has 7 characters, one more than the width; "never" must not appear in the file.
    input += "toolong\nnever\n";
    TestRun t(input);
    EXPECT_EQ(t.start({std::string(c.flag) + "t", "f", "6"}), 1);
    EXPECT_EQ(t.output(), fatal("Input line exceeds field width"));
    std::string expected = table_header("F", 6, c.header_count);
    // All good records are expected, also those the count does not include, because closing still
    // writes out what was buffered.
    for (const auto& line : lines) expected += record(line, 6);
    if (c.end_byte) expected += "\x1a";
    EXPECT_TABLE(read_bytes("t.dbf"), expected);
  }
}

TEST(ClassicRun, SafeModeEndsWithTheSameFileAsNormalMode) {
  std::string input;
  // With the steps seen above, the 25th record (1 + 3 * 8) is one after which safe mode updates
  // the file, so the final close follows with no new record in between.
  for (int i = 1; i <= 25; ++i) input += "line " + std::to_string(i) + "\n";
  ScratchDir dir;
  TestRun normal(input), safe(input);
  EXPECT_EQ(normal.start({"normal", "f", "10"}), 0);
  EXPECT_EQ(safe.start({"-Ssafe", "f", "10"}), 0);
  EXPECT_TABLE(read_bytes("safe.dbf"), read_bytes("normal.dbf"));
  // The empty table's 66 bytes plus 25 records of 11, the width 10 and the leading blank, make
  // 341.
  EXPECT_EQ(read_bytes("safe.dbf").size(), 66u + 25u * 11u);
}
