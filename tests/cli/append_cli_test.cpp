// --append with the built program: a table that grows run after run, and every table that it
// refuses to add to left as it was, with the message that says why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_support.h"

using testing_support::dbf_descriptor;
using testing_support::dbf_header;
using testing_support::names_in;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

// NAME C 5 and N N 3 holding the records (each "name,number"), as the whole file.
std::string name_number_table(const std::vector<std::pair<std::string, std::string>>& records) {
  std::vector<std::string> rows;
  for (const auto& [name, number] : records)
    rows.push_back(" " + name + std::string(5 - name.size(), ' ') + std::string(3 - number.size(), ' ') + number);
  return cli::table_file({{"NAME", 'C', 5}, {"N", 'N', 3}}, rows);
}

const std::string kBell = "\n\a";

}  // namespace

// The hourly capture: the first run makes the table (no table yet, as without --append), the
// next ones add to it with its own fields, in normal and in safe mode; no backup is ever made.
TEST(AppendCli, RunAfterRunAddsToOneTable) {
  ScratchDir dir;
  auto first = cli::tabsnap({"--append", "name,c,5", "n,n,3", "t"}, "a 1\nb 2\n");
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.out, "");
  auto second = cli::tabsnap({"--append", "t"}, "c 3\n");
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(second.out, "");
  std::string input;
  for (int i = 0; i < 20; ++i) input += "s " + std::to_string(i) + "\n";
  auto third = cli::tabsnap({"--append", "-s", "name,c,5", "n,n,3", "t"}, input);
  EXPECT_EQ(third.status, 0) << third.out;
  std::vector<std::pair<std::string, std::string>> records = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
  for (int i = 0; i < 20; ++i) records.push_back({"s", std::to_string(i)});
  EXPECT_TABLE(read_bytes("t.DBF"), name_number_table(records));
  EXPECT_EQ(names_in(), (std::vector<std::string>{"t.DBF"}));
  // --summary counts the records that the run added.
  auto counted = cli::tabsnap({"--append", "--summary", "t"}, "d 4\ne 5\n");
  EXPECT_EQ(counted.err.substr(0, 35), "tabsnap: t.DBF: records written 2, ");
}

// CSV with a header line: the line is matched against the table's field names and skipped;
// --infer infers the structure and checks it against the table's.
TEST(AppendCli, AHeaderLineIsMatchedAgainstTheFieldsAndSkipped) {
  ScratchDir dir;
  ASSERT_EQ(cli::tabsnap({"--csv", "--header", "t"}, "name,n\nab,12\n").status, 0);
  auto added = cli::tabsnap({"--csv", "--header", "--append", "t"}, "Name,N\n\"cde\",3\n");
  EXPECT_EQ(added.status, 0) << added.out;
  // Widths inferred from the first run's data: the second run's values are cut as into any C 2.
  std::string expected =
      dbf_header(3, 2, 97, 5) + dbf_descriptor("NAME", 'C', 2, 0) + dbf_descriptor("N", 'N', 2, 0) + "\r ab12 cd 3\x1a";
  EXPECT_TABLE(read_bytes("t.DBF"), cli::with_todays_date(expected));
  auto inferred = cli::tabsnap({"--csv", "--header", "--infer", "--append", "t"}, "name,n\nabc,1234\n");
  EXPECT_EQ(inferred.status, 1);
  EXPECT_EQ(inferred.out, "Tabsnap Error: can't append to t.DBF: its field 1 is NAME,C,2, the field given is NAME,C,3" +
                              kBell + "Fatal error.\n");
}

