// --memo with the built program: memo fields that hold their text in the .DBT, checked in the
// exact bytes of the table and of the memo file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_support.h"

using testing_support::dbf_descriptor;
using testing_support::dbf_header;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

// The memo file: the header block naming `next` free, then the blocks.
std::string memo_file(unsigned next, const std::string& blocks) {
  std::string header(512, '\0');
  header[0] = static_cast<char>(next & 0xFF);
  header[1] = static_cast<char>(next >> 8);
  return header + blocks;
}

// One text's blocks: the text, two end marks, zeros to the block's end.
std::string memo_text(const std::string& text) {
  std::string bytes = text + "\x1a\x1a";
  return bytes + std::string((512 - bytes.size() % 512) % 512, '\0');
}

// NAME C 3, NOTE M, CITY C 4 holding the records (each with its deletion flag in front).
std::string notes_table(unsigned count, const std::string& records) {
  return cli::with_todays_date(dbf_header(0x83, count, 129, 18) + dbf_descriptor("NAME", 'C', 3, 0) +
                               dbf_descriptor("NOTE", 'M', 10, 0) + dbf_descriptor("CITY", 'C', 4, 0) + "\r" +
                               records + "\x1a");
}

const std::string kLong(600, 'x');

}  // namespace

// Each value in the memo form; an empty one leaves the field blank; no "can't input" warning.
TEST(MemoCli, TheTextGoesIntoTheMemoFileAndTheRecordHoldsItsBlock) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--csv", "--memo", "name,c,3", "note,m", "city,c,4", "t"},
                             "Ann,first note,Oslo\nBob,,Rome\nCy," + kLong + ",Kiev\nDi,last,Bonn\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("t.DBF"), notes_table(4,
                                                " Ann         1Oslo Bob          Rome Cy          2Kiev"
                                                " Di          4Bonn"));
  EXPECT_EQ(read_bytes("t.DBT"), memo_file(5, memo_text("first note") + memo_text(kLong) + memo_text("last")));

  // --append extends the memo file from its next free block; safe mode flushes it first.
  auto added = cli::tabsnap({"--csv", "--memo", "--append", "-s", "t"}, "Ed,more,Rome\n");
  EXPECT_EQ(added.status, 0) << added.out;
  EXPECT_TABLE(read_bytes("t.DBF"), notes_table(5,
                                                " Ann         1Oslo Bob          Rome Cy          2Kiev"
                                                " Di          4Bonn Ed          5Rome"));
  EXPECT_EQ(read_bytes("t.DBT"),
            memo_file(6, memo_text("first note") + memo_text(kLong) + memo_text("last") + memo_text("more")));
  // Without --memo the memo fields stay blank, as they always did, and the memo file as it was.
  std::string memo_before = read_bytes("t.DBT");
  auto blank = cli::tabsnap({"--csv", "--append", "t"}, "Fa,lost,Oslo\n");
  EXPECT_EQ(blank.out, "Tabsnap Error: Sorry, can't input into memo field yet\n\a");
  EXPECT_EQ(read_bytes("t.DBT"), memo_before);
}

// Without --csv: a value of the split line, and a single memo field holds the whole line; a
// script's memo field too; --encoding recodes memo text as any other.
TEST(MemoCli, MemoTextOfLinesAndScriptsInTheTablesEncoding) {
  ScratchDir dir;
  auto whole = cli::tabsnap({"--memo", "--encoding=cp1252", "text,m", "w"}, "caf\xc3\xa9 au lait\n");
  EXPECT_EQ(whole.status, 0) << whole.out;
  EXPECT_EQ(read_bytes("w.DBT"), memo_file(2, memo_text("caf\xe9 au lait")));
  EXPECT_EQ(read_bytes("w.DBF").substr(66, 10), "         1");
  write_bytes("s.def", "#FILE s\nNAME C 3\nNOTE M\n#INLINE\nab cd\nef\n#END\n");
  auto script = cli::tabsnap({"--memo", "-fs.def"});
  EXPECT_EQ(script.status, 0) << script.out;
  EXPECT_EQ(read_bytes("s.DBT"), memo_file(2, memo_text("cd")));
  EXPECT_EQ(read_bytes("s.DBF").substr(97), std::string(" ab          1 ef           \x1a"));
}

// With --infer and --memo a column longer than a character field becomes M; a text longer than a
// memo holds (65,534 bytes) is cut there and counted as a value cut, never lost unseen.
TEST(MemoCli, LongTextIsInferredAsMemoAndTheLimitIsCounted) {
  ScratchDir dir;
  std::string long_value(300, 'd');
  auto dry = cli::tabsnap({"--csv", "--header", "--memo", "--dry-run"}, "code,description\nA1," + long_value + "\n");
  EXPECT_EQ(dry.out, "CODE\t\tC\t\t2\nDESCRIPTIO\t\tM\t\t10\n");
  auto cut = cli::tabsnap({"--csv", "--header", "--memo", "--summary", "o"},
                          "code,description\nA1," + long_value + "\nB2,\"" + std::string(70000, 'z') + "\"\n");
  EXPECT_EQ(cut.status, 0) << cut.out;
  EXPECT_EQ(cut.err.substr(0, 48), "tabsnap: o.DBF: records written 2, values cut 1,");
  // 128 blocks for the longest text (compared whole, not shown: it is 64 KB).
  EXPECT_TRUE(read_bytes("o.DBT") == memo_file(130, memo_text(long_value) + memo_text(std::string(65534, 'z'))));
}

// A table added to with --memo whose memo file is missing or holds text beyond its next free
// block is refused untouched.
TEST(MemoCli, AppendingToAMemoFileThatIsNotWholeIsRefused) {
  ScratchDir dir;
  ASSERT_EQ(cli::tabsnap({"--csv", "--memo", "name,c,3", "note,m", "city,c,4", "t"}, "Ann,note,Oslo\n").status, 0);
  std::string table = read_bytes("t.DBF");
  std::string memo = read_bytes("t.DBT");
  write_bytes("t.DBT", memo + "stray");
  auto stray = cli::tabsnap({"--csv", "--memo", "--append", "t"}, "Bob,more,Rome\n");
  EXPECT_EQ(stray.status, 1);
  EXPECT_EQ(stray.out, "Tabsnap Error: can't append to t.DBF: its memo file t.DBT: not a whole memo file (shorter "
                       "than a block, or text beyond its next free block)\n\aFatal error.\n");
  EXPECT_TABLE(read_bytes("t.DBF"), table);
  std::filesystem::remove("t.DBT");
  auto missing = cli::tabsnap({"--csv", "--memo", "--append", "t"}, "Bob,more,Rome\n");
  EXPECT_EQ(missing.out, "Tabsnap Error: can't append to t.DBF: its memo file t.DBT: no such file\n\aFatal error.\n");
  EXPECT_TABLE(read_bytes("t.DBF"), table);
}
