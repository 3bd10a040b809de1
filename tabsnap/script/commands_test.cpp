#include "tabsnap/script/commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tabsnap/messages.h"
#include "tabsnap/script/script_reader.h"
#include "tabsnap/table/tables.h"
#include "test_support.h"

using tabsnap::ScriptCommand;
using testing_support::dbf_descriptor;
using testing_support::dbf_header;
using testing_support::read_bytes;
using testing_support::records_of;
using testing_support::fatal_error_of;
using testing_support::ScratchDir;
using testing_support::TestRun;
using testing_support::write_bytes;

namespace {

// Six characters that a fresh run starts with: blank, tab, comma, at sign, newline and carriage
// return.
const std::string kDefaultDelimiters = " \t,@\n\r";
const std::string kMemoWarning = "Tabsnap Error: Sorry, can't input into memo field yet\n\a";

// Standard input of a test run: a file holding `bytes`, attached for the life of the object.
class StandardInput {
 public:
  // Writes stdin.txt into the current folder, so a ScratchDir has to exist before this object.
  StandardInput(TestRun& t, const std::string& bytes) {
    write_bytes("stdin.txt", bytes);
    fd_ = ::open("stdin.txt", O_RDONLY);
    EXPECT_GE(fd_, 0);
    t.run.standard_input.attach(fd_);
  }
  // The run goes on holding the descriptor number after this, so nothing may read standard input
  // once the object is gone.
  ~StandardInput() { ::close(fd_); }

 private:
  int fd_ = -1;
};

// The file is s.def while the name given is "s": the run supplies the extension. On return the
// last table may still be open, with its fields and settings there to be checked.
void run_script_text(TestRun& t, const std::string& text) {
  write_bytes("s.def", text);
  t.run.settings.script_mode = true;
  t.run.settings.script_name = std::string("s");  // a move: GCC 12 warns falsely on the short literal
  tabsnap::run_script(t.run);
}

// The script read from standard input, as -fcon reads it.
void run_script_from_input(TestRun& t, const std::string& text) {
  // The descriptor is closed when this function returns, so the whole script has to be read inside
  // run_script.
  StandardInput input(t, text);
  t.run.settings.script_mode = true;
  t.run.settings.script_name = "con";
  tabsnap::run_script(t.run);
}

// One character field of `width`: the records for the values.
std::string as_records(const std::vector<std::string>& values, std::size_t width) {
  // A record starts with the one-byte deletion mark, a blank for a live record, followed by the
  // value cut or padded to the width: {"a", "long"} at width 3 gives " a   lon".
  std::string records;
  for (const std::string& value : values) {
    records += ' ';
    records += value.substr(0, width);
    // The min keeps the unsigned subtraction from wrapping when a value is longer than the field.
    records += std::string(width - std::min(width, value.size()), ' ');
  }
  return records;
}

std::string table_records(const std::string& file) { return records_of(read_bytes(file)); }

}  // namespace

TEST(DelimCommand, AddsOneCharacterPerPieceOrEmptiesTheSetFirst) {
  std::string many_a = "D";
  for (int i = 0; i < 60; ++i) many_a += "\\65";
  struct Case {
    std::string argument, set;
  } cases[] = {
      {"", kDefaultDelimiters},
      {"|", kDefaultDelimiters},
      {"\\124", kDefaultDelimiters + "|"},
      {"\\t", kDefaultDelimiters + "\t"},
      {"D", ""},
      {"d", ""},
      {"D\\t", "\t"},
      {"D\\t\\44", "\t,"},
      {"DD\\44", ","},
      {"D\\\\\\t\\\\", "\t"},
      {"Dtab", "\t"},
      {"D\\a\\b\\n\\v\\f\\r\\\"\\'", "\a\b\n\v\f\r\"'"},
      {"D\\T\\x\\0\\256\\|", ""},
      {"D\\34\\65junk\\-1", "\"A\xff"},
      {"x\\44", kDefaultDelimiters + ","},
      {many_a, std::string(49, 'A')},
      {std::string(50, '\\') + "\\44", kDefaultDelimiters + ","},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    TestRun t;
    tabsnap::execute_command(t.run, ScriptCommand::Delim, c.argument);
    EXPECT_EQ(t.run.settings.delimiters.characters(), c.set);
  }
  // The set holds at most 49 characters, the six defaults included.
  TestRun t;
  for (int i = 0; i < 50; ++i) tabsnap::execute_command(t.run, ScriptCommand::Delim, "\\124");
  EXPECT_EQ(t.run.settings.delimiters.characters(), kDefaultDelimiters + std::string(43, '|'));
}

