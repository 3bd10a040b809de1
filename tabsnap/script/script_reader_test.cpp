/*
 * Drives the script reader through its public functions and checks what a run is left with:
 * settings, fields, printed text, commands passed to the platform and files on disk. Tests of
 * single lines hand them straight to carry_out_script_line, so no script is opened; tests of whole
 * scripts write one and go through run_script. File names are relative, and except for the keyword
 * lookup each test makes its ScratchDir before its TestRun. A finished script leaves its table
 * open, so tests that read the table's bytes call close_table first.
 */
#include "tabsnap/script/script_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tabsnap/messages.h"
#include "tabsnap/script/commands.h"
#include "tabsnap/table/tables.h"
#include "test_support.h"

using tabsnap::FieldDef;
using testing_support::read_bytes;
using testing_support::records_of;
using testing_support::ScratchDir;
using testing_support::TestRun;
using testing_support::write_bytes;

namespace {

// Writes the script under `file` and runs it as `-f<name>` would.
void run_script_file(TestRun& t, const std::string& file, const std::string& text, const std::string& name) {
  // The file has to be there before run_script, which opens it at once. `file` and `name` are
  // separate so that a test can store a script under one spelling and ask for it by another.
  write_bytes(file, text);
  t.run.settings.script_mode = true;
  t.run.settings.script_name = name;
  tabsnap::run_script(t.run);
}

// The name "s" is completed to "s.DEF", so where case matters s.def is found only by the search
// that ignores case.
void run_script_text(TestRun& t, const std::string& text) { run_script_file(t, "s.def", text, "s"); }

// Names in the order of the field table, for tests that ask only which field lines were accepted.
std::vector<std::string> field_names(const TestRun& t) {
  std::vector<std::string> names;
  for (const FieldDef& field : t.run.fields.entries) names.push_back(field.name);
  return names;
}

// Compares the four values that a field line can set.
bool same_field(const FieldDef& a, const FieldDef& b) {
  return a.name == b.name && a.type == b.type && a.width == b.width && a.decimals == b.decimals;
}

std::string describe(const FieldDef& f) {
  // The type is held as a number, so the cast is what makes it show as its letter in a failure
  // message.
  return f.name + " " + static_cast<char>(f.type) + " " + std::to_string(f.width) + " " + std::to_string(f.decimals);
}

}  // namespace

