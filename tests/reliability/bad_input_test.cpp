// Bad input: bytes that no text should hold, lines and scripts far beyond the sizes the programs
// name, the limits of the 16-bit line number. No crash, no record of the wrong length, memory
// bounded, and what the rules say.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reliability.h"

namespace fs = std::filesystem;
using reliability::Launch;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

using namespace std::string_literals;

namespace {

// A NUL in a file name would end the name at the system call: "sale\0x" would open "sale", where
// a table and its memo file, both cut to that name, overwrote each other.
TEST(NulBytes, AFileNameHoldingOneNamesNoFile) {
  ScratchDir dir;
  write_bytes("s.DEF", "#FILE sale\0x\nnote m\nname c 5\n#INLINE\none\n#END\n"s);
  Launch launch;
  launch.arguments = {"-fs"};
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Tabsnap Error: Can't create file\n\aFatal error.\n");
  EXPECT_FALSE(fs::exists("sale"));

  write_bytes("s.DEF", "#FILE t\nname c 5\n#INPUT s.DEF\0x\n"s);
  outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Tabsnap Error: Can't open input file\n\aFatal error.\n");
  EXPECT_FALSE(fs::exists("t.DBF"));  // the input is opened before the table is made
}

// Memory stays bounded by the programs' own blocks, not by the length of what arrives: the peak
// of a run over ten megabytes in one line stays near that of a run over one short line.
constexpr long kMemoryAllowanceKb = 16 * 1024;

long peak_memory_kb(const std::string& program, const std::vector<std::string>& arguments, const std::string& input) {
  Launch launch;
  launch.arguments = arguments;
  launch.input = input;
  launch.measure_memory = true;
  auto outcome = reliability::run(program, launch);
  EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status;
  EXPECT_GT(outcome.peak_memory_kb, 0);
  return outcome.peak_memory_kb;
}

// A definition script whose line never ends, as binary data piped into -fcon makes it: the
// reader keeps the line's start and passes over the rest instead of holding it all.
TEST(LongLines, AScriptLineOfAnyLengthTakesBoundedMemory) {
  ScratchDir dir;
  long baseline = peak_memory_kb(reliability::kTabsnap, {"-fcon"}, "#FILE t\nx c 10\n#ECHO y\n");
  long big = peak_memory_kb(reliability::kTabsnap, {"-fcon"}, "#FILE t\nx c 10\n#ECHO " + std::string(64 << 20, 'y'));
  EXPECT_LT(big, baseline + kMemoryAllowanceKb) << "baseline " << baseline << " KB";
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.DBF"), 0u);
}

// The table a run left, well-formed, with its records.
struct Made {
  table_check::Table table;
  std::string bytes;
};

Made closed_table(const std::string& name) {
  Made made;
  made.bytes = read_bytes(name);
  EXPECT_EQ(table_check::closed_table_problem(made.bytes), "") << name;
  table_check::read_header(made.bytes, made.table);
  return made;
}

std::string record(const Made& made, std::size_t n) { return std::string(table_check::record(made.bytes, made.table, n)); }

// A record of one field: the deletion flag, then the text.
std::string flagged(const std::string& text) { return std::string(1, ' ').append(text); }

TEST(NulBytes, InALineAreCharactersLikeAnyOther) {
  ScratchDir dir;
  Launch launch;
  launch.arguments = {"text,c,5", "number,n,4", "t"};
  launch.input = "a\0b 12\n\0\0\0\n"s;
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 0);
  Made made = closed_table("t.DBF");
  ASSERT_EQ(made.table.count, 2u);
  EXPECT_EQ(record(made, 0), " a\0b    12"s);
  EXPECT_EQ(record(made, 1), " \0\0\0     0"s);
  launch.arguments = {"c", "f", "5"};
  launch.input = "a\0b\n\0\n"s;
  outcome = reliability::run(reliability::kClassic, launch);
  EXPECT_EQ(outcome.status, 0);
  std::string bytes = read_bytes("c.dbf");
  EXPECT_EQ(table_check::closed_table_problem(bytes, table_check::Writer::classic), "");
  EXPECT_EQ(bytes.substr(65, 12), " a\0b   \0    "s);
}