TEST(SettingCommands, DateDetabSkipAndTheIgnoreString) {
  struct DateCase {
    const char* argument;
    tabsnap::DateOrder order;
  } dates[] = {
      {"", tabsnap::DateOrder::MonthDayYear},   {"ansi", tabsnap::DateOrder::YearMonthDay},
      {"Ansi", tabsnap::DateOrder::YearMonthDay}, {"euro", tabsnap::DateOrder::DayMonthYear},
      {"ame", tabsnap::DateOrder::DayMonthYear}, {"ANS", tabsnap::DateOrder::DayMonthYear},
      {"AMERICAN", tabsnap::DateOrder::MonthDayYear}, {"amer", tabsnap::DateOrder::MonthDayYear},
  };
  for (const auto& c : dates) {
    SCOPED_TRACE(c.argument);
    TestRun t;
    t.run.settings.date_order = c.order == tabsnap::DateOrder::YearMonthDay ? tabsnap::DateOrder::MonthDayYear
                                                                            : tabsnap::DateOrder::YearMonthDay;
    tabsnap::execute_command(t.run, ScriptCommand::Date, c.argument);
    EXPECT_EQ(t.run.settings.date_order, c.order);
  }

  struct NumberCase {
    const char* argument;
    int detab_width, skip_count;
  } numbers[] = {{"", 8, 0}, {"0", 8, 0}, {"4", 4, 4}, {"x", 8, 0}, {"-3", -3, -3}, {" 12abc", 12, 12}};
  for (const auto& c : numbers) {
    SCOPED_TRACE(c.argument);
    TestRun t;
    tabsnap::execute_command(t.run, ScriptCommand::Detab, c.argument);
    tabsnap::execute_command(t.run, ScriptCommand::Skip, c.argument);
    EXPECT_TRUE(t.run.settings.detab);
    EXPECT_EQ(t.run.settings.detab_width, c.detab_width);
    EXPECT_TRUE(t.run.settings.skip_lines);
    EXPECT_EQ(t.run.settings.skip_count, c.skip_count);
  }

  TestRun t;
  tabsnap::set_ignore_string(t.run.settings, "");
  EXPECT_FALSE(t.run.settings.ignore_lines);
  tabsnap::set_ignore_string(t.run.settings, "Volume");
  EXPECT_TRUE(t.run.settings.ignore_lines);
  EXPECT_EQ(t.run.settings.ignore_string, "Volume");
  tabsnap::set_ignore_string(t.run.settings, std::string(79, 'a') + "bcdefghijklmnopqrstu");
  EXPECT_EQ(t.run.settings.ignore_string, std::string(79, 'a'));
}

TEST(SettingCommands, FlagsOfEmptySafeAndVerbose) {
  TestRun t;
  // A reference to the live settings, so the checks below see each later command's effect.
  auto& s = t.run.settings;
  tabsnap::execute_command(t.run, ScriptCommand::Safe, "");
  EXPECT_TRUE(s.safe_mode);
  EXPECT_FALSE(s.empty_table);
  TestRun e;
  tabsnap::execute_command(e.run, ScriptCommand::Empty, "ignored");
  EXPECT_TRUE(e.run.settings.empty_table);
  EXPECT_TRUE(e.run.settings.safe_mode);
  tabsnap::execute_command(t.run, ScriptCommand::Verbose, "");
  EXPECT_TRUE(s.verbose);
  tabsnap::execute_command(t.run, ScriptCommand::Verbose, "");
  EXPECT_FALSE(s.verbose);
  // Output of the two runs is joined, so one check covers both: none of these commands prints.
  EXPECT_EQ(t.output() + e.output(), "");
}

