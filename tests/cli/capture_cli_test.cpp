// Capturing input lines with the built program: its filters, its text reading and the values of
// typed fields, checked in the table files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cli_support.h"

using testing_support::dbf_descriptor;
using testing_support::dbf_header;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

using cli::one_field_table;

namespace {
// The characters that a line read whole keeps.
constexpr std::size_t kMaxWholeLineForTest = std::size_t{1} << 20;
}  // namespace

TEST(CaptureCli, TypedFieldsFromSplitLines) {
  ScratchDir dir;
  auto result = cli::tabsnap({"-t", "name,c,8", "amount,n,8,2", "born,d", "ok,l", "t"},
                             "Smith 3.14159 12/25/87 yes\r\n"
                             "\n"
                             "Jones,-2.675,7/4/2,.F.\n"
                             "Big 1234567890 871225 1 extra\n"
                             "Short\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  std::string expected = dbf_header(3, 4, 161, 26) + dbf_descriptor("NAME", 'C', 8, 0) +
                         dbf_descriptor("AMOUNT", 'N', 8, 2) + dbf_descriptor("BORN", 'D', 8, 0) +
                         dbf_descriptor("OK", 'L', 1, 0) + "\r" +
                         " Smith       3.1419871225T"
                         " Jones      -2.6819020704F"
                         " Big     ********        T"
                         " Short       0.00        F"
                         "\x1a";
  EXPECT_TABLE(read_bytes("t.DBF"), cli::with_todays_date(expected));
}

TEST(CaptureCli, FiltersAppliedInTheirOrder) {
  ScratchDir dir;
  auto result = cli::tabsnap({"-t", "-k1", "-gVolume", "-b2", "-v", "doc", "12"},
                             "header\n"
                             "\n"
                             "Volume in drive\n"
                             "a\tb\n"
                             "volume\n"
                             "#end\n"
                             "after\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "DOC\t\tC\t\t12\na\tb\nvolume\n");
  EXPECT_TABLE(read_bytes("doc.DBF"), one_field_table("DOC", 12, {"a  b", "volume"}));
}

TEST(CaptureCli, WithoutFiltersEveryLineIsARecord) {
  ScratchDir dir;
  auto result = cli::tabsnap({"doc", "8"}, "a\n\n#END\n   \nlast");
  EXPECT_EQ(result.status, 0);
  EXPECT_TABLE(read_bytes("doc.DBF"), one_field_table("DOC", 8, {"a", "", "#END", "   ", "last"}));
}

TEST(CaptureCli, InputIsReadAsTextInPiecesOf511) {
  ScratchDir dir;
  std::string input = "crlf\r\n" + std::string(511, 'x') + std::string(89, 'y') + "\n" + std::string("nul\0z\n", 6) +
                      "lone\rcr\n" + "last\x1a" + "after the end\n";
  auto result = cli::tabsnap({"doc", "100"}, input);
  EXPECT_EQ(result.status, 0);
  EXPECT_TABLE(read_bytes("doc.DBF"), one_field_table("DOC", 100,
                                                   {"crlf", std::string(100, 'x'), std::string(89, 'y'),
                                                    std::string("nul\0z", 5), "lone\rcr", "last"}));
}

TEST(CaptureCli, SafeModeWritesTheSameFile) {
  ScratchDir dir;
  std::string input;
  for (int i = 1; i <= 20; ++i) input += "line " + std::to_string(i) + "\n";
  auto normal = cli::tabsnap({"normal", "10"}, input);
  auto safe = cli::tabsnap({"-s", "-v", "safe", "10"}, input);
  EXPECT_EQ(normal.status, 0);
  EXPECT_EQ(safe.status, 0);
  std::string safe_file = read_bytes("safe.DBF");
  ASSERT_EQ(safe_file.size(), 65u + 20 * 11 + 1);
  std::string normal_file = read_bytes("normal.DBF");
  normal_file.replace(32, 6, "SAFE\0\0", 6);  // the field is named after the table
  EXPECT_TABLE(safe_file, normal_file);
  std::string expected_out = "SAFE\t\tC\t\t10\n";
  for (int i = 1; i <= 20; ++i) {
    expected_out += "line " + std::to_string(i) + "\n";
    if (i % 8 == 0) expected_out += std::to_string(i) + " records added\n";
  }
  EXPECT_EQ(safe.out, expected_out);
}

TEST(CaptureCli, InputFromAFileOrConAndAMissingFile) {
  ScratchDir dir;
  write_bytes("data.txt", "a\nb\n");
  auto from_file = cli::tabsnap({"-idata.txt", "t", "4"}, "not read\n");
  EXPECT_EQ(from_file.status, 0);
  EXPECT_TABLE(read_bytes("t.DBF"), one_field_table("T", 4, {"a", "b"}));

  auto from_con = cli::tabsnap({"-icon", "u", "4"}, "x\n");
  EXPECT_EQ(from_con.status, 0);
  EXPECT_TABLE(read_bytes("u.DBF"), one_field_table("U", 4, {"x"}));

  // A missing input file is found before the table replaces anything: the old one stays.
  write_bytes("v.DBF", "old table");
  auto missing = cli::tabsnap({"-imissing.txt", "v", "4"}, "x\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Tabsnap Error: Can't open input file\n\aFatal error.\n");
  EXPECT_TABLE(read_bytes("v.DBF"), "old table");
  EXPECT_FALSE(std::filesystem::exists("v.BAK"));
}

// --rest: the last field's value runs from where it starts to the end of the line, delimiters
// and all, with the blanks and tabs at its end dropped; the other fields take a word each.
TEST(CaptureCli, RestGivesTheLastFieldTheRestOfTheLine) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--rest", "-k1", "pid,n,5", "command,c,20", "procs"},
                             "  PID COMMAND\n"
                             "    1 /sbin/init splash \t\n"
                             "   42 bash,-l  @x\n"
                             "    7\n"
                             "    8 a command line longer than twenty\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "tabsnap: procs.DBF: 1 value lost (values cut 1); --summary shows every count\n");
  std::string expected = dbf_header(3, 4, 97, 26) + dbf_descriptor("PID", 'N', 5, 0) +
                         dbf_descriptor("COMMAND", 'C', 20, 0) + "\r" +
                         "     1/sbin/init splash   "
                         "    42bash,-l  @x         "
                         "     7                    "
                         "     8a command line longe"
                         "\x1a";
  EXPECT_TABLE(read_bytes("procs.DBF"), cli::with_todays_date(expected));
}

// --date-order gives the order of a date's three numbers for the run; a script's #DATE changes
// it for what is read after it.
TEST(CaptureCli, DateOrderFromTheCommandLine) {
  const std::string expected =
      cli::with_todays_date(dbf_header(3, 1, 65, 9) + dbf_descriptor("PAID", 'D', 8, 0) + "\r" + " 20240105" + "\x1a");
  struct Case {
    std::vector<std::string> order;
    std::string line;
  } cases[] = {
      {{"--date-order=ymd"}, "2024-01-05"},
      {{"--date-order", "DMY"}, "05.01.2024"},
      {{"--date-order=mdy"}, "01/05/2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDir dir;
    std::vector<std::string> arguments = c.order;
    arguments.insert(arguments.end(), {"paid,d", "t"});
    auto result = cli::tabsnap(arguments, c.line + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_TABLE(read_bytes("t.DBF"), expected);
  }

  ScratchDir dir;
  write_bytes("s.def",
              "#FILE iso\npaid d\n#INLINE\n2024-01-05\n#END\n"
              "#DATE AMER\n#FILE us\npaid d\n#INLINE\n01/05/2024\n#END\n");
  auto result = cli::tabsnap({"--date-order=ymd", "-fs.def"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_TABLE(read_bytes("iso.DBF"), expected);
  EXPECT_TABLE(read_bytes("us.DBF"), expected);
}

// A date that names its year first is read year first in every order, with the fields given on
// the command line and in a script; eight digits that make a date are that date; a time after
// the day goes, counted as cut. Two-digit years stay in the 1900s outside delimited data.
TEST(CaptureCli, YearFirstDatesInEveryMode) {
  const std::string header = dbf_header(3, 4, 65, 9) + dbf_descriptor("PAID", 'D', 8, 0) + "\r";
  const std::string input = "2024-01-05\n2024/1/6T10:20\n20240107\n3/30/12\n";
  const std::string expected =
      cli::with_todays_date(header + " 20240105" + " 20240106" + " 20240107" + " 19120330" + "\x1a");
  ScratchDir dir;
  auto given = cli::tabsnap({"--summary", "paid,d", "t"}, input);
  EXPECT_EQ(given.status, 0);
  EXPECT_EQ(given.out, "");
  EXPECT_EQ(given.err,
            "tabsnap: t.DBF: records written 4, values cut 1, numbers not read 0, numbers too wide 0, "
            "dates stored empty 0, lines split 0, values ignored 0, records merged 0, "
            "values cut by -B 0, numbers stored as zero 0, lines skipped 0\n");
  EXPECT_TABLE(read_bytes("t.DBF"), expected);

  write_bytes("s.def", "#DATE EURO\n#FILE t\npaid d\n#INLINE\n" + input + "#END\n");
  auto script = cli::tabsnap({"--quiet", "-fs.def"});
  EXPECT_EQ(script.status, 0);
  EXPECT_EQ(script.out + script.err, "");
  EXPECT_TABLE(read_bytes("t.DBF"), cli::with_todays_date(header + " 20240105" + " 20240106" + " 20240107" + "         " +
                                                       "\x1a"));  // 3/30 is no day-first date

  // ls -l --time-style=long-iso: the date between the size and the time.
  auto listing = cli::tabsnap({"-k1", "perms,c,10", "links,n,2", "owner,c,4", "group,c,5", "size,n,4", "changed,d",
                               "time,c,5", "name,c,5", "files"},
                              "total 4\n-rw-r--r-- 1 anna staff 120 2024-01-05 10:20 a.txt\n");
  EXPECT_EQ(listing.status, 0);
  EXPECT_EQ(listing.err, "");
  EXPECT_NE(read_bytes("files.DBF")
                .find(" 120"
                      "20240105"
                      "10:20"),
            std::string::npos);
}

// In a table of several fields, or of one that is not C, a line is read whole up to 1 MiB:
// values beyond their field are cut and counted, and a longer line is cut at 1 MiB, counted as a
// line split, the input going on at its end; on the plain and the filtered path, at every
// thread count, also where lines are longer than the blocks that threads convert.
TEST(CaptureCli, LinesAreReadWholeInTablesOfSeveralFields) {
  auto table = [](const std::vector<std::string>& records) {
    std::vector<std::string> flagged;
    for (const std::string& record : records) flagged.push_back(" " + record);
    return cli::table_file({{"PID", 'N', 3}, {"CMD", 'C', 5}}, flagged);
  };
  const std::string mib_and_more(kMaxWholeLineForTest + 100, 'y');
  ScratchDir dir;
  for (const char* filter : {"-u", "-t"}) {
    SCOPED_TRACE(filter);
    auto result = cli::tabsnap({filter, "--summary", "pid,n,3", "cmd,c,5", "t"},
                               "1 " + std::string(600, 'x') + "\n2 short\n3 " + mib_and_more + "\r\n4 last");
    EXPECT_EQ(result.status, 0);
    EXPECT_TABLE(read_bytes("t.DBF"), table({"  1xxxxx", "  2short", "  3yyyyy", "  4last "}));
    EXPECT_TRUE(result.err.starts_with("tabsnap: t.DBF: records written 4, values cut 2, ")) << result.err;
    EXPECT_TRUE(result.err.find(", lines split 1,") != std::string::npos) << result.err;
  }

  // Many lines, some longer than a block of the threaded capture, one beyond 1 MiB.
  std::string input;
  std::vector<std::string> records;
  for (int i = 0; i < 3000; ++i) {
    std::size_t length = i % 500 == 7 ? 300000 : static_cast<std::size_t>(i % 40);
    if (i == 1234) length = kMaxWholeLineForTest + 5;
    input += std::to_string(i % 1000) + " " + std::string(length, 'a' + static_cast<char>(i % 26)) + "\n";
    std::string number = std::to_string(i % 1000);
    std::string cmd(std::min<std::size_t>(length, 5), 'a' + static_cast<char>(i % 26));
    records.push_back(std::string(3 - number.size(), ' ') + number + cmd + std::string(5 - cmd.size(), ' '));
  }
  for (const char* threads : {"--threads=1", "--threads=4"}) {
    SCOPED_TRACE(threads);
    auto result = cli::tabsnap({threads, "-u", "pid,n,3", "cmd,c,5", "t"}, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_TABLE(read_bytes("t.DBF"), table(records));
  }
}

// A line beyond 1 MiB of UTF-8 text that is recoded is cut between characters: the first byte
// of an "é" that the cut would split is dropped with the rest, and so is not recoded into a '?'
// that no field holds and that a warning counts. On the plain and the filtered path, at one
// thread and more, the table's bytes and the messages are the same; the cut line and the value
// beyond its field are the only losses.
TEST(CaptureCli, ALineCutAt1MiBEndsBetweenUtf8Characters) {
  ScratchDir dir;
  write_bytes("long.txt", "ab " + std::string(kMaxWholeLineForTest - 4, 'x') + "\xc3\xa9tail\ncd ef\n");
  std::string expected = cli::table_file({{"AA", 'C', 3}, {"BB", 'C', 3}}, {" ab xxx", " cd ef "});
  expected[29] = '\x03';  // cp1252's code page mark
  const std::string losses =
      "tabsnap: w.DBF: 2 values lost (values cut 1, lines split 1); --summary shows every count\n";
  for (const std::vector<std::string>& filter : {std::vector<std::string>{}, std::vector<std::string>{"-t"}}) {
    for (const char* threads : {"--threads=1", "--threads=4"}) {
      SCOPED_TRACE(std::string(threads) + (filter.empty() ? ", plain" : ", filtered"));
      std::vector<std::string> arguments = filter;
      arguments.insert(arguments.end(), {threads, "--encoding=cp1252", "-ilong.txt", "aa,c,3", "bb,c,3", "w"});
      auto result = cli::tabsnap(arguments);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, "");  // no "1 character not in cp1252 written as ?"
      EXPECT_EQ(result.err, losses);
      EXPECT_TABLE(read_bytes("w.DBF"), expected);
      arguments.insert(arguments.begin(), "--strict");
      result = cli::tabsnap(arguments);
      EXPECT_EQ(result.status, 2);  // for the two losses, which --strict counts too
      EXPECT_EQ(result.out, "");
      EXPECT_TABLE(read_bytes("w.DBF"), expected);
    }
  }
}

// Split at the delimiters under a header line, a line is a record however long it is: a long
// command no longer makes junk records that type the other columns as text.
TEST(CaptureCli, InferenceReadsLongLinesWhole) {
  ScratchDir dir;
  auto result =
      cli::tabsnap({"--header", "--rest", "-v", "procs"}, "PID CMD\n1 " + std::string(600, 'x') + "\n22 sh\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "pid,n,2 cmd,c,253");
  std::string expected = dbf_header(3, 2, 97, 256) + dbf_descriptor("PID", 'N', 2, 0) +
                         dbf_descriptor("CMD", 'C', 253, 0) + "\r" + "  1" + std::string(253, 'x') + " 22sh" +
                         std::string(251, ' ') + "\x1a";
  EXPECT_TABLE(read_bytes("procs.DBF"), cli::with_todays_date(expected));
}

// The filters on worker threads: many blocks of lines, among them blank ones, lines holding the
// ignored text, lines like "#END" that end nothing, lines beyond a piece of 511 characters (some
// whose last piece is empty, which -T drops), carriage returns, letters beyond ASCII and a last
// line without a line feed. Each filter alone and together, into one character field (a line a
// piece) and into several fields (a line whole), also recoded, and with an "#END" line deep in
// the input: every thread count gives the table, the echo and the messages of one thread.
TEST(CaptureCli, FilteredCapturesOnThreadsGiveTheBytesOfOneThread) {
  std::mt19937 random(2027);
  auto pick = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
  std::string input;
  std::size_t lines = 0;
  while (input.size() < 1536 * 1024) {
    switch (pick(12)) {
      case 0: input += pick(2) ? "\n" : "\r\n"; break;
      case 1: input += "a Volume " + std::to_string(lines) + "\n"; break;
      case 2: input += pick(2) ? "#ENDING 1\n" : "# END\n"; break;
      case 3:
        input +=
            std::string(static_cast<std::size_t>(std::vector<int>{510, 511, 512, 1021, 1022, 2000}[pick(6)]), 'x') +
            (pick(3) ? "\n" : "Volume\n");
        break;
      case 4: input += "Zo\xc3\xab \xd0\x96 " + std::to_string(lines) + "\n"; break;
      default: input += std::to_string(lines) + " line" + std::string(static_cast<std::size_t>(pick(70)), 'y') + "\n";
    }
    ++lines;
  }
  input += "last line";
  std::string ended = input;
  ended.insert(ended.find('\n', ended.size() * 3 / 4) + 1, "#End of it\nafter the end\n");
  const std::vector<std::vector<std::string>> kFilters = {
      {"-T"}, {"-K7"}, {"-GVolume"}, {"-V"}, {"-T", "-V", "-GVolume", "-K3"}, {"-K200", "-V"}};
  const std::vector<std::vector<std::string>> kTables = {
      {}, {"--encoding=cp1252"}, {"line,c,253"}, {"n,n,6", "rest,c,250"}};
  for (const std::string* text : {&input, &ended})
    for (const std::vector<std::string>& filters : kFilters)
      for (const std::vector<std::string>& table : kTables) {
        SCOPED_TRACE((text == &ended ? "#END, " : "") + ::testing::PrintToString(filters) +
                     ::testing::PrintToString(table));
        std::vector<std::string> arguments = {"--summary"};
        arguments.insert(arguments.end(), filters.begin(), filters.end());
        arguments.insert(arguments.end(), table.begin(), table.end());
        arguments.push_back("t");
        std::vector<cli::ThreadRun> runs = cli::run_at_thread_counts(arguments, *text);
        EXPECT_EQ(runs[0].result.status, 0);
        cli::expect_the_bytes_of_one_thread(runs);
      }
}