// 0x1A ends tabsnap's input wherever it stands, in standard input and in a script alike; in
// tabsnap-classic it ends the line it stands in, and the input only at the start of a line.
TEST(CtrlZ, EndsTheInputWhereTheRulesSay) {
  ScratchDir dir;
  Launch launch;
  launch.arguments = {"t", "5"};
  launch.input = "ab\x1a" "cd\nef\n";
  EXPECT_EQ(reliability::run(reliability::kTabsnap, launch).status, 0);
  Made made = closed_table("t.DBF");
  ASSERT_EQ(made.table.count, 1u);
  EXPECT_EQ(record(made, 0), " ab   ");

  write_bytes("s.DEF", "#FILE u\nx c 5\n#INLINE\none\ntw\x1a" "o\n#END\nlate c 5\n");
  launch.arguments = {"-fs"};
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  made = closed_table("u.DBF");
  ASSERT_EQ(made.table.count, 2u);
  EXPECT_EQ(record(made, 1), " tw   ");
  launch.arguments = {"c", "f", "5"};
  launch.input = "ab\x1a" "cd\nef\n\x1agh\nij\n";
  EXPECT_EQ(reliability::run(reliability::kClassic, launch).status, 0);
  EXPECT_EQ(read_bytes("c.dbf").substr(65), " ab    cd    ef   \x1a");
}

// Invalid UTF-8 and other high-bit bytes are stored as they came; in a name they are no letter.
TEST(HighBitBytes, AreStoredUnchangedAndMakeNoName) {
  ScratchDir dir;
  const std::string bytes = "\xff\xfe\xc3\x28 \x80\xe9t\xe9";
  Launch launch;
  launch.arguments = {"\xe9t\xe9,c,10", "t"};
  launch.input = bytes + "\n";
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "Tabsnap Error: Illegal field name: using LINE\n\a");
  Made made = closed_table("t.DBF");
  EXPECT_EQ(made.table.fields.at(0).name, "LINE");
  EXPECT_EQ(record(made, 0), flagged(bytes + " "));
  launch.arguments = {"c", "na\xefve", "20"};
  outcome = reliability::run(reliability::kClassic, launch);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "** TABSNAP ERROR: illegal field name: using LINE **\n");
  EXPECT_EQ(read_bytes("c.dbf").substr(65, 11), flagged(bytes + " "));
}

// Ten megabytes in one line: tabsnap takes it as 511-character pieces, each a record, in
// standard input and in an inline block alike, and the script goes on after the block.
TEST(LongLines, TenMegabytesInOneLineMakeRecordsOfTheDeclaredLength) {
  ScratchDir dir;
  const std::size_t size = 10u << 20;
  const std::size_t pieces = (size + 510) / 511;  // the last piece is the rest
  std::string line(size, 'x');
  for (std::size_t at = 0; at < size; at += 4099) line[at] = '\t';
  long baseline = peak_memory_kb(reliability::kTabsnap, {"t"}, "x\n");
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"t"}, {"-b4", "-t", "t"}}) {
    SCOPED_TRACE(arguments[0]);
    long peak = peak_memory_kb(reliability::kTabsnap, arguments, line + "\n");
    EXPECT_LT(peak, baseline + kMemoryAllowanceKb) << "baseline " << baseline << " KB";
    EXPECT_EQ(closed_table("t.DBF").table.count, pieces);
  }
  write_bytes("s.DEF", "#FILE u\nx c 20\n#INLINE\n" + line + "\n#END\nlate c 5\n#ECHO after the block\n");
  Launch launch;
  launch.arguments = {"-fs"};
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "Tabsnap Error: can't create fields without open file\n\aafter the block\n");
  EXPECT_EQ(closed_table("u.DBF").table.count, pieces);
  // The classic tool reads no further than it needs to know that the line does not fit.
  long classic_baseline = peak_memory_kb(reliability::kClassic, {"c"}, "x\n");
  long classic_peak = peak_memory_kb(reliability::kClassic, {"c"}, "first\n" + line + "\n");
  EXPECT_LT(classic_peak, classic_baseline + kMemoryAllowanceKb);
  launch.arguments = {"c"};
  launch.input = "first\n" + line + "\n";
  outcome = reliability::run(reliability::kClassic, launch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "** TABSNAP ERROR: Input line exceeds field width **\n** FATAL ERROR **\n");
  EXPECT_EQ(read_bytes("c.dbf").size(), 65u + 79u);
}