// The numbers are the values of the ScriptCommand enumerators, so reordering that enum breaks this
// table. Only four characters at most are compared: "DELIMITERS" is cut to "DELI" and matches,
// while "RUNX" is longer than RUN and matches nothing. "S" gives SAFE because it is tried before
// SKIP. An empty keyword compares no characters and so takes the first entry, DELIM.
TEST(LookupCommand, KeywordsAndTheirShortFormsInTableOrder) {
  struct Case {
    const char* keyword;
    int number;
  } cases[] = {
      {"DELIM", 0},  {"RUN", 1},   {"ECHO", 2},    {"FILE", 3},    {"CLOSE", 4},  {"INPUT", 5},   {"WAIT", 6},
      {"QUIT", 7},   {"HELP", 8},  {"EMPTY", 9},   {"VERBOSE", 10}, {"SAFE", 11}, {"DETAB", 12},  {"PIPE", 13},
      {"OPEN", 14},  {"LIST", 15}, {"DATE", 16},   {"SKIP", 17},   {"INLINE", 18},
      {"D", 0},      {"DE", 0},    {"DEL", 0},     {"DELIMITERS", 0}, {"DA", 16}, {"DET", 12},    {"E", 2},
      {"EC", 2},     {"ECHOES", 2}, {"EM", 9},     {"I", 5},       {"IN", 5},     {"INP", 5},     {"INL", 18},
      {"S", 11},     {"SA", 11},   {"SAFETY", 11}, {"SK", 17},     {"C", 4},      {"CLOSED", 4},  {"F", 3},
      {"FILES", 3},  {"FILEX", 3}, {"R", 1},       {"V", 10},      {"VERB", 10},  {"O", 14},      {"L", 15},
      {"RUNX", -1},  {"END", -1},  {"EN", -1},     {"X", -1},      {"INLX", -1},  {"ECHX", -1},   {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    std::optional<tabsnap::ScriptCommand> command = tabsnap::lookup_command(c.keyword);
    // -1 stands for "no command"; no enumerator has that value.
    EXPECT_EQ(command ? static_cast<int>(*command) : -1, c.number);
  }
}

// A field line fills the definition before it: a line that gives no width for its type keeps the
// width that the last definition was left with (validated, also when refused), and the first
// line keeps the command line's width.
TEST(ScriptFieldLines, TokensMakeTheFieldDefinition) {
  // Each case feeds its lines in order to one run, so a later line sees the field that an earlier
  // one left. In the last case the refused AMOUNT N 12 1 adds no field, yet NOTE, which gives no
  // width, takes 12 from it and not 10 from the field that was accepted.
  struct Case {
    std::vector<std::string> lines;
    std::vector<FieldDef> fields;
    std::string output;
    std::int16_t command_line_width = 78;
  } cases[] = {
      {{"NAME C 20"}, {{"NAME", 'C', 20, 0}}, ""},
      {{"NAME,C,20"}, {{"NAME", 'C', 20, 0}}, ""},
      {{"name ; c , 20"}, {{"NAME", 'C', 20, 0}}, ""},
      {{"  \tNAME\tC\t20\t9 more"}, {{"NAME", 'C', 20, 0}}, ""},
      {{"1 NAME C 20"}, {{"NAME", 'C', 20, 0}}, ""},
      {{"+3,NAME,C,20"}, {{"NAME", 'C', 20, 0}}, ""},
      {{"-1 NAME C 20"}, {{"NAME", 'C', 20, 0}}, ""},
      {{"12AB NAME C 20"}, {{"NAME", 'C', 20, 0}}, ""},
      {{"1 \x02NAME C 20"}, {{"NAME", 'C', 20, 0}}, ""},
      // 0 is no field number: it is the name, NAME the type, C the width and 20 the decimals.
      {{"0 NAME C 20"}, {{"LINE", 'N', 18, 15}}, "Tabsnap Error: Illegal field name: using LINE\n\a"},
      {{"COST N 8"}, {{"COST", 'N', 8, 0}}, ""},
      {{"cost n 10 2 7"}, {{"COST", 'N', 10, 2}}, ""},
      {{"NAME C"}, {{"NAME", 'C', 78, 0}}, ""},
      {{"NAME"}, {{"NAME", 'C', 78, 0}}, ""},
      {{"OK Logical 5"}, {{"OK", 'L', 1, 0}}, ""},
      {{"AMOUNT N 10 2", "BORN D", "NOTE X"}, {{"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8, 0}, {"NOTE", 'C', 8, 0}}, ""},
      {{"AMOUNT N 10 2", "FLAG L 5 5", "NOTE M"}, {{"AMOUNT", 'N', 10, 2}, {"FLAG", 'L', 1, 0}, {"NOTE", 'M', 10, 0}}, ""},
      {{",,,", "\x01\x02", "1"}, {{"T", 'C', 78, 0}}, ""},  // "1" alone: a field number and no name
      {{"NOTE", "BORN D", "REST"}, {{"NOTE", 'C', 40, 0}, {"BORN", 'D', 8, 0}, {"REST", 'C', 8, 0}}, "", 40},
      {{"AMOUNT N 10 2", "AMOUNT N 12 1", "NOTE"},
       {{"AMOUNT", 'N', 10, 2}, {"NOTE", 'C', 12, 0}},
       "Tabsnap syntax error: Line 2: duplicate name\n\a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    ScratchDir dir;
    TestRun t;
    t.run.settings.table_name = "t";
    t.run.settings.field_width = c.command_line_width;
    // The table is opened directly instead of by a #FILE line, which would be counted in
    // script_line and upset the check at the end.
    tabsnap::open_table(t.run);
    for (const std::string& line : c.lines) tabsnap::carry_out_script_line(t.run, line);
    ASSERT_EQ(t.run.fields.count(), c.fields.size());
    for (std::size_t i = 0; i < c.fields.size(); ++i)
      EXPECT_TRUE(same_field(t.run.fields.entries[i], c.fields[i])) << describe(t.run.fields.entries[i]);
    EXPECT_EQ(t.output(), c.output);
    // Lines that make no field are counted too: ",,,", the control characters and the lone "1"
    // bring the count to 3.
    EXPECT_EQ(t.run.state.script_line, static_cast<std::int16_t>(c.lines.size()));
  }
}

// However a field came (here as an inferred one does), the next field line starts from it.
TEST(ScriptFieldLines, AFieldLineKeepsTheWidthOfTheFieldAddedBeforeIt) {
  // The width has to come from the field added last, not from the command line's setting, which
  // applies only while there is no previous field.
  ScratchDir dir;
  TestRun t;
  t.run.settings.table_name = "t";
  tabsnap::open_table(t.run);
  // Added without a script line, so 30 can reach NOTE only through the previous field kept in the
  // run's state.
  tabsnap::add_field(t.run, {"WIDE", 'C', 30, 0});
  tabsnap::carry_out_script_line(t.run, "NOTE");
  ASSERT_EQ(t.run.fields.count(), 2u);
  EXPECT_TRUE(same_field(t.run.fields.entries[1], {"NOTE", 'C', 30, 0})) << describe(t.run.fields.entries[1]);
}

TEST(ScriptReader, CountsEveryLineForSyntaxErrors) {
  ScratchDir dir;
  TestRun t;
  run_script_text(t,
                  "\n"
                  "& a comment\n"
                  "* another\n"
                  "   \t\n"
                  "  #file t\n"
                  "\tNAME C 5\n"
                  "  * NAME C 6\n"
                  "name c 7\n"
                  "#ECHO last");
  EXPECT_EQ(t.output(), "Tabsnap syntax error: Line 8: duplicate name\n\alast\n");
  EXPECT_EQ(t.run.state.script_line, 9);
  ASSERT_EQ(t.run.fields.count(), 1u);
  // The refused line leaves the first definition as it was: 5, not 7.
  EXPECT_EQ(t.run.fields.entries[0].width, 5);
}

// Separators before the keyword are skipped, but just one after it is dropped. "#ECHO   two" has
// three spaces, so two of them are echoed. ECHO, RUN and PIPE take the rest of the line, commas
// and semicolons included, up to a carriage return. RUNX and END name no command and do nothing,
// without a message.
TEST(ScriptReader, CommandLinesTakeKeywordAndArgumentByKind) {
  struct Case {
    std::string line;
    std::string echoed;   // for ECHO
    std::string command;  // for RUN and PIPE
  } cases[] = {
      {"#ECHO   two", "  two\n", ""},
      {"#echo a, b; c  ", "a, b; c  \n", ""},
      {"#ECHO", "\n", ""},
      {"# echo x", "x\n", ""},
      {"#,;echo,x", "x\n", ""},
      {"#ECHOES hi", "hi\n", ""},
      {"#ECHO a\rb", "a\n", ""},
      {"#ECHO " + std::string(150, 'e'), std::string(150, 'e') + "\n", ""},
      {"#RUN dir *.c, x; y", "", "dir *.c, x; y"},
      {"#run\tls -l", "", "ls -l"},
      {"#PIPE " + std::string(60, 'p'), "", std::string(60, 'p') + " >pipe.xyz"},
      {"#RUNX ls", "", ""},
      {"#END", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDir dir;
    TestRun t;
    tabsnap::carry_out_script_line(t.run, c.line);
    EXPECT_EQ(t.output(), c.echoed);
    // An empty `command` means that no command ran at all, so it is compared with an empty list
    // and not with a list holding an empty string.
    EXPECT_EQ(t.platform.commands, c.command.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.command});
  }
}

// All lines act on one run, so each expectation also depends on the lines before it. DATE, SKIP
// and FILE take one word and ignore what follows: "ansi euro" sets the ansi order only.
TEST(ScriptReader, WordAndQuoteArguments) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.script_mode = true;
  auto line = [&t](const std::string& text) { tabsnap::carry_out_script_line(t.run, text); };
  line("#DATE ansi euro");
  EXPECT_EQ(t.run.settings.date_order, tabsnap::DateOrder::YearMonthDay);
  line("#DATE,; euro");
  EXPECT_EQ(t.run.settings.date_order, tabsnap::DateOrder::DayMonthYear);
  line("#SKIP 5 7");
  EXPECT_EQ(t.run.settings.skip_count, 5);
  // The argument starts after the first quote and ends at the next, so the reader passes on D\44
  // and leaves out \124. 44 is the decimal code of the comma.
  line("#DELIM \"D\\44\" \\124");
  EXPECT_EQ(t.run.settings.delimiters.characters(), ",");
  // Without quotes the argument runs to the end of the line.
  line("#DELIM D\\t x");
  EXPECT_EQ(t.run.settings.delimiters.characters(), "\t");
  line("#");  // DELIM with nothing
  line("#, ;");
  // Both empty keywords came out as DELIM with an empty argument, which leaves the tab set before
  // in place.
  EXPECT_EQ(t.run.settings.delimiters.characters(), "\t");
  line("#file sales");
  EXPECT_EQ(tabsnap::table_path(t.run), "sales.DBF");
  line("# FILE second.dbf junk");
  EXPECT_EQ(tabsnap::table_path(t.run), "second.dbf");
  EXPECT_TRUE(std::filesystem::exists("sales.DBF"));
  EXPECT_FALSE(std::filesystem::exists("second.dbf"));  // made once its fields are in
  EXPECT_EQ(t.output(), "");
}

// ".DEF" is added only when the name has no "." anywhere, and the search that ignores case runs
// only when the completed name is missing. "sub.d/invoice" has its "." in the folder, so it is
// opened just as given.
TEST(ScriptReader, OpensTheScriptByItsCompletedName) {
  struct Case {
    const char* file;
    const char* name;
    const char* opened;
  } cases[] = {
      {"invoice.DEF", "invoice", "invoice.DEF"},
      {"invoice.def", "invoice", "invoice.def"},  // found without regard to case
      {"INVOICE.Def", "invoice", "INVOICE.Def"},
      {"invoice.txt", "invoice.txt", "invoice.txt"},
      {"sub.d/invoice", "sub.d/invoice", "sub.d/invoice"},  // a "." in the folder counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    std::filesystem::create_directory("sub.d");
    TestRun t;
    run_script_file(t, c.file, "#ECHO read\n", c.name);
    EXPECT_EQ(t.output(), "read\n");
#ifdef _WIN32
    // The file system itself ignores case: the completed name opens the file as it stands.
    std::string completed = std::string(c.name).find('.') == std::string::npos ? std::string(c.name) + ".DEF" : c.name;
    EXPECT_EQ(t.run.script.name, completed);
#else
    EXPECT_EQ(t.run.script.name, c.opened);
#endif
    EXPECT_EQ(t.run.settings.script_name, c.name);  // the setting stays as it was given
  }
}

// Both spellings exist where case matters. The exact invoice.DEF is found first, so the search
// that ignores case is not made.
TEST(ScriptReader, PrefersTheExactNameToOneThatDiffersInCase) {
  ScratchDir dir;
  write_bytes("invoice.def", "#ECHO lower\n");
  TestRun t;
  run_script_file(t, "invoice.DEF", "#ECHO upper\n", "invoice");
  EXPECT_EQ(t.output(), "upper\n");
}

// The failure is both printed and thrown. The script is opened before any line is read, so the
// line count is still 0.
TEST(ScriptReader, AMissingScriptIsFatal) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.script_name = "nothing";
  try {
    tabsnap::run_script(t.run);
    // Reached only when run_script returns; without it a missing exception would go unnoticed
    // here.
    ADD_FAILURE() << "no fatal error";
  } catch (const tabsnap::FatalError& error) {
    EXPECT_EQ(error.code, tabsnap::ErrorCode::CantOpenDefinition);
  }
  EXPECT_EQ(t.output(), "Tabsnap Error: Can't open definition file\n\a");
  EXPECT_EQ(t.run.state.script_line, 0);
}

TEST(ScriptReader, ConAndStdinReadTheScriptFromStandardInput) {
  for (const char* name : {"con", "CON", "stdin", "StdIn"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    write_bytes("in.txt", "#ECHO from input\n#FILE t\nA1 C 3\n");
    // A decoy under the completed name: the test for standard input comes before ".DEF" is added,
    // so this file must not be read.
    write_bytes(std::string(name) + ".DEF", "#ECHO from a file\n");
    int fd = ::open("in.txt", O_RDONLY);
    ASSERT_GE(fd, 0);
    TestRun t;
    t.run.standard_input.attach(fd);
    t.run.settings.script_name = name;
    tabsnap::run_script(t.run);
    EXPECT_EQ(t.output(), "from input\n");
    EXPECT_EQ(t.run.script.name, name);
    EXPECT_EQ(field_names(t), std::vector<std::string>{"A1"});
    platform::Line line;
    EXPECT_FALSE(t.run.standard_input.read_line(line, 511));  // closed with the script
    // run_script closed its input but not the table t that the script opened.
    tabsnap::close_table(t.run);
    ::close(fd);
  }
}

// Lines of over 100 characters stay far below kMaxScriptLine, so each is one read and adds one to
// the count. The 150 spaces between name and type act as a single separation.
TEST(ScriptReader, LongLinesAreReadWhole) {
  ScratchDir dir;
  TestRun t;
  run_script_text(t, "#FILE t\nNAME" + std::string(150, ' ') + "C 20\n#ECHO " + std::string(120, 'x') + "\n");
  EXPECT_EQ(t.run.state.script_line, 3);
  ASSERT_EQ(t.run.fields.count(), 1u);
  EXPECT_TRUE(same_field(t.run.fields.entries[0], {"NAME", 'C', 20, 0}));
  EXPECT_EQ(t.output(), std::string(120, 'x') + "\n");
}

TEST(ScriptReader, TheScriptLeavesItsTableOpenAndThePipeFileGone) {
  ScratchDir dir;
  TestRun t;
  // Plays the shell's part: the captured command's output appears in the pipe file. It has to be
  // set before the script runs.
  t.platform.on_command = [](const std::string&) { write_bytes("pipe.xyz", "x\n"); };
  run_script_text(t, "#FILE t\nLINE C 3\n#PIPE ls\n");
  EXPECT_FALSE(std::filesystem::exists("pipe.xyz"));
  EXPECT_TRUE(t.run.table.is_open());
  tabsnap::close_table(t.run);
  // One record: a blank deletion mark, then "x" padded to the field's width of 3.
  EXPECT_EQ(records_of(read_bytes("t.DBF")), " x  ");
}

// run_script removes the pipe file only when the run has noted a #PIPE, and #RUN is none.
TEST(ScriptReader, APipeFileOfSomeoneElseStaysWithoutPipe) {
  ScratchDir dir;
  write_bytes("pipe.xyz", "kept\n");
  TestRun t;
  run_script_text(t, "#RUN ls\n");
  EXPECT_EQ(read_bytes("pipe.xyz"), "kept\n");
}

// Once records have followed a table's header, no descriptor can be added to it.
TEST(ScriptReader, AFieldLineAfterACaptureIsRefused) {
  // #INLINE takes its input from the script itself up to #END, so "ab" becomes a record and not a
  // field line. B1 comes after it and is refused, but the script goes on to its end.
  ScratchDir dir;
  TestRun t;
  run_script_text(t,
                  "#FILE t\n"
                  "A1 C 2\n"
                  "#INLINE\n"
                  "ab\n"
                  "#END\n"
                  "B1 C 2\n");
  EXPECT_EQ(t.output(), "Tabsnap Error: can't create fields without open file\n\a");
  EXPECT_EQ(field_names(t), std::vector<std::string>{"A1"});
  tabsnap::close_table(t.run);
  std::string file = read_bytes("t.DBF");
  // A header of 32 bytes, one descriptor of 32 and its end byte make 65; the record is a deletion
  // mark and 2 characters; the last byte is the end-of-file mark.
  EXPECT_EQ(file.size(), 65u + 3 + 1);
  EXPECT_EQ(records_of(file), " ab");
}
