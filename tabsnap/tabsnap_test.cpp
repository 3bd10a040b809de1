// The numbered messages and their three forms, the help text, opening streams by name, and the
// main flow from the arguments to the exit status, fatal errors and exhausted memory included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "table_bytes.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/table/tables.h"
#include "test_support.h"

using testing_support::dbf_descriptor;
using testing_support::dbf_header;
using testing_support::kHelp;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::TestRun;
using testing_support::write_bytes;

namespace fs = std::filesystem;

// Memory that runs out on request: while a RefuseMemory is alive, every request for a number
// of bytes in its range fails, as it would on a machine without memory to spare.
namespace {
std::size_t refuse_from = SIZE_MAX;
std::size_t refuse_to = SIZE_MAX;

struct RefuseMemory {
  RefuseMemory(std::size_t from, std::size_t to = SIZE_MAX) {
    refuse_from = from;
    refuse_to = to;
  }
  ~RefuseMemory() { refuse_from = refuse_to = SIZE_MAX; }
};
}  // namespace

// GCC, building with sanitizers, takes the std::free below for a mismatch with the std::malloc
// that this operator new itself calls.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (size >= refuse_from && size < refuse_to) throw std::bad_alloc();
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
// The other forms too: a sanitizer's runtime brings its own, which would not refuse.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Every message by its number, as the programs have always numbered them.
struct NumberedMessage {
  int code;
  const char* text;
};
const NumberedMessage kMessages[] = {
    {0, "Illegal flag"},
    {1, "Field name truncated"},
    {2, "Illegal field name: using LINE"},
    {3, "Can't create file"},
    {4, "SAFE can't reopen file"},
    {5, "Insufficient memory"},
    {6, "Can't open input file"},
    {7, "Can't open definition file"},
    {8, "Can't create DBT file"},
    {9, "bad name"},
    {10, "duplicate name"},
    {11, "more than 128 fields"},
    {15, "can't execute #run command"},
    {16, "can't create fields without open file"},
    {17, "Sorry, can't input into memo field yet"},
    {18, "can't input without an open file"},
    {19, "Can't write file"},
    {20, "Can't read file"},
};


const std::string kFatal = "Fatal error.\n";

const std::string kDocTable = dbf_header(3, 0, 65, 79) + dbf_descriptor("DOC", 'C', 78, 0) + "\r\x1a";

}  // namespace

TEST(Messages, AWarningIsThePrefixTheMessageANewlineAndABell) {
  for (const auto& [code, text] : kMessages) {
    TestRun t;
    tabsnap::warn(t.run.console, static_cast<tabsnap::ErrorCode>(code));
    EXPECT_EQ(t.output(), std::string("Tabsnap Error: ") + text + "\n\a") << code;
  }
}

TEST(Messages, ASyntaxErrorShowsTheLineAndAFatalErrorWarnsThenThrows) {
  for (const auto& [code, text] : kMessages) {
    SCOPED_TRACE(code);
    auto error_code = static_cast<tabsnap::ErrorCode>(code);
    TestRun syntax;
    tabsnap::syntax_error(syntax.run.console, 12, error_code);
    EXPECT_EQ(syntax.output(), std::string("Tabsnap syntax error: Line 12: ") + text + "\n\a");
    TestRun t;
    try {
      tabsnap::fatal(t.run.console, error_code);
      ADD_FAILURE() << "the run went on";
    } catch (const tabsnap::FatalError& error) {
      EXPECT_EQ(static_cast<int>(error.code), code);
    }
    EXPECT_EQ(t.output(), std::string("Tabsnap Error: ") + text + "\n\a");
  }
}

TEST(Messages, TheSyntaxErrorShowsTheScriptLineAsASixteenBitNumber) {
  TestRun t;
  tabsnap::syntax_error(t.run.console, -32768, tabsnap::ErrorCode::DuplicateName);
  EXPECT_EQ(t.output(), "Tabsnap syntax error: Line -32768: duplicate name\n\a");
}

TEST(Help, TheTwentyTwoLines) {
  TestRun t;
  tabsnap::print_help(t.run.console);
  EXPECT_EQ(t.output(), kHelp);
}