// The 129th and every later field is refused with its syntax error; the table keeps 128.
TEST(ManyFields, TenThousandSpecificationsMakeATableOf128Fields) {
  ScratchDir dir;
  Launch launch;
  std::string script = "#FILE u\n";
  for (int n = 1; n <= 10000; ++n) {
    std::string name = std::string(1, 'f').append(std::to_string(n));
    launch.arguments.push_back(name + ",c,1");
    script += name + " c 1\n";
  }
  launch.arguments.push_back("t");
  launch.input = "a b c\n";
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 0);
  std::string refusal = "Tabsnap syntax error: Line 0: more than 128 fields\n\a";
  std::string expected;
  for (int n = 129; n <= 10000; ++n) expected += refusal;
  EXPECT_EQ(outcome.out, expected);
  Made made = closed_table("t.DBF");
  EXPECT_EQ(made.table.fields.size(), 128u);
  EXPECT_EQ(made.table.record_length, 129u);
  EXPECT_EQ(record(made, 0).substr(0, 6), " abc  ");

  write_bytes("s.DEF", script);
  launch.arguments = {"-fs"};
  outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.out.find("Tabsnap syntax error: Line 130: more than 128 fields\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("Tabsnap syntax error: Line 10001: more than 128 fields\n"), std::string::npos);
  EXPECT_EQ(closed_table("u.DBF").table.fields.size(), 128u);
}

// script_line is a 16-bit number, as the messages show it: line 32,768 reads as -32768, line
// 100,000 as -31072. Reading goes on to the end all the same, inline blocks included.
TEST(LongScripts, LineNumbersWrapAtSixteenBitsAndReadingGoesOn) {
  ScratchDir dir;
  auto script_with_duplicates_at = [](std::vector<int> lines_of_duplicates, int total) {
    std::string script = "#FILE t\nx c 5\n";
    int line = 2;
    std::size_t next = 0;
    while (line < total) {
      ++line;
      if (next < lines_of_duplicates.size() && line == lines_of_duplicates[next]) {
        script += "x c 5\n";
        ++next;
      } else if (line == 40000) {
        script += "#INLINE\n";
      } else if (line == 40001 || line == 40002) {
        script += "record " + std::to_string(line) + "\n";
      } else if (line == 40003) {
        script += "#END\n";
      } else {
        script += "* comment\n";
      }
    }
    return script;
  };
  write_bytes("s.DEF", script_with_duplicates_at({32767, 32768, 40004, 100000}, 100000));
  Launch launch;
  launch.arguments = {"-fs"};
  launch.measure_memory = true;
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out,
            "Tabsnap syntax error: Line 32767: duplicate name\n\a"
            "Tabsnap syntax error: Line -32768: duplicate name\n\a"
            "Tabsnap Error: can't create fields without open file\n\a"
            "Tabsnap Error: can't create fields without open file\n\a");
  Made made = closed_table("t.DBF");
  ASSERT_EQ(made.table.count, 2u);
  EXPECT_EQ(record(made, 1), " recor");
  EXPECT_LT(outcome.peak_memory_kb, peak_memory_kb(reliability::kTabsnap, {"-fcon"}, "") + kMemoryAllowanceKb);

  // Without the inline block the field lines stay open to the end: line 100,000 shows as -31072.
  std::string script = "#FILE u\nx c 5\n";
  for (int line = 3; line < 100000; ++line) script += "* comment\n";
  write_bytes("s.DEF", script + "x c 5\n");
  launch = Launch{};
  launch.arguments = {"-fs"};
  outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.out, "Tabsnap syntax error: Line -31072: duplicate name\n\a");
}

// An inline block that never meets #END takes every line to the end of the script.
TEST(UnterminatedInline, CapturesToTheEndOfTheScript) {
  ScratchDir dir;
  const std::string script = "#FILE t\nx c 10\n#INLINE\none\ntwo\n#ECHO not a command here\n";
  write_bytes("s.DEF", script);
  for (const char* source : {"-fs", "-fcon"}) {
    SCOPED_TRACE(source);
    Launch launch;
    launch.arguments = {source};
    launch.input = script;
    auto outcome = reliability::run(reliability::kTabsnap, launch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    Made made = closed_table("t.DBF");
    ASSERT_EQ(made.table.count, 3u);
    EXPECT_EQ(record(made, 2), " #ECHO not ");
  }
}

// An empty script defines nothing: with no table the capture has nowhere to go; with the table
// of the command line, standard input goes into it, one record of the deletion flag per line.
TEST(EmptyScript, DefinesNothingAndTheMainFlowGoesOn) {
  ScratchDir dir;
  write_bytes("s.DEF", "");
  Launch launch;
  launch.arguments = {"-fs"};
  launch.input = "a\nb\n";
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Tabsnap Error: can't input without an open file\n\aFatal error.\n");
  launch.arguments = {"-fs", "t"};
  outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 0);
  Made made = closed_table("t.DBF");
  EXPECT_EQ(made.table.fields.size(), 0u);
  EXPECT_EQ(made.table.count, 2u);
  EXPECT_EQ(made.bytes.size(), 33u + 2u + 1u);
}

}  // namespace