TEST(PrintingCommands, EchoHelpWaitAndNumbersWithoutACommand) {
  TestRun t;
  tabsnap::execute_command(t.run, ScriptCommand::Echo, "");
  tabsnap::execute_command(t.run, ScriptCommand::Echo, "a, b");
  EXPECT_EQ(t.output(), "\na, b\n");

  TestRun help;
  help.run.settings.verbose = help.run.settings.safe_mode = true;
  tabsnap::execute_command(help.run, ScriptCommand::Help, "");
  const std::string& text = help.output();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);
  EXPECT_EQ(text.substr(0, 72), "\nCreates, and captures external program output in, dBase III .DBF files\n");
  EXPECT_TRUE(text.ends_with("\nTo specify fields: <name>,<type>,<size>,[decimals]\n \n"));

  TestRun w;
  tabsnap::execute_command(w.run, ScriptCommand::Wait, "ignored");
  EXPECT_EQ(w.err.text(), "Press any key...");
  EXPECT_EQ(w.output(), "\n");
  EXPECT_EQ(w.platform.keys_read, 1);

  TestRun none;
  for (const char* line : {"#END \\124", "#X \\124", "#RUNX \\124"}) tabsnap::carry_out_script_line(none.run, line);
  EXPECT_EQ(none.output(), "");
  EXPECT_EQ(none.run.settings.delimiters.characters(), kDefaultDelimiters);
  EXPECT_TRUE(none.platform.commands.empty());
}

TEST(ListCommand, ListsTheOpenTablesFields) {
  ScratchDir dir;
  TestRun t;
  // Without a table the field list is empty, so the loop in the command writes nothing.
  tabsnap::execute_command(t.run, ScriptCommand::List, "");
  EXPECT_EQ(t.output(), "");
  testing_support::open_table_with(t.run, "t", {{"NAME", 'C', 8, 0}, {"COST", 'N', 8, 2}, {"BORN", 'D', 8, 0}});
  tabsnap::execute_command(t.run, ScriptCommand::List, "");
  // Decimals appear for the numeric field only; the others end after their size.
  EXPECT_EQ(t.output(), "NAME\t\tC\t\t8\nCOST\t\tN\t\t8\t\t2\nBORN\t\tD\t\t8\n");
}

TEST(TableCommands, EachTableHasItsOwnFieldsCountBackupAndMemoFile) {
  ScratchDir dir;
  write_bytes("one.DBF", "old table");
  TestRun t;
  run_script_text(t,
                  "#FILE one\n"
                  "A1 C 3\n"
                  "#INLINE\n"
                  "a\n"
                  "b\n"
                  "#END\n"
                  "#OPEN two.dbf\n"
                  "B1 C 2\n"
                  "M1 M\n"
                  "#INLINE\n"
                  "xy\n"
                  "#END\n"
                  "#CLOSE whatever\n"
                  "C1 C 3\n");
  EXPECT_TABLE(read_bytes("one.DBF"),
            dbf_header(3, 2, 65, 4) + dbf_descriptor("A1", 'C', 3, 0) + "\r" + " a   b  " + "\x1a");
  EXPECT_EQ(read_bytes("one.BAK"), "old table");
  EXPECT_TABLE(read_bytes("two.dbf"), dbf_header(0x83, 1, 97, 13) + dbf_descriptor("B1", 'C', 2, 0) +
                                       dbf_descriptor("M1", 'M', 10, 0) + "\r" + " xy          " + "\x1a");
  EXPECT_TRUE(std::filesystem::exists("two.dbT"));
  EXPECT_FALSE(std::filesystem::exists("one.DBT"));
  EXPECT_EQ(t.output(), kMemoWarning + "Tabsnap Error: can't create fields without open file\n\a");
  EXPECT_FALSE(t.run.table.is_open());
  EXPECT_EQ(t.run.settings.table_name, "whatever");
  EXPECT_EQ(t.run.fields.count(), 0u);
}

