/*
 * Checks captures from input bytes to table bytes: a test writes an input into a scratch
 * directory, opens a table, runs the capture and compares the DBF file, and in places the console
 * output and the run's counters, with what is expected. Settings go on the TestRun before the
 * capture, since the capture loop reads them to choose between its plain and its filtered path.
 * The table is closed before its records are read back, except where the state left by safe mode's
 * flushes is itself checked. The local `capture` helper runs this sequence for one input; the
 * later tests also run the steps themselves.
 */
#include "tabsnap/capture/capture_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/text_encoding.h"
#include "tabsnap/messages.h"
#include "tabsnap/table/tables.h"
#include "test_support.h"

using tabsnap::FieldDef;
using tabsnap::RunSettings;
using testing_support::read_bytes;
using testing_support::records_of;
using testing_support::fatal_error_of;
using testing_support::ScratchDir;
using testing_support::TestRun;
using testing_support::write_bytes;

namespace {

// The records of a table of one character field of `width`, holding the given values.
std::string as_records(const std::vector<std::string>& values, std::size_t width = 12) {
  std::string records;
  for (const std::string& value : values) {
    // The leading space is the DBF deletion flag of a live record, so a record is `width` + 1
    // bytes: "a" at width 12 gives the flag, the letter and 11 spaces.
    records.push_back(' ');
    records.append(value, 0, width);
    // The minimum keeps the unsigned subtraction from wrapping when a value is longer than the
    // field; such a value was cut to `width` above and gets no padding.
    records.append(width - std::min(width, value.size()), ' ');
  }
  return records;
}

// Captures `input` (a file's bytes) into t.DBF with one character field of width 12, or the
// given fields, and returns the records written.
std::string capture(TestRun& t, const std::string& input, const std::vector<FieldDef>& fields = {{"LINE", 'C', 12, 0}}) {
  testing_support::open_table_with(t.run, "t", fields);
  write_bytes("in.txt", input);
  platform::TextInput stream;
  EXPECT_TRUE(stream.open("in.txt"));
  tabsnap::capture_loop(t.run, stream);
  // Records may still be in memory until the table is closed, so closing must come before the file
  // is read.
  tabsnap::close_table(t.run);
  return records_of(read_bytes("t.DBF"));
}

std::string numbered_lines(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += std::to_string(i) + "\n";
  return lines;
}

}  // namespace

// No setting here turns a filter on, so a blank line and "#END" are stored like other lines, and a
// last line without a line feed still gives a record.
TEST(CaptureLoop, PlainPathStoresEveryLine) {
  ScratchDir dir;
  TestRun t;
  EXPECT_EQ(capture(t, "a\n\n#END\n   \nlast"), as_records({"a", "", "#END", "   ", "last"}));
  EXPECT_TRUE(t.run.state.capture_done);
  EXPECT_EQ(t.output(), "");
}