// Whatever is refused is refused before a byte is written: the table stays as it was, no
// backup is made, and the message names the table and what differs.
TEST(AppendCli, ATableThatCannotBeAddedToIsLeftUntouched) {
  ScratchDir dir;
  const std::string table = name_number_table({{"a", "1"}});
  std::string short_one = table;
  short_one[4] = 2;
  std::string other_version = table;
  other_version[0] = 0x30;
  std::string marked = table;
  marked[29] = 0x03;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> arguments;
    std::string input;
    std::string message;
  } cases[] = {
      {"a width that differs",
       table,
       {"--append", "name,c,5", "n,n,4", "t"},
       "b 2\n",
       "its field 2 is N,N,3,0, the field given is N,N,4,0"},
      {"fewer fields",
       table,
       {"--append", "name,c,5", "t"},
       "b 2\n",
       "its field 2 is N,N,3,0, the field given is none"},
      {"more fields",
       table,
       {"--append", "name,c,5", "n,n,3", "x,l", "t"},
       "b 2\n",
       "it has 2 fields, and field 3 given is X,L,1"},
      {"a script's fields", table, {"--append", "-fs.def"}, "", "its field 1 is NAME,C,5, the field given is NOM,C,5"},
      {"a header line of other names",
       table,
       {"--append", "--csv", "--header", "t"},
       "nom,n\nb,2\n",
       "the header line's column 1 is NOM where its field 1 is NAME"},
      {"a header line of fewer names",
       table,
       {"--append", "--csv", "--header", "t"},
       "name\nb\n",
       "the header line has 1 column where the table has 2 fields"},
      {"a code page mark and no --encoding",
       marked,
       {"--append", "t"},
       "b 2\n",
       "its code page mark is 0x03, and no --encoding was given"},
      {"no code page mark and --encoding",
       table,
       {"--append", "--encoding=cp1252", "t"},
       "b 2\n",
       "its code page mark is 0x00, --encoding=cp1252 writes 0x03"},
      {"a count of more records than it holds",
       short_one,
       {"--append", "t"},
       "b 2\n",
       "not a whole table (shorter than its header and the records it counts)"},
      {"another version byte", other_version, {"--append", "t"}, "b 2\n", "not a dBase III table (its version byte)"},
  };
  for (const Case& c : cases) {
    write_bytes("t.DBF", c.bytes);
    write_bytes("s.def", "#FILE t\nNOM C 5\n");
    auto result = cli::tabsnap(c.arguments, c.input);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.out, "Tabsnap Error: can't append to t.DBF: " + c.message + kBell + "Fatal error.\n") << c.what;
    EXPECT_TABLE(read_bytes("t.DBF"), c.bytes) << c.what;
    EXPECT_EQ(names_in(), (std::vector<std::string>{"s.def", "t.DBF"})) << c.what;
  }
}

// A table that a run stopped before its close left (a kill, a power loss): its count names its
// own records, and after them stand what the run wrote uncounted, no end mark. The next run adds
// its records after the counted ones and leaves a whole table, as hour after hour needs, in
// both programs.
TEST(AppendCli, ATableThatAStoppedRunLeftTakesTheNextRunsRecords) {
  ScratchDir dir;
  std::string records = name_number_table({{"a", "1"}});
  records.pop_back();  // the end mark
  for (const std::string& left : {records, records + " x    ", records + " x      9 y      8 z"}) {
    write_bytes("t.DBF", left);
    auto result = cli::tabsnap({"--append", "t"}, "b 2\n");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TABLE(read_bytes("t.DBF"), name_number_table({{"a", "1"}, {"b", "2"}})) << left.size();
  }
  auto line_table = [](unsigned count, const std::string& records) {
    return cli::with_todays_date(dbf_header(3, count, 65, 5) + dbf_descriptor("LINE", 'C', 4, 0) + "\r" + records);
  };
  write_bytes("t.dbf", line_table(1, " ab   cd  ef"));
  auto classic = cli::run_program(cli::classic_program(), {"--append", "t", "line", "4"}, "gh\n");
  EXPECT_EQ(classic.status, 0) << classic.out;
  EXPECT_TABLE(read_bytes("t.dbf"), line_table(2, " ab   gh  \x1a"));
}

// A script's #FILE of an existing table appends too, its fields given or not.
TEST(AppendCli, AScriptsFileCommandAppends) {
  ScratchDir dir;
  write_bytes("t.DBF", name_number_table({{"a", "1"}}));
  write_bytes("s.def", "#FILE t\nNAME C 5\nN N 3\n#INLINE\nb 2\n#END\n#CLOSE\n#FILE t\n#INLINE\nc 3\n#END\n");
  auto result = cli::tabsnap({"--append", "-fs.def"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TABLE(read_bytes("t.DBF"), name_number_table({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
}

// Under --append a script's new table is made as without it, after a table that was added to.
TEST(AppendCli, ANewTableAfterOneAddedToIsMadeAsUsual) {
  ScratchDir dir;
  write_bytes("t.DBF", name_number_table({{"a", "1"}}));
  write_bytes("s.def", "#FILE t\n#INLINE\nname,n\nb,2\n#END\n#FILE fresh\n#INLINE\ncode,qty\nA1,5\n#END\n");
  auto result = cli::tabsnap({"--csv", "--header", "--append", "-fs.def"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TABLE(read_bytes("t.DBF"), name_number_table({{"a", "1"}, {"b", "2"}}));
  EXPECT_TABLE(read_bytes("fresh.DBF"),
               cli::with_todays_date(dbf_header(3, 1, 97, 4) + dbf_descriptor("CODE", 'C', 2, 0) +
                                     dbf_descriptor("QTY", 'N', 1, 0) + "\r A15\x1a"));
}
