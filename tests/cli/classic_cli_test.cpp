// tabsnap-classic as a user runs it: its usage text, exit statuses and the tables it leaves.
#include <gtest/gtest.h>

#include <regex>

#include "cli_support.h"

using testing_support::read_bytes;
using testing_support::ScratchDir;

namespace {

// Calls run_program directly, so the classic program gets exactly the arguments given, without the
// thread options that cli::tabsnap adds.
cli::Result classic_run(const std::vector<std::string>& arguments, const std::string& input = "") {
  return cli::run_program(cli::classic_program(), arguments, input);
}

// A one-field table of `width` with today's date; `finished` adds the count and the end byte.
std::string table(const std::string& field, int width, const std::vector<std::string>& lines, bool finished = true) {
  // 65 bytes are the 32-byte header, one 32-byte field descriptor and the 0x0D that closes the
  // list. What is not set below stays zero, including the high bytes of the two lengths, which is
  // enough while width + 1 fits in one byte.
  std::string bytes(65, '\0');
  bytes[0] = 0x03;
  std::uint32_t count = finished ? static_cast<std::uint32_t>(lines.size()) : 0;
  // The record count is stored low byte first in bytes 4 to 7. An unfinished table keeps 0 there,
  // however many records follow.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  bytes[8] = 65;
  bytes[10] = static_cast<char>(width + 1);
  bytes.replace(32, field.size(), field);
  // Offsets inside the descriptor that starts at 32: the type is at 32 + 11 and the width at 32 +
  // 16.
  bytes[43] = 'C';
  bytes[48] = static_cast<char>(width);
  bytes[64] = 0x0D;
  // Each record starts with a blank, the mark of a record that is not deleted. No line may be
  // longer than width: the subtraction is unsigned and would wrap to a huge count.
  for (const std::string& line : lines) bytes += " " + line + std::string(width - line.size(), ' ');
  if (finished) bytes += '\x1a';
  return cli::with_todays_date(bytes);
}

const char kUsage[] =
    "TABSNAP v. 1.02 (1987)\n"
    "Captures external program output in dBase III .DBF files\n"
    "Syntax:  [RUN] TABSNAP [-T, -E or -S]<.DBF filename> [field name] [field width]\n"
    "\n"
    "Example: run dir | tabsnap dir file 45  [makes DIR.DBF, field FILE, width 45]\n"
    "Example: C>tabsnap help < help.txt      [makes HELP.DBF, field HELP, width 78]\n"
    "Example: run find . | tabsnap -Tdir [-T removes blank lines]\n"
    "Example: run tabsnap -Eseed\n"
    "\t    -E creates an empty .DBF file, from which dBase can generate \n"
    "\t    other .DBF files using COPY STRUCTURE EXTENDED\n"
    "Example: run tabsnap -stest < tabsnap.txt\n"
    "\t    -S employs a safer method of DBF writing (try turning off your\n"
    "\t    PC in the middle of using TABSNAP -S to see how this works:\n"
    "\t    dBase WON'T say \"Not a dBASE database\" or \"Rec: None\")\n"
    "\n"
    "NOTE: If you tell TABSNAP to make a file with the same name \n"
    "as an already-existing file, the OLD ONE WILL BE OVERWRITTEN.\n"
    "\n";

}  // namespace