// Each case changes at least one setting that takes the capture off the plain path. Where a case
// is about "#END" alone, `verbose` serves for that: it drops no line, yet "#END" now ends the
// capture instead of being stored.
TEST(CaptureLoop, FilteredPathDropsAndEndsLinesInOrder) {
  struct Case {
    const char* name;
    std::function<void(RunSettings&)> set;
    std::string input;
    std::vector<std::string> records;
  } cases[] = {
      {"-T", [](RunSettings& s) { s.trim_blank_lines = true; }, "a\n\n\r\n   \n\tb\n", {"a", "   ", "\tb"}},
      {"-K3", [](RunSettings& s) { s.skip_lines = true, s.skip_count = 3; }, "1\n2\n3\n4\n5\n", {"4", "5"}},
      {"-K0", [](RunSettings& s) { s.skip_lines = true, s.skip_count = 0; }, "1\n\n2\n", {"1", "", "2"}},
      {"-K-2", [](RunSettings& s) { s.skip_lines = true, s.skip_count = -2; }, "1\n2\n", {"1", "2"}},
      {"skipped lines count also when blank or ignored",
       [](RunSettings& s) {
         // The blank line and "x" use up the count of 2, so "a" is stored. If lines dropped for
         // another reason did not count, "a" would be skipped as well and the table would be
         // empty.
         s.trim_blank_lines = s.skip_lines = s.ignore_lines = true;
         s.skip_count = 2;
         s.ignore_string = "x";
       },
       "\nx\na\n", {"a"}},
      {"-K2 skips an #END line", [](RunSettings& s) { s.skip_lines = true, s.skip_count = 2; }, "#END\na\nb\nc\n",
       {"b", "c"}},
      {"#END after skipped lines", [](RunSettings& s) { s.skip_lines = true, s.skip_count = 2; },
       "s1\ns2\nd1\nd2\n#end\nafter\n", {"d1", "d2"}},
      {"-T and #end first", [](RunSettings& s) { s.trim_blank_lines = true; }, "#end\na\n", {}},
      {"not #END lines", [](RunSettings& s) { s.trim_blank_lines = true; },
       "#ENDING\n# END\n#EN\n#total due\n#End x\nafter\n", {"#ENDING", "# END", "#EN", "#total due"}},
      {"#END and a tab", [](RunSettings& s) { s.verbose = true; }, "a\n#eNd\tz\nb\n", {"a"}},
      {"#END and CR LF", [](RunSettings& s) { s.verbose = true; }, "#END\r\nb\n", {}},
      {"#END and a lone CR", [](RunSettings& s) { s.verbose = true; }, "a\nb\n#END\rx\nc\n", {"a", "b"}},
      {"#END before the ignore string", [](RunSettings& s) { s.ignore_lines = true, s.ignore_string = "END"; },
       "a\n#END\nb\n", {"a"}},
      {"#END without LF", [](RunSettings& s) { s.verbose = true; }, "a\n#END", {"a"}},
      {"-G", [](RunSettings& s) { s.ignore_lines = true, s.ignore_string = "Volume"; },
       "Volume in A\nvolume x\nthe Volume\nok\n", {"volume x", "ok"}},
      {"-B4", [](RunSettings& s) { s.detab = true, s.detab_width = 4; }, "a\tb\na\t\tb\n", {"a    b", "a        b"}},
      {"detab width below 1", [](RunSettings& s) { s.detab = true, s.detab_width = -3; }, "a\t\tb\n", {"ab"}},
      {"-S", [](RunSettings& s) { s.safe_mode = true; }, "a\n\n#end\nb\n", {"a", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory and run for each case keep one case's settings and table out of the next.
    ScratchDir dir;
    TestRun t;
    c.set(t.run.settings);
    EXPECT_EQ(capture(t, c.input), as_records(c.records));
    EXPECT_TRUE(t.run.state.capture_done);
  }
}

// The echo is written before the tab is expanded, so the console shows the tab itself while the
// record holds two spaces. The blank line is trimmed and leaves neither an echo nor a record.
TEST(CaptureLoop, VerboseEchoesStoredLinesBeforeExpandingAndConverting) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.verbose = t.run.settings.trim_blank_lines = t.run.settings.detab = true;
  t.run.settings.detab_width = 2;
  t.run.settings.delimiters.clear();
  t.run.settings.delimiters.add(',');
  std::string records = capture(t, "a\tb,x\n\nc\n", {{"LINE", 'C', 5, 0}, {"NOTE", 'M', 10, 0}});
  // Each record is 16 bytes: the flag, 5 for LINE and 10 for NOTE. The memo field stays blank, and
  // its refusal does not stop the capture.
  EXPECT_EQ(records, std::string(" a  b           ") + " c              ");
  std::string memo = "Tabsnap Error: Sorry, can't input into memo field yet\n\a";
  // The order matters as much as the text: the field list from opening the table, then for each
  // stored line its echo followed by the memo message.
  EXPECT_EQ(t.output(), "LINE\t\tC\t\t5\nNOTE\t\tM\t\t10\na\tb,x\n" + memo + "c\n" + memo);
}

// The expanded line holds at most 255 characters, cut also in the middle of a tab's spaces; a
// cut that drops more than spaces is counted.
TEST(CaptureLoop, TabExpansionStopsAt255Characters) {
  ScratchDir dir;
  TestRun t;
  // A tab becomes a fixed number of spaces, whatever its column, which is what makes the sums
  // beside the input lines below hold.
  t.run.settings.detab = true;
  t.run.settings.detab_width = 4;
  t.run.settings.delimiters.clear();
  t.run.settings.delimiters.add(',');
  std::string a245(245, 'a'), a250(250, 'a');
  std::vector<FieldDef> fields = {{"LONG", 'C', 253, 0}, {"REST", 'C', 5, 0}};
  std::string records = capture(t,
                                "\t\t" + a245 + ",xy\n"   // 8 + 245 + ",x" is 255
                                    + a250 + ",\tz\n"     // 250 + "," + 4 spaces is 255
                                    + a250 + ",zzzzzz\n"  // no tab: whole
                                    + a250 + "\t\t\n",    // only spaces cut
                                fields);
  // LONG is 253 wide, so 250 letters are followed by 3 spaces. The third line has 257 characters
  // and no tab, so the limit of 255 leaves it alone; its sixth "z" is lost to the width of REST.
  EXPECT_EQ(records, " " + std::string(8, ' ') + a245 + "x    " +  //
                         " " + a250 + "   " + "     " +            //
                         " " + a250 + "   " + "zzzzz" +            //
                         " " + a250 + "   " + "     ");
  // The two are the first line, which loses "y", and the second, which loses "z". The fourth
  // expands to 258 characters but loses just 3 spaces, and the "z" cut by the field width is not
  // counted here.
  EXPECT_EQ(t.run.state.closed_tables.back().counts.values_cut_by_detab, 2u);
}

TEST(CaptureLoop, OverlongLineGivesARecordPerPiece) {
  ScratchDir dir;
  // Blank-line trimming changes nothing in this input; it sends the same lines through the
  // filtered path, which must cut them at the same place.
  for (bool filtered : {false, true}) {
    SCOPED_TRACE(filtered);
    TestRun t;
    t.run.settings.trim_blank_lines = filtered;
    std::string records =
        capture(t, std::string(511, 'a') + std::string(89, 'b') + "\nlast", {{"LINE", 'C', 100, 0}});
    // The line of 600 bytes is read as pieces of 511 and 89, and each is a record. The field keeps
    // 100 of the first piece's 511 bytes, and the rest of that piece does not move on to the next
    // record.
    EXPECT_EQ(records, as_records({std::string(511, 'a'), std::string(89, 'b'), "last"}, 100));
  }
}

// The flush depends on the table's record count, not on the lines of the current capture, so a
// count begun in one capture carries on in the next.
TEST(CaptureLoop, SafeModeFlushesAfterEveryEighthRecordOfTheTable) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.safe_mode = t.run.settings.verbose = true;
  testing_support::open_table_with(t.run, "t", {{"LINE", 'C', 4, 0}});
  std::string expected = "LINE\t\tC\t\t4\n";
  // A first capture of 5 lines, then one of 15: flushes after records 8 and 16.
  for (int count : {5, 15}) {
    write_bytes("in.txt", numbered_lines(count));
    platform::TextInput input;
    ASSERT_TRUE(input.open("in.txt"));
    tabsnap::capture_loop(t.run, input);
  }
  for (int i = 1; i <= 5; ++i) expected += std::to_string(i) + "\n";
  for (int i = 1; i <= 15; ++i) {
    expected += std::to_string(i) + "\n";
    if (i == 3) expected += "8 records added\n";
    if (i == 11) expected += "16 records added\n";
  }
  EXPECT_EQ(t.output(), expected);

  // On disk the table is complete as of the last flush, with 16 records.
  std::string on_disk = read_bytes("t.DBF");
  // The DBF header takes 32 bytes, 32 for the one field and 1 terminator, which is 65. A record is
  // 1 + 4 bytes, and the end-of-file byte closes the file.
  ASSERT_EQ(on_disk.size(), 65u + 16 * 5 + 1);
  // Bytes 4 to 7 of the header hold the record count, low byte first. The explicit length is
  // needed because the literal contains zero bytes.
  EXPECT_EQ(on_disk.substr(4, 4), std::string("\x10\0\0\0", 4));
  EXPECT_EQ(on_disk.back(), '\x1a');
  tabsnap::close_table(t.run);
  // Closing adds the 4 records written since the flush at 16, for 20 in all.
  EXPECT_EQ(read_bytes("t.DBF").size(), 65u + 20 * 5 + 1);
}