TEST(OpenNamedStream, ConAndStdinInAnyCaseAreStandardInput) {
  for (const char* name : {"CON", "con", "STDIN", "stdin", "StdIn"}) {
    TestRun t;
    platform::TextInput file;
    EXPECT_EQ(&tabsnap::open_named_stream(t.run, name, file, tabsnap::ErrorCode::CantOpenInput), &t.run.standard_input)
        << name;
    EXPECT_FALSE(file.is_open());
  }
}

TEST(OpenNamedStream, OtherNamesAreFilesAndAFailureIsTheCallersFatalError) {
  ScratchDir dir;
  TestRun t;
#ifndef _WIN32  // where "con.txt" names the console itself
  write_bytes("con.txt", "x\n");
  platform::TextInput file;
  EXPECT_EQ(&tabsnap::open_named_stream(t.run, "con.txt", file, tabsnap::ErrorCode::CantOpenInput), &file);
  EXPECT_TRUE(file.is_open());
#endif
  for (const char* name : {"CONX", "stdin2", "", "missing"}) {
    platform::TextInput other;
    try {
      tabsnap::open_named_stream(t.run, name, other, tabsnap::ErrorCode::CantOpenDefinition);
      ADD_FAILURE() << name << " opened";
    } catch (const tabsnap::FatalError& error) {
      EXPECT_EQ(error.code, tabsnap::ErrorCode::CantOpenDefinition);
    }
  }
  const std::string warning = "Tabsnap Error: Can't open definition file\n\a";
  EXPECT_EQ(t.output(), warning + warning + warning + warning);
}