TEST(ClassicCli, UsageTextWithoutArgumentsOrForHelp) {
  ScratchDir dir;
  auto bare = classic_run({}, "not read\n");
  auto help = classic_run({"--help"}, "not read\n");
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(help.status, 0);
  // --help adds the long options after the usage text and a blank line.
  EXPECT_EQ(help.out.substr(0, bare.out.size()), bare.out);
  // 15 is the length of the heading with its line end before and after, so the options must follow
  // the usage text directly.
  EXPECT_EQ(help.out.substr(bare.out.size(), 15), "\nLong options:\n");
  // The fixed lines, then two closing lines that point to the README.
  ASSERT_EQ(bare.out.substr(0, sizeof kUsage - 1), kUsage);
  // The ASSERT above has to come first: on output shorter than kUsage this substr would throw. The
  // - 1 leaves out the literal's closing NUL.
  std::string closing = bare.out.substr(sizeof kUsage - 1);
  EXPECT_EQ(std::count(closing.begin(), closing.end(), '\n'), 2);
  EXPECT_NE(closing.find("README"), std::string::npos);
  EXPECT_EQ(bare.err + help.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// --help anywhere, and -h, -? (and /? on Windows) alone: the usage text, then the long options.
TEST(ClassicCli, TheWaysOfAskingForHelp) {
  ScratchDir dir;
  auto bare = classic_run({});
  std::vector<std::vector<std::string>> asks = {{"--help"}, {"dir", "--help", "f", "12"}, {"-h"}, {"-?"}};
  // Asked for on Windows only, as a leading slash begins a path elsewhere.
  if (cli::target_is_windows()) asks.push_back({"/?"});
  for (const auto& arguments : asks) {
    SCOPED_TRACE(arguments[0]);
    auto help = classic_run(arguments, "not read\n");
    EXPECT_EQ(help.status, 0);
    ASSERT_EQ(help.out.substr(0, bare.out.size()), bare.out);
    // Each option line must have two blanks, a lower-case long name, perhaps =VALUE or [=VALUE] in
    // capitals, then blanks and a description. Since the dot does not match a line end, one
    // repetition covers one line.
    EXPECT_TRUE(std::regex_search(help.out.substr(bare.out.size()),
                                  std::regex("^\nLong options:\n(  --[a-z-]+(\\[?=[A-Z]+\\]?)? +[^ ].*\n)+$")))
        << help.out.substr(bare.out.size());
    EXPECT_NE(help.out.find("\n  --version "), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  // With anything else on the line they are flags as before.
  auto flag = classic_run({"-h", "dir"});
  EXPECT_EQ(flag.status, 1);
  EXPECT_EQ(flag.out, "** TABSNAP ERROR: illegal flag **\n** FATAL ERROR **\n");
}

// "--" ends the options: the argument after it is the table's name, whatever it begins with.
TEST(ClassicCli, DoubleDashEndsTheOptions) {
  const std::string illegal_name = "** TABSNAP ERROR: illegal field name: using LINE **\n";
  // The same word changes meaning with its place. After "--", -Tdir names the file and the blank
  // line stays, making three records; before it, -T still works and leaves two. --odd serves once
  // as field name and once as table name, and as neither gives a legal field name, LINE is used.
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string file;
    std::string expected;
  } cases[] = {
      {{"--", "-Tdir"}, illegal_name, "-Tdir.dbf", table("LINE", 78, {"a", "", "b"})},
      {{"-Tdir", "--", "--odd", "5"}, illegal_name, "dir.dbf", table("LINE", 5, {"a", "b"})},
      {{"--", "--odd"}, illegal_name, "--odd.dbf", table("LINE", 78, {"a", "", "b"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    ScratchDir dir;
    auto result = classic_run(c.arguments, "a\n\nb\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_bytes(c.file), c.expected);
  }
}

TEST(ClassicCli, VersionAloneIsOneLine) {
  ScratchDir dir;
  auto result = classic_run({"--version"}, "not read\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(std::regex_match(result.out, std::regex("tabsnap-classic [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ClassicCli, FailuresBeforeTheTableExitWithOneAndLeaveNoFile) {
  const std::string illegal = "** TABSNAP ERROR: illegal flag **\n** FATAL ERROR **\n";
  const std::string try_help = "Try 'tabsnap-classic --help' for more information.\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
  } cases[] = {
      {{"-Xdir"}, illegal, ""},
      {{"-"}, illegal, ""},
      {{"--x"}, "", "tabsnap-classic: unknown option '--x'\n" + try_help},
      {{"dir", "--help=dir"}, "", "tabsnap-classic: option '--help' takes no value\n" + try_help},
      {{"-Fdefs", "f", "2"},
       "** TABSNAP ERROR: field too narrow: using default 78 **\n"
       "** TABSNAP ERROR: defs: can't open **\n** FATAL ERROR **\n", "tabsnap-classic: defs: No such file or directory\n"},
      {{"no/such/folder/t"}, "** TABSNAP ERROR: Can't create file **\n** FATAL ERROR **\n",
       "tabsnap-classic: no/such/folder/t.dbf: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ScratchDir dir;
    auto result = classic_run(c.arguments, "a line\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(ClassicCli, EachModeWritesItsTableByteForByte) {
  const std::string input = "report.txt\r\n\n   \n  notes\n\x1a" "after the end\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string file;
    std::string expected;
  } cases[] = {
      {{"dir", "file", "12"}, "dir.dbf", table("FILE", 12, {"report.txt", "", "   ", "  notes"})},
      {{"-Sdir", "file", "12"}, "dir.dbf", table("FILE", 12, {"report.txt", "", "   ", "  notes"})},
      // On the disk itself at every flush and at the close: the same bytes.
      {{"--sync", "-Sdir", "file", "12"}, "dir.dbf", table("FILE", 12, {"report.txt", "", "   ", "  notes"})},
      {{"-tdir", "file", "12", "ignored"}, "dir.dbf", table("FILE", 12, {"report.txt", "  notes"})},
      {{cli::target_is_windows() ? "/Edir" : "-Edir"}, "dir.dbf", table("DIR", 78, {})},
      {{"sub/dir"}, "sub/dir.dbf", table("DIR", 78, {"report.txt", "", "   ", "  notes"})},
      {{"seed.tab"}, "seed.tab", table("LINE", 78, {"report.txt", "", "   ", "  notes"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ScratchDir dir;
    std::filesystem::create_directory("sub");
    auto result = classic_run(c.arguments, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.file == "seed.tab" ? "** TABSNAP ERROR: illegal field name: using LINE **\n" : "");
    EXPECT_EQ(read_bytes(c.file), c.expected);
  }
}

TEST(ClassicCli, ALineTooLongLeavesTheTableAsItStood) {
  ScratchDir dir;
  auto result = classic_run({"out", "f", "5"}, "one\ntwo\nthree!\nfour\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "** TABSNAP ERROR: Input line exceeds field width **\n** FATAL ERROR **\n");
  EXPECT_TABLE(read_bytes("out.dbf"), table("F", 5, {"one", "two"}, false));
}

TEST(ClassicCli, AWriteThatFailsIsFatal) {
  if (cli::target_is_windows() || !cli::env_or("TABSNAP_RUNNER", "").empty())
    GTEST_SKIP() << "needs a POSIX file size limit on the program itself";
  ScratchDir dir;
  std::string input;
  // The 200 records of 79 bytes come to 15800 bytes, far above either block size.
  for (int i = 0; i < 200; ++i) input += "a line of the input that fills the file well beyond its limit\n";
  // A limit of one block (512 or 1024 bytes), with the signal ignored so that the write fails.
  auto result = cli::run_program("sh", {"-c", "ulimit -f 1 && trap '' XFSZ && exec \"$0\" \"$@\"",
                                        cli::classic_program(), "big"}, input);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "** TABSNAP ERROR: Can't write file **\n** FATAL ERROR **\n");
  EXPECT_LE(std::filesystem::file_size("big.dbf"), 1024u);
}

// --summary and --strict: the table's line on standard error, also after a fatal error, whose
// status stays; the tool stores every line whole or stops, so --strict never gives 2. --quiet
// changes nothing: the tool has no warnings that repeat per record.
TEST(ClassicCli, TheSummaryOfTheTable) {
  auto summary = [](const std::string& table, int records) {
    return "tabsnap-classic: " + table + ": records written " + std::to_string(records) +
           ", values cut 0, numbers not read 0, numbers too wide 0, dates stored empty 0, lines split 0, "
           "values ignored 0, records merged 0, values cut by -B 0, numbers stored as zero 0, lines skipped 0\n";
  };
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::string expected;
  } cases[] = {
      {{"--summary", "-Tdir"}, 0, summary("dir.dbf", 3), table("DIR", 78, {"a", "b", "long"})},
      {{"--strict", "--quiet", "dir", "f", "3"}, 1, summary("dir.dbf", 3), table("F", 3, {"a", "", "b"}, false)},
      {{"-Edir", "--summary"}, 0, summary("dir.dbf", 0), table("DIR", 78, {})},
      {{"dir", "--quiet"}, 0, "", table("DIR", 78, {"a", "", "b", "long"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    ScratchDir dir;
    auto result = classic_run(c.arguments, "a\n\nb\nlong\n");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_TABLE(read_bytes("dir.dbf"), c.expected);
  }
}

// --append: the first run makes the table, the next add to it with its own field (in safe mode
// too); a field name or width that is not the table's is refused with the table untouched.
TEST(ClassicCli, AppendAddsToTheTableItsFieldKept) {
  ScratchDir dir;
  ASSERT_EQ(classic_run({"--append", "d", "file", "30"}, "x\ny\n").status, 0);
  auto plain = classic_run({"--append", "d"}, "a line longer than 30, refused?\n");
  EXPECT_EQ(plain.status, 1);  // the table's width holds, not the default 78
  EXPECT_EQ(plain.out, "** TABSNAP ERROR: Input line exceeds field width **\n** FATAL ERROR **\n");
  ASSERT_EQ(classic_run({"--append", "d"}, "z\n").status, 0);
  // The failed run above left its count as it stood: the table's own, and no more.
  EXPECT_TABLE(read_bytes("d.dbf"), table("FILE", 30, {"x", "y", "z"}));
  ASSERT_EQ(classic_run({"--append", "-sd", "file", "30"}, "w\n").status, 0);
  std::string made = table("FILE", 30, {"x", "y", "z", "w"});
  EXPECT_TABLE(read_bytes("d.dbf"), made);
  auto summary = classic_run({"--append", "--summary", "-Ed"});
  EXPECT_EQ(summary.err.substr(0, 36), "tabsnap-classic: d.dbf: records writ");
  made = read_bytes("d.dbf");
  for (auto [arguments, message] :
       {std::pair<std::vector<std::string>, std::string>{{"--append", "d", "file", "31"},
                                                         "its field is FILE 30 wide, not FILE 31"},
        {{"--append", "d", "other"}, "its field is FILE 30 wide, not OTHER 30"},
        {{"--append", "--encoding=cp1252", "d"}, "its code page mark is not that of the encoding asked for"}}) {
    auto refused = classic_run(arguments, "v\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "** TABSNAP ERROR: can't append to d.dbf: " + message + " **\n** FATAL ERROR **\n");
    EXPECT_TABLE(read_bytes("d.dbf"), made);
  }
}