TEST(CaptureLoop, SafeModeWritesTheSameFileAsNormalMode) {
  // 7 records never reach a flush, 16 end exactly on one, and 20 leave 4 records after the last
  // one.
  for (int count : {7, 16, 20}) {
    SCOPED_TRACE(count);
    ScratchDir dir;
    std::string files[2];
    for (bool safe : {false, true}) {
      TestRun t;
      t.run.settings.safe_mode = safe;
      std::string name = safe ? "safe" : "normal";
      testing_support::open_table_with(t.run, name, {{"WORD", 'C', 6, 0}, {"COUNT", 'N', 5, 1}});
      std::string lines;
      for (int i = 1; i <= count; ++i) lines += std::string("w") + std::to_string(i) + " " + std::to_string(i * 7) + "\n";
      write_bytes("in.txt", lines);
      platform::TextInput input;
      ASSERT_TRUE(input.open("in.txt"));
      tabsnap::capture_loop(t.run, input);
      tabsnap::close_table(t.run);
      // The bool is the index: the normal file goes to 0, the safe one to 1.
      files[safe] = read_bytes(name + ".DBF");
    }
    // Two fields make the header 97 bytes and a record 1 + 6 + 5 = 12, so 7 records give 97 + 84 +
    // 1 = 182 bytes.
    EXPECT_EQ(files[0].size(), 97u + static_cast<unsigned>(count) * 12 + 1);
    EXPECT_EQ(files[1], files[0]);
  }
}