TEST(MainFlow, NoArgumentsPrintTheHelpAndFailWithoutAFile) {
  ScratchDir dir;
  TestRun t;
  EXPECT_EQ(t.start({}), 1);
  EXPECT_EQ(t.output(), kHelp);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(MainFlow, TheCommandLineDefinesTheTable) {
  struct Case {
    std::vector<std::string> arguments;
    std::string file, bytes, output;
  } cases[] = {
      {{"-e", "doc"}, "doc.DBF", kDocTable, ""},
      {{"-E", "doc", "30"}, "doc.DBF", dbf_header(3, 0, 65, 31) + dbf_descriptor("DOC", 'C', 30, 0) + "\r\x1a", ""},
      {{"-e", "30", "doc"}, "doc.DBF", dbf_header(3, 0, 65, 31) + dbf_descriptor("DOC", 'C', 30, 0) + "\r\x1a", ""},
      {{"-e", "doc", "0"}, "0.DBF", dbf_header(3, 0, 65, 79) + dbf_descriptor("LINE", 'C', 78, 0) + "\r\x1a",
       "Tabsnap Error: Illegal field name: using LINE\n\a"},
      {{"-e", "-3", "doc"}, "doc.DBF", dbf_header(3, 0, 66, 79) + dbf_descriptor("DOC", 'C', 78, 0) + std::string("\r\0\x1a", 3), ""},
      {{"-e", "-x", "doc", "-"}, "doc.DBF", kDocTable, "Tabsnap Error: Illegal flag\n\aTabsnap Error: Illegal flag\n\a"},
      {{"-e", "dir", "name,c,8", "ext,c,3", "size,n,8", "dir"}, "dir.DBF",
       dbf_header(3, 0, 129, 20) + dbf_descriptor("NAME", 'C', 8, 0) + dbf_descriptor("EXT", 'C', 3, 0) +
           dbf_descriptor("SIZE", 'N', 8, 0) + "\r\x1a",
       ""},
      // the last plain argument names the table, also when it is a field specification
      {{"-e", "dir", "name,c,8"}, "name,c,8.DBF", dbf_header(3, 0, 65, 9) + dbf_descriptor("NAME", 'C', 8, 0) + "\r\x1a", ""},
      // a width is for the one default field only
      {{"-e", "40", "name,c,8", "t"}, "t.DBF", dbf_header(3, 0, 65, 9) + dbf_descriptor("NAME", 'C', 8, 0) + "\r\x1a", ""},
      {{"-e", "-D,", "t"}, "t.DBF", dbf_header(3, 0, 65, 79) + dbf_descriptor("LINE", 'C', 78, 0) + "\r\x1a",
       "Tabsnap Error: Illegal field name: using LINE\n\a"},
      {{"-e", "name,c,8", "NAME,n,5", "t"}, "t.DBF", dbf_header(3, 0, 65, 9) + dbf_descriptor("NAME", 'C', 8, 0) + "\r\x1a",
       "Tabsnap syntax error: Line 0: duplicate name\n\a"},
      {{"-e", "notes,m", "notes"}, "notes.DBF", dbf_header(0x83, 0, 65, 11) + dbf_descriptor("NOTES", 'M', 10, 0) + "\r\x1a", ""},
      // without -E standard input is read: here it holds nothing
      {{"doc"}, "doc.DBF", kDocTable, ""},
      {{"-v", "", "doc"}, "doc.DBF", kDocTable, "DOC\t\tC\t\t78\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    ScratchDir dir;
    TestRun t;
    EXPECT_EQ(t.start(c.arguments), 0);
    EXPECT_EQ(read_bytes(c.file), c.bytes);
    EXPECT_EQ(t.output(), c.output);
  }
}

// The input file is opened, and compared with the table file by identity, before the table is
// made or anything is backed up: a wrong name, or the table's own, leaves every file as it was.
TEST(MainFlow, AnInputThatIsMissingOrIsTheTableTouchesNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string standard_input = "";  // the file standard input is redirected from
  } cases[] = {
      {{"-inosuch.txt", "keep"}},
      {{"-u", "-inosuch.txt", "keep"}},
      {{"-idata.txt", "data.txt"}},
      {{"-u", "-idata.txt", "data.txt"}},
      {{"-i./data.txt", "data.txt"}},
      {{"-ikeep.DBF", "keep"}},
      {{"data.txt"}, "data.txt"},
      {{"-u", "data.txt"}, "data.txt"},
      {{"-istdin", "-u", "keep"}, "keep.DBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    ScratchDir dir;
    write_bytes("keep.DBF", "the table");
    write_bytes("keep.BAK", "its backup");
    write_bytes("data.txt", "a\nb\n");
    for (int run = 1; run <= 2; ++run) {  // the same typo twice
      TestRun t;
      if (!c.standard_input.empty()) {
        ASSERT_TRUE(t.run.standard_input.open(c.standard_input));
      }
      EXPECT_EQ(t.start(c.arguments), 1);
      EXPECT_EQ(t.output(), "Tabsnap Error: Can't open input file\n\a" + kFatal);
    }
    EXPECT_TABLE(read_bytes("keep.DBF"), "the table");
    EXPECT_EQ(read_bytes("keep.BAK"), "its backup");
    EXPECT_EQ(read_bytes("data.txt"), "a\nb\n");
    EXPECT_FALSE(fs::exists("data.BAK"));
  }
  ScratchDir dir;  // an input that no capture reads is not opened
  TestRun t;
  EXPECT_EQ(t.start({"-e", "-inosuch.txt", "doc"}), 0);
  EXPECT_TABLE(read_bytes("doc.DBF"), kDocTable);
}

TEST(MainFlow, NoTableNameAndNoScriptIsFatalWithoutAFile) {
  for (std::vector<std::string> arguments : {std::vector<std::string>{"-v"}, {""}, {"12", "-e"}}) {
    ScratchDir dir;
    TestRun t;
    EXPECT_EQ(t.start(arguments), 1);
    EXPECT_EQ(t.output(), "Tabsnap Error: Can't create file\n\a" + kFatal);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(MainFlow, AFatalErrorFinishesAndClosesTheOpenTable) {
  ScratchDir dir;
  {  // the fatal error comes from the script's capture, whose input is opened before the table
     // named on the command line is made: none is made
    write_bytes("in.def", "name c 4\n");
    TestRun t;
    EXPECT_EQ(t.start({"-imissing.txt", "-fin.def", "doc"}), 1);
    EXPECT_EQ(t.output(), "Tabsnap Error: Can't open input file\n\a" + kFatal);
    EXPECT_FALSE(fs::exists("doc.DBF"));
  }
  {  // records captured before the error stay in the table, with their count
    write_bytes("data.txt", "one\ntwo\n");
    write_bytes("s.def", "#file t\nname c 4\n#input data.txt\n#input missing.txt\n#echo not reached\n");
    TestRun t;
    EXPECT_EQ(t.start({"-fs.def"}), 1);
    EXPECT_EQ(t.output(), "Tabsnap Error: Can't open input file\n\a" + kFatal);
    EXPECT_TABLE(read_bytes("t.DBF"), dbf_header(3, 2, 65, 5) + dbf_descriptor("NAME", 'C', 4, 0) + "\r one  two \x1a");
  }
  {  // the memo file cannot be made: the table keeps its mark and closes without the field
    fs::create_directory("notes.DBT");
    TestRun t;
    EXPECT_EQ(t.start({"-u", "-e", "id,n,3", "notes,m", "notes"}), 1);
    EXPECT_EQ(t.output(), "Tabsnap Error: Can't create DBT file\n\a" + kFatal);
    EXPECT_TABLE(read_bytes("notes.DBF"), dbf_header(0x83, 0, 65, 4) + dbf_descriptor("ID", 'N', 3, 0) + "\r\x1a");
  }
}

TEST(MainFlow, CapturingStandardInputWithoutAnOpenTableIsFatal) {
  ScratchDir dir;
  write_bytes("s.def", "#file t\nname c 4\n#close\n");
  TestRun t;
  EXPECT_EQ(t.start({"-fs.def"}), 1);
  EXPECT_EQ(t.output(), "Tabsnap Error: can't input without an open file\n\a" + kFatal);
  EXPECT_TABLE(read_bytes("t.DBF"), dbf_header(3, 0, 65, 5) + dbf_descriptor("NAME", 'C', 4, 0) + "\r\x1a");
}

TEST(MainFlow, NoMemoryForTheTablesBufferIsFatalWithAnEmptyFile) {
  for (const char* safe : {"-v", "-s"}) {  // with -s the table keeps the stream's own buffer
    SCOPED_TRACE(safe);
    ScratchDir dir;
    TestRun t;
    int status;
    {
      RefuseMemory refuse(512);
      status = t.start({safe, "-e", "doc"});
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(t.output(), "Tabsnap Error: Insufficient memory\n\a" + kFatal);
    EXPECT_EQ(read_bytes("doc.DBF"), "");
  }
}

TEST(MainFlow, NoMemoryForTheMemoFilesBufferIsFatal) {
  ScratchDir dir;
  TestRun t;
  int status;
  {
    RefuseMemory refuse(4096, 4097);  // a new stream's own buffer; the table gets a larger one
    status = t.start({"-e", "notes,m", "notes"});
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(t.output(), "Tabsnap Error: Insufficient memory\n\a" + kFatal);
  EXPECT_TABLE(read_bytes("notes.DBF"), dbf_header(0x83, 0, 33, 1) + "\r\x1a");
}

TEST(MainFlow, TheTableTakesTheSmallBufferWhenTheLargeOnesAreRefused) {
  ScratchDir dir;
  {
    dbf::TableWriter table;
    RefuseMemory refuse(513);
    ASSERT_EQ(table.create("t.DBF", {1987, 12, 25}, dbf::Buffering::Large), dbf::Status::Ok);
    EXPECT_EQ(table.buffer_size(), 512u);
  }
  TestRun t;
  int status;
  {
    RefuseMemory refuse(513);
    status = t.start({"-e", "doc"});
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.output(), "");
  EXPECT_TABLE(read_bytes("doc.DBF"), kDocTable);
}

TEST(MainFlow, NoMemoryForAFieldIsFatalAndTheTableKeepsTheFieldsBefore) {
  ScratchDir dir;
  TestRun t;
  std::vector<std::string> arguments = {"-e"};
  for (int i = 1; i <= 9; ++i) arguments.push_back(std::string("f").append(std::to_string(i)).append(",c,1"));
  arguments.push_back("t");
  int status;
  {
    // The field table grows by doubling: the ninth field asks for room for sixteen, a block
    // of a size that no other part of this run asks for.
    RefuseMemory refuse(16 * sizeof(tabsnap::FieldDef), 16 * sizeof(tabsnap::FieldDef) + 1);
    status = t.start(arguments);
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(t.output(), "Tabsnap Error: Insufficient memory\n\a" + kFatal);
  std::string expected = dbf_header(3, 0, 32 + 8 * 32 + 1, 9);
  for (int i = 1; i <= 8; ++i) expected += dbf_descriptor(std::string("F").append(std::to_string(i)), 'C', 1, 0);
  EXPECT_TABLE(read_bytes("t.DBF"), expected + "\r\x1a");
}

namespace {

// Lines "line 1" to "line N", one per line.
std::string numbered_lines(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) text += "line " + std::to_string(n) + "\n";
  return text;
}

// The doc table holding records "line 1" to "line N" in its one 78-character field.
std::string doc_table(int count) {
  std::string table = dbf_header(3, static_cast<unsigned>(count), 65, 79) + dbf_descriptor("DOC", 'C', 78, 0) + "\r";
  for (int n = 1; n <= count; ++n) {
    std::string line = "line " + std::to_string(n);
    table += " " + line + std::string(78 - line.size(), ' ');
  }
  return table + "\x1a";
}

}  // namespace

// The disk fills up, a read fails, a safe-mode flush cannot write: each ends the run with its
// message and leaves a table that readers take, as far as the file got.
TEST(MainFlow, FileFaultsEndTheRunWithTheirMessageAndAReadableTable) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    void (*fault)(testing_support::FaultyFiles&);
    std::string output;
    std::string table;
    std::string error;  // on standard error: the file and the reason
  } cases[] = {
      // The header goes out in two writes; the third, the records of 79 bytes up to where the
      // file reaches 64 KB, gets half of its 65,471 bytes onto the disk: 414 whole records and
      // 29 bytes of the 415th.
      {"a write that fails mid-record", {"-iin.txt", "doc"},
       [](testing_support::FaultyFiles& f) { f.fail_write = 3, f.only = "doc.DBF"; },
       "Tabsnap Error: Can't write file\n\a" + kFatal, doc_table(414), "doc.DBF: No space left on device"},
      {"a read that fails", {"-iin.txt", "doc"},
       [](testing_support::FaultyFiles& f) { f.fail_read = 1, f.only = "in.txt"; },
       "Tabsnap Error: Can't read file\n\a" + kFatal, doc_table(0), "in.txt: Input/output error"},
      // After the header and the first flush, two writes each, the second flush's write of 633
      // bytes puts 316 in the file: records 9 to 12 whole, and no room for the end marker after
      // record 12.
      {"a safe-mode flush whose write fails", {"-s", "-iin.txt", "doc"},
       [](testing_support::FaultyFiles& f) { f.fail_write = 5, f.only = "doc.DBF"; },
       "Tabsnap Error: Can't write file\n\a" + kFatal, doc_table(11), "doc.DBF: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_bytes("in.txt", numbered_lines(1000));
    TestRun t;
    c.fault(t.files);
    EXPECT_EQ(t.start(c.arguments), 1);
    EXPECT_EQ(t.output(), c.output);
    EXPECT_EQ(t.err.text(), "tabsnap: " + c.error + "\n");
    EXPECT_TABLE(read_bytes("doc.DBF"), c.table);
  }
}

TEST(MainFlow, AMemoFileWhoseWriteFailsIsRemovedAndTheRunEnds) {
  ScratchDir dir;
  TestRun t;
  t.files.fail_write = 1;
  t.files.only = ".DBT";
  EXPECT_EQ(t.start({"-e", "notes,m", "notes"}), 1);
  EXPECT_EQ(t.output(), "Tabsnap Error: Can't write file\n\a" + kFatal);
  EXPECT_FALSE(std::filesystem::exists("notes.DBT"));
  // The field's descriptor was never written: the memo file comes first.
  EXPECT_TABLE(read_bytes("notes.DBF"), dbf_header(0x83, 0, 33, 1) + "\r\x1a");
}

TEST(MainFlow, AScriptWhoseReadFailsIsFatal) {
  ScratchDir dir;
  write_bytes("s.def", "#file t\nname c 4\n");
  TestRun t;
  t.files.fail_read = 1;
  t.files.only = "s.def";
  EXPECT_EQ(t.start({"-fs.def"}), 1);
  EXPECT_EQ(t.output(), "Tabsnap Error: Can't read file\n\a" + kFatal);
}