// #EMPTY stops only the capture after the script; the tables after it are written in safe mode.
TEST(TableCommands, EmptyMakesLaterTablesSafeAndCommandsStillCapture) {
  ScratchDir dir;
  write_bytes("data.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
  TestRun t;
  StandardInput input(t, "not read\n");
  write_bytes("s.def", "#EMPTY\n#FILE t\nA1 C 1\n#VERBOSE\n#INPUT data.txt\n");
  EXPECT_EQ(t.start({"-fs"}), 0);
  // #VERBOSE echoes the captured lines, and the count appears after the eighth record, before the
  // ninth line. The text on standard input shows up nowhere.
  EXPECT_EQ(t.output(), "1\n2\n3\n4\n5\n6\n7\n8\n8 records added\n9\n");
  EXPECT_EQ(table_records("t.DBF"), " 1 2 3 4 5 6 7 8 9");
}

TEST(TableCommands, QuitClosesTheTableAndDeletesThePipeFile) {
  for (bool piped : {false, true}) {
    SCOPED_TRACE(piped);
    ScratchDir dir;
    TestRun t;
    t.platform.on_command = [](const std::string&) { write_bytes("pipe.xyz", "p\n"); };
    write_bytes("pipe.xyz", "old\n");
    EXPECT_THROW(run_script_text(t, std::string("#FILE t\nA1 C 3\n") + (piped ? "#PIPE ls\n" : "") +
                                        "#QUIT\n#ECHO not read\n"),
                 tabsnap::QuitRun);
    EXPECT_EQ(t.output(), "");
    EXPECT_FALSE(t.run.table.is_open());
    EXPECT_TABLE(read_bytes("t.DBF"), dbf_header(3, piped ? 1 : 0, 65, 4) + dbf_descriptor("A1", 'C', 3, 0) + "\r" +
                                       (piped ? " p  " : "") + "\x1a");
    EXPECT_EQ(std::filesystem::exists("pipe.xyz"), !piped);
  }
}

TEST(TableCommands, QuitEndsTheRunWithStatusZeroAndNoFurtherCapture) {
  ScratchDir dir;
  TestRun t;
  StandardInput input(t, "from input\n");
  write_bytes("q.def", "A1 C 12\n#QUIT\n");
  EXPECT_EQ(t.start({"-fq", "t"}), 0);
  EXPECT_TABLE(read_bytes("t.DBF"), dbf_header(3, 0, 65, 13) + dbf_descriptor("A1", 'C', 12, 0) + "\r\x1a");
}

TEST(InputCommand, CapturesTheNamedFile) {
  ScratchDir dir;
  TestRun t;
  write_bytes("data.txt", "one\ntwo\n");
  run_script_text(t, "#FILE t\nA1 C 3\n#INPUT data.txt junk\n");
  EXPECT_TRUE(t.run.state.capture_done);
  tabsnap::close_table(t.run);
  EXPECT_EQ(table_records("t.DBF"), as_records({"one", "two"}, 3));
}

TEST(InputCommand, FailuresAreFatal) {
  struct Case {
    const char* script;
    tabsnap::ErrorCode code;
    const char* message;
  } cases[] = {
      {"#INPUT data.txt\n", tabsnap::ErrorCode::InputWithoutTable, "can't input without an open file"},
      {"#INPUT\n", tabsnap::ErrorCode::InputWithoutTable, "can't input without an open file"},
      {"#FILE t\n#INPUT missing.txt\n", tabsnap::ErrorCode::CantOpenInput, "Can't open input file"},
      {"#FILE t\n#INPUT\n", tabsnap::ErrorCode::CantOpenInput, "Can't open input file"},
      {"#FILE t\n#INPUT .\n", tabsnap::ErrorCode::CantOpenInput, "Can't open input file"},  // a folder
      {"#FILE t\n#PIPE true\n", tabsnap::ErrorCode::CantOpenInput, "Can't open input file"},  // no pipe file
      // the open table itself, by any name: it would read its own records
      {"#FILE t\n#INPUT t.DBF\n", tabsnap::ErrorCode::CantOpenInput, "Can't open input file"},
      {"#FILE t\n#INPUT ./t.DBF\n", tabsnap::ErrorCode::CantOpenInput, "Can't open input file"},
      {"#FILE pipe.xyz\n#PIPE true\n", tabsnap::ErrorCode::CantOpenInput, "Can't open input file"},
      {"#INLINE\na\n#END\n", tabsnap::ErrorCode::InputWithoutTable, "can't input without an open file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchDir dir;
    write_bytes("data.txt", "one\n");
    TestRun t;
    // A fresh folder and run for each case, because a fatal error leaves the run in mid-script. An
    // #INPUT without a name is not an inline block here, since the script comes from a file; it is
    // treated as a file that cannot be opened.
    EXPECT_EQ(fatal_error_of([&] { run_script_text(t, c.script); }), c.code);
    EXPECT_EQ(t.output(), std::string("Tabsnap Error: ") + c.message + "\n\a");
  }
}

// A pipe file that is the open table is refused before the command runs, whose redirection would
// otherwise empty the table.
TEST(PipeCommand, TheOpenTableAsThePipeFileRunsNoCommand) {
  ScratchDir dir;
  TestRun t;
  EXPECT_EQ(fatal_error_of([&] { run_script_text(t, "#FILE pipe.xyz\n#INLINE\nkept\n#END\n#PIPE true\n"); }),
            tabsnap::ErrorCode::CantOpenInput);
  // The block before #PIPE has already put a record in the table, so the empty command list shows
  // that the refusal came first.
  EXPECT_TRUE(t.platform.commands.empty());
  EXPECT_EQ(t.output(), "Tabsnap Error: Can't open input file\n\a");
}

TEST(InlineCommand, BlocksInAScriptFileGoToTheirOwnTables) {
  ScratchDir dir;
  TestRun t;
  run_script_text(t,
                  "#FILE one\n"
                  "A1 C 4\n"
                  "#INLINE\n"
                  "a1\n"
                  "\n"
                  "#ECHO data\n"
                  "#END\n"
                  "A1 C 4\n"  // line 8: the table's header is finished
                  "#FILE two\n"
                  "B1 C 4\n"
                  "B1 C 4\n"  // line 11
                  "#inline\n"
                  "b1\n"
                  "#end here\n"
                  "B2 C 4\n");
  EXPECT_EQ(t.output(),
            "Tabsnap Error: can't create fields without open file\n\a"
            "Tabsnap syntax error: Line 11: duplicate name\n\a"
            "Tabsnap Error: can't create fields without open file\n\a");
  // Fifteen lines in all: the lines inside the blocks and the #END lines count too.
  EXPECT_EQ(t.run.state.script_line, 15);
  tabsnap::close_table(t.run);
  // Inside a block a command is data: "#ECHO data" is cut to four characters. The empty line
  // becomes a blank record because blank lines are not being trimmed. Table one was closed by
  // #FILE two.
  EXPECT_EQ(table_records("one.DBF"), as_records({"a1", "", "#ECH"}, 4));
  EXPECT_EQ(table_records("two.DBF"), as_records({"b1"}, 4));
}

TEST(InlineCommand, LineNumbersAfterABlockCountItsLines) {
  for (bool from_input : {false, true}) {
    SCOPED_TRACE(from_input);
    ScratchDir dir;
    TestRun t;
    std::string script =
        "#FILE t\n"
        "A1 C 3\n"
        "#INLINE\n"
        "a\n" +
        std::string(600, 'x') + "\n"  // one line, captured in two pieces
        "#END\n"
        "#INLINE\n"
        "b\n"
        "#END\n"
        "#FILE u\n"
        "U1 C 3\n"
        "U1 C 3\n";  // line 12
    if (from_input)
      run_script_from_input(t, script);
    else
      run_script_text(t, script);
    EXPECT_EQ(t.output(), "Tabsnap syntax error: Line 12: duplicate name\n\a");
    EXPECT_EQ(t.run.state.script_line, 12);
    // Readable before close_table because #FILE u has already closed it; the call below closes u.
    EXPECT_EQ(table_records("t.DBF"), as_records({"a", "xxx", "xxx", "b"}, 3));
    tabsnap::close_table(t.run);
  }
}

TEST(InlineCommand, AnEndLineLongerThanAPieceEndsTheBlockWhole) {
  ScratchDir dir;
  TestRun t;
  // The rest of the long #END line has to be consumed with it, or the leftover x's would be read
  // as a script line of their own and the count would go past 6.
  run_script_text(t, "#FILE t\nA1 C 3\n#INLINE\na\n#END " + std::string(600, 'x') + "\nA1 C 3\n");
  EXPECT_EQ(t.output(), "Tabsnap Error: can't create fields without open file\n\a");
  EXPECT_EQ(t.run.state.script_line, 6);
  tabsnap::close_table(t.run);
  EXPECT_EQ(table_records("t.DBF"), as_records({"a"}, 3));
}

// The block's skipping belongs to the block: a -K or #SKIP in force before it neither drops
// block lines nor is lost for the captures after it.
TEST(InlineCommand, SkipSettingsReturnAfterTheBlock) {
  for (bool from_input : {false, true}) {
    SCOPED_TRACE(from_input);
    ScratchDir dir;
    write_bytes("data.txt", "d1\nd2\nd3\n");
    TestRun t;
    std::string script =
        "#FILE t\n"
        "A1 C 3\n"
        "#SKIP 1\n"
        "#INLINE\n"
        "i1\n"
        "i2\n"
        "#END\n"
        "#INPUT data.txt\n";
    if (from_input)
      run_script_from_input(t, script);
    else
      run_script_text(t, script);
    EXPECT_TRUE(t.run.settings.skip_lines);
    EXPECT_EQ(t.run.settings.skip_count, 1);
    tabsnap::close_table(t.run);
    EXPECT_EQ(table_records("t.DBF"), as_records({"i1", "i2", "d2", "d3"}, 3));

    TestRun unset;
    script = "#FILE t\nA1 C 3\n#INLINE\ni1\n#END\n";
    if (from_input)
      run_script_from_input(unset, script);
    else
      run_script_text(unset, script);
    EXPECT_FALSE(unset.run.settings.skip_lines);
    EXPECT_EQ(unset.run.settings.skip_count, 0);
    tabsnap::close_table(unset.run);
  }
}

TEST(InlineCommand, ABlockWithoutEndTakesTheRestOfTheScript) {
  for (bool from_input : {false, true}) {
    SCOPED_TRACE(from_input);
    ScratchDir dir;
    TestRun t;
    std::string script =
        "#FILE t\n"
        "A1 C 6\n"
        "#INLINE\n"
        "#ECHO x\n"
        "B1 C 3\n"
        "last";
    if (from_input)
      run_script_from_input(t, script);
    else
      run_script_text(t, script);
    EXPECT_EQ(t.output(), "");
    // The last line has no newline and still counts.
    EXPECT_EQ(t.run.state.script_line, 6);
    // "B1 C 3" was taken as a record, not as a second field.
    EXPECT_EQ(t.run.fields.count(), 1u);
    tabsnap::close_table(t.run);
    // A lone character field takes the line itself, not just its first word: "#ECHO x" cut to six
    // characters is "#ECHO" and a blank, and "B1 C 3" fits exactly.
    EXPECT_EQ(table_records("t.DBF"), as_records({"#ECHO", "B1 C 3", "last"}, 6));
  }
}

TEST(InlineCommand, UsesTheFiltersInForce) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.trim_blank_lines = true;
  tabsnap::set_ignore_string(t.run.settings, "drop");
  tabsnap::execute_command(t.run, ScriptCommand::Detab, "2");
  run_script_text(t,
                  "#FILE t\n"
                  "A1 C 5\n"
                  "#VERBOSE\n"
                  "#INLINE\n"
                  "\n"
                  "a\tb\n"
                  "to drop\n"
                  "#END\n"
                  "#ECHO done\n");
  EXPECT_EQ(t.output(), "a\tb\ndone\n");
  tabsnap::close_table(t.run);
  EXPECT_EQ(table_records("t.DBF"), as_records({"a  b"}, 5));
}

TEST(InputCommand, AnEmptyNameInAScriptFromStandardInputCapturesInline) {
  ScratchDir dir;
  TestRun t;
  run_script_from_input(t,
                        "#FILE t\n"
                        "A1 C 3\n"
                        "#INPUT\n"
                        "a\n"
                        "#END\n"
                        "#ECHO after\n"
                        "A1 C 3\n");  // line 7: refused, the header is finished
  // "after" is printed, so the reader took up the script again behind #END.
  EXPECT_EQ(t.output(), "after\nTabsnap Error: can't create fields without open file\n\a");
  EXPECT_EQ(t.run.state.script_line, 7);
  tabsnap::close_table(t.run);
  EXPECT_EQ(table_records("t.DBF"), as_records({"a"}, 3));
}

// Capturing "CON" from a script read from standard input takes the rest of that input, and the
// script ends with it.
TEST(InputCommand, CaptureFromConInAScriptFromStandardInputEndsTheScript) {
  ScratchDir dir;
  TestRun t;
  run_script_from_input(t, "#FILE t\nA1 C 6\n#INPUT con\n#ECHO x\nline\n");
  // Nothing is echoed because the #ECHO line was captured as a record.
  EXPECT_EQ(t.output(), "");
  tabsnap::close_table(t.run);
  EXPECT_EQ(table_records("t.DBF"), as_records({"#ECHO", "line"}, 6));
}

TEST(PipeCommand, RunsTheCommandIntoThePipeFileAndCapturesIt) {
  ScratchDir dir;
  TestRun t;
  t.platform.on_command = [&t](const std::string& line) {
    if (line.ends_with(" >pipe.xyz")) write_bytes("pipe.xyz", "out of " + std::to_string(t.platform.commands.size()) + "\n");
  };
  run_script_text(t,
                  "#PIPE ls\n"  // no table: runs, captures nothing
                  "#FILE t\n"
                  "A1 C 8\n"
                  "#PIPE dir *.c\n"
                  "#RUN echo x\n"  // captures the pipe file again, as left
                  "#PIPE " + std::string(45, 'p') + "\n");
  EXPECT_EQ(t.platform.commands, (std::vector<std::string>{"ls >pipe.xyz", "dir *.c >pipe.xyz", "echo x",
                                                            std::string(45, 'p') + " >pipe.xyz"}));
  EXPECT_TRUE(t.run.state.pipe_used);
  EXPECT_FALSE(std::filesystem::exists("pipe.xyz"));
  tabsnap::close_table(t.run);
  EXPECT_EQ(table_records("t.DBF"), as_records({"out of 2", "out of 2", "out of 4"}, 8));
  EXPECT_EQ(t.output(), "");
}

TEST(RunCommand, AnInterpreterThatCannotStartIsASyntaxError) {
  ScratchDir dir;
  TestRun t;
  t.platform.interpreter_starts = false;
  write_bytes("pipe.xyz", "left\n");
  run_script_text(t,
                  "#RUN ls\n"
                  "#FILE t\n"
                  "A1 C 4\n"
                  "#PIPE ls\n"  // line 4: fails, and the pipe file is still captured
                  "#ECHO on\n");
  EXPECT_EQ(t.output(),
            "Tabsnap syntax error: Line 1: can't execute #run command\n\a"
            "Tabsnap syntax error: Line 4: can't execute #run command\n\a"
            "on\n");
  EXPECT_EQ(t.err.text(),
            "tabsnap: warning: command 'ls' could not be started\n"
            "tabsnap: warning: command 'ls' could not be started\n");
  EXPECT_EQ(t.run.state.commands_failed, 2);
  tabsnap::close_table(t.run);
  EXPECT_EQ(table_records("t.DBF"), as_records({"left"}, 4));
}

TEST(ScriptThenMainFlow, CapturesStandardInputAfterAScriptUnlessTheScriptCaptured) {
  struct Case {
    const char* script;
    std::vector<std::string> records;
  } cases[] = {
      {"A1 C 5\n", {"input"}},
      {"A1 C 5\n#INPUT data.txt\n", {"data"}},
      {"A1 C 5\n#INLINE\ninl\n#END\n", {"inl"}},
      {"A1 C 5\n#EMPTY\n", {}},
      {"A1 C 5\n#EMPTY\n#INPUT data.txt\n", {"data"}},
      {"#FILE u\n#CLOSE\n#FILE t\nA1 C 5\n", {"input"}},
  };
  // Standard input is captured after the script only if no capture has run and #EMPTY was not
  // given. #EMPTY does not stop an #INPUT inside the script, and closing a table does not count as
  // a capture.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchDir dir;
    write_bytes("data.txt", "data\n");
    write_bytes("s.def", c.script);
    TestRun t;
    StandardInput input(t, "input\n");
    EXPECT_EQ(t.start({"-fs", "t"}), 0);
    EXPECT_EQ(table_records("t.DBF"), as_records(c.records, 5));
    EXPECT_EQ(t.output(), "");
  }
}

TEST(ScriptThenMainFlow, NoTableLeftOpenByTheScriptIsFatalForStandardInput) {
  ScratchDir dir;
  write_bytes("s.def", "#FILE t\nA1 C 5\n#CLOSE\n");
  TestRun t;
  StandardInput input(t, "input\n");
  EXPECT_EQ(t.start({"-fs"}), 1);
  EXPECT_EQ(t.output(), "Tabsnap Error: can't input without an open file\n\aFatal error.\n");
  EXPECT_TABLE(read_bytes("t.DBF"), dbf_header(3, 0, 65, 6) + dbf_descriptor("A1", 'C', 5, 0) + "\r\x1a");
}