// A recoded capture takes the plan's path, in blocks on worker threads or on one, and gives the
// table and the count of '?' that a capture gives line by line (-v): over several buffers of
// input, with characters of two to four bytes where long lines are cut into pieces, bytes that
// are no UTF-8, and characters that the code page lacks.
TEST(CaptureLoop, RecodedCapturesGiveTheTableOfTheLineByLinePathOnAnyThreads) {
  ScratchDir dir;
  // The fixed seed repeats the same input on each run, so a mismatch can be reproduced.
  std::mt19937 random(5);
  auto pick = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
  // The literal before "5" is split because a hex escape takes in all the hex digits that follow
  // it; unsplit, the 5 would become part of the escape.
  static const char* const kWords[] = {"report", "caf\xc3\xa9", "12", "\xe2\x82\xac" "5", "\xd0\x96\xd0\xb8", "1999-12-31",
                                       "\xe9t\xe9", "na\xc3\xafve", "\xf0\x9f\x98\x80", "\xc3"};
  std::string input;
  while (input.size() < 600 * 1024) {
    for (int i = 0, words = 1 + pick(5); i < words; ++i) input += std::string(i ? "," : "") + kWords[pick(10)];
    // About one line in 40 gets up to 1499 more words of 5 or 4 bytes without a comma between
    // them, so that piece limits fall at varying places within multibyte characters.
    if (pick(40) == 0)
      for (int i = 0, length = pick(1500); i < length; ++i) input += kWords[pick(2) ? 1 : 8];
    input += "\n";
  }
  std::vector<FieldDef> one = {{"LINE", 'C', 78, 0}};
  std::vector<FieldDef> typed = {{"A", 'C', 5, 0}, {"B", 'N', 6, 1}, {"C", 'D', 8, 0}};
  for (const char* encoding : {"cp1252", "utf-8"}) {
    for (const auto& fields : {one, typed}) {
      std::string tables[3];
      std::uint64_t replaced[3];
      for (int way = 0; way < 3; ++way) {  // line by line, then on one thread, then on four
        TestRun t;
        ASSERT_EQ(platform::choose_encoding(t.run.settings.encodings, platform::EncodingUse::Table, encoding), "");
        ASSERT_EQ(t.run.text_converter.open(t.run.settings.encodings), "");
        // The echo is what forces the line-by-line path for the first table, which the other two
        // are measured against.
        t.run.settings.verbose = way == 0;
        t.run.settings.threads = way == 2 ? 4 : 1;
        capture(t, input, fields);
        tables[way] = read_bytes("t.DBF");
        replaced[way] = t.run.state.characters_replaced;
      }
      SCOPED_TRACE(std::string(encoding) + ", " + std::to_string(fields.size()) + " fields");
      // Without this, three counts of zero would agree and prove nothing about the counting.
      EXPECT_GT(replaced[0], 0u);
      EXPECT_EQ(replaced[1], replaced[0]);
      EXPECT_EQ(replaced[2], replaced[0]);
      // Comparing inside EXPECT_TRUE keeps a failure from printing two whole tables.
      EXPECT_TRUE(tables[1] == tables[0]);
      EXPECT_TRUE(tables[2] == tables[0]);
    }
  }
}

TEST(CaptureFromFile, CapturesTheNamedFile) {
  ScratchDir dir;
  TestRun t;
  testing_support::open_table_with(t.run, "t", {{"LINE", 'C', 12, 0}});
  write_bytes("data.txt", "one\r\ntwo\n");
  tabsnap::capture_from_file(t.run, "data.txt");
  EXPECT_TRUE(t.run.state.capture_done);
  tabsnap::close_table(t.run);
  // The CR before the first line feed does not reach the record.
  EXPECT_EQ(records_of(read_bytes("t.DBF")), as_records({"one", "two"}));
}

TEST(CaptureFromFile, FailsWithoutATableOrAFile) {
  ScratchDir dir;
  {
    TestRun t;
    // The input exists, so the missing table alone causes the error; `capture_from_file` checks
    // for a table before it opens the file.
    write_bytes("data.txt", "one\n");
    EXPECT_EQ(fatal_error_of([&] { tabsnap::capture_from_file(t.run, "data.txt"); }), tabsnap::ErrorCode::InputWithoutTable);
    EXPECT_EQ(t.output(), "Tabsnap Error: can't input without an open file\n\a");
  }
  {
    TestRun t;
    testing_support::open_table_with(t.run, "t", {{"LINE", 'C', 12, 0}});
    EXPECT_EQ(fatal_error_of([&] { tabsnap::capture_from_file(t.run, "missing.txt"); }), tabsnap::ErrorCode::CantOpenInput);
    EXPECT_EQ(t.output(), "Tabsnap Error: Can't open input file\n\a");
  }
}

// Both names of standard input are recognised in either case, and they read the stream attached to
// the run rather than a file of that name.
TEST(CaptureFromFile, StandardInputIsClosedAfterACaptureFromIt) {
  for (const char* name : {"CON", "stdin", "Con", "STDIN"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    write_bytes("stdin.txt", "a\nb\n");
    int fd = ::open("stdin.txt", O_RDONLY);
    ASSERT_GE(fd, 0);
    TestRun t;
    t.run.standard_input.attach(fd);
    testing_support::open_table_with(t.run, "t", {{"LINE", 'C', 12, 0}});
    tabsnap::capture_from_file(t.run, name);
    // `capture_from_file` closed the stream, so this second capture must add no record; the
    // records checked below are still "a" and "b" alone.
    tabsnap::capture_loop(t.run, t.run.standard_input);  // finds the end at once
    tabsnap::close_table(t.run);
    EXPECT_EQ(records_of(read_bytes("t.DBF")), as_records({"a", "b"}));
    ::close(fd);
  }
}
