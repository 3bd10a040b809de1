// tabsnap as a user runs it: the files it leaves in the folder and what it prints, byte for byte.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli_support.h"

using testing_support::dbf_descriptor;
using testing_support::dbf_header;
using testing_support::kEmptyMemo;
using testing_support::kHelp;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace fs = std::filesystem;

namespace {


const std::string kFatal = "Fatal error.\n";
// Built from kFatal, so it must stay below it: constants in one file are initialised in the order
// they are written.
const std::string kCantWrite = "Tabsnap Error: Can't write file\n\a" + kFatal;


// The text must be no longer than the width: the unsigned subtraction would wrap, and the string
// constructor would throw.
std::string padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

// The function below starts the program directly with execv, so its tests apply only where no
// TABSNAP_RUNNER is set and the target is not Windows.
bool can_limit_file_sizes() { return !cli::target_is_windows() && cli::env_or("TABSNAP_RUNNER", "").empty(); }

// Runs tabsnap with a limit on the size of every file it writes. The signal that would end it at
// the limit is ignored, so a write there fails, as it does on a full disk.
cli::Result tabsnap_with_file_size_limit(const std::vector<std::string>& arguments, const std::string& input,
                                         rlim_t limit) {
  // The process id keeps test processes that run at the same time apart. Calls within one process
  // reuse the same two names, so they must follow one another.
  std::string base = (fs::temp_directory_path() / ("tabsnap-limit-" + std::to_string(::getpid()))).string();
  std::string in = base + ".in", out = base + ".out";
  write_bytes(in, input);
  std::string program = cli::tabsnap_program();
  std::vector<std::string> words = testing_support::with_threads_under_test(arguments);
  // These pointers lead into program and words, so neither may be changed or go out of scope
  // before execv. The null pointer added last marks the end for execv.
  std::vector<char*> argv = {program.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    int in_fd = ::open(in.c_str(), O_RDONLY);
    int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves the child without running the test program's own exit handlers. 126
    // (redirection failed) and 127 (program not started) both differ from the status 1 that the
    // tests expect.
    if (in_fd < 0 || out_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0) ::_exit(126);
    // The limit and the ignored signal both survive execv. The limit also covers standard output,
    // which is a regular file here, so a case must leave room for the messages too. The input was
    // written by the parent and may be larger.
    rlimit size_limit{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &size_limit);
    ::signal(SIGXFSZ, SIG_IGN);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // Waiting comes first, so that the output file is complete when it is read.
  int raw = 0;
  ::waitpid(child, &raw, 0);
  cli::Result result;
  // A child ended by a signal gives -1, which no exit status can equal. Standard error is not
  // captured, so result.err tells nothing here.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = read_bytes(out);
  fs::remove(in);
  fs::remove(out);
  return result;
}

}  // namespace

// The same text that --help prints with status 0 comes with status 1 when nothing was asked for.
TEST(TabsnapCli, NoArgumentsPrintsTheHelpAndFails) {
  ScratchDir dir;
  auto result = cli::tabsnap({}, "not read\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kHelp);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TabsnapCli, AnEmptyTableNamedOnTheCommandLine) {
  ScratchDir dir;
  auto result = cli::tabsnap({"-e", "doc"}, "not read\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("doc.DBF"),
            cli::with_todays_date(dbf_header(3, 0, 65, 79) + dbf_descriptor("DOC", 'C', 78, 0) + "\r\x1a"));
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.path()), fs::directory_iterator()).size(), 1u);
}

TEST(TabsnapCli, TheOverviewsStructureWithoutRecords) {
  ScratchDir dir;
  auto result = cli::tabsnap({"-e", "dir", "name,c,8", "ext,c,3", "size,n,8", "dir"}, "not read\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("dir.DBF"),
            cli::with_todays_date(dbf_header(3, 0, 129, 20) + dbf_descriptor("NAME", 'C', 8, 0) +
                                  dbf_descriptor("EXT", 'C', 3, 0) + dbf_descriptor("SIZE", 'N', 8, 0) + "\r\x1a"));
}

TEST(TabsnapCli, TheOverviewsDirectoryTable) {
  ScratchDir dir;
  auto result = cli::tabsnap({"-t", "name,c,8", "ext,c,3", "size,n,8", "dir"}, "report txt 12345\n\nfoo c 12\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  std::string expected = dbf_header(3, 2, 129, 20) + dbf_descriptor("NAME", 'C', 8, 0) + dbf_descriptor("EXT", 'C', 3, 0) +
                         dbf_descriptor("SIZE", 'N', 8, 0) + "\r" + " report  txt   12345" + " foo     c        12" +
                         "\x1a";
  EXPECT_TABLE(read_bytes("dir.DBF"), cli::with_todays_date(expected));
}

TEST(TabsnapCli, EveryLineBecomesOneRecordOfTheDefaultField) {
  ScratchDir dir;
  auto result = cli::tabsnap({"doc"}, "one\r\ntwo\nthree");
  EXPECT_EQ(result.status, 0);
  std::string file = read_bytes("doc.DBF");
  EXPECT_EQ(file.size(), 303u);
  EXPECT_TABLE(file,
               cli::with_todays_date(dbf_header(3, 3, 65, 79) + dbf_descriptor("DOC", 'C', 78, 0) + "\r " +
                                     padded("one", 78) + " " + padded("two", 78) + " " + padded("three", 78) + "\x1a"));
}

// The field is named after the file, without its folder. On POSIX an absolute path is no option.
TEST(TabsnapCli, ATableInAnotherFolderIsNamedAfterItsFile) {
  ScratchDir dir;
  fs::create_directory("sub");
  std::vector<std::string> names = {"sub/doc"};
  if (!cli::target_is_windows()) names.push_back((dir.path() / "sub" / "abs").string());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto result = cli::tabsnap({name}, "one\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    std::string field = name.substr(name.rfind('/') + 1);
    for (char& c : field) c = static_cast<char>(c - 'a' + 'A');
    std::string file = name.find('.') == std::string::npos ? name + ".DBF" : name;
    EXPECT_TABLE(read_bytes(file), cli::with_todays_date(dbf_header(3, 1, 65, 79) + dbf_descriptor(field, 'C', 78, 0) +
                                                         "\r " + padded("one", 78) + "\x1a"));
  }
}

TEST(TabsnapCli, WarningsAndSyntaxErrorsGoToStandardOutputAndTheRunGoesOn) {
  ScratchDir dir;
  auto result = cli::tabsnap({"-x", "-v", "-e", "name,c,8", "size,n,8,2", "NAME,n,5", "t"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "Tabsnap Error: Illegal flag\n\a"
            "NAME\t\tC\t\t8\n"
            "SIZE\t\tN\t\t8\t\t2\n"
            "Tabsnap syntax error: Line 0: duplicate name\n\a");
  EXPECT_EQ(result.err, "");
  EXPECT_TABLE(read_bytes("t.DBF"), cli::with_todays_date(dbf_header(3, 0, 97, 17) + dbf_descriptor("NAME", 'C', 8, 0) +
                                                       dbf_descriptor("SIZE", 'N', 8, 2) + "\r\x1a"));
}

// Once with no table name at all, once with a folder that does not exist. The empty scratch folder
// shows that "missing" was not created either.
TEST(TabsnapCli, WithoutATableThatCanBeMadeTheRunFailsAndLeavesNoFile) {
  for (std::vector<std::string> arguments : {std::vector<std::string>{"-v"}, {"-e", "missing/doc"}}) {
    ScratchDir dir;
    auto result = cli::tabsnap(arguments, "not read\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Tabsnap Error: Can't create file\n\a" + kFatal);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(TabsnapCli, AFatalErrorLeavesAFinishedTableWithTheRecordsSoFar) {
  ScratchDir dir;
  write_bytes("data.txt", "one\ntwo\n");
  write_bytes("s.def", "#file t\nname c 4\n#input data.txt\n#input missing.txt\n");
  auto result = cli::tabsnap({"-fs.def"}, "not read\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Tabsnap Error: Can't open input file\n\a" + kFatal);
  EXPECT_EQ(result.err, "tabsnap: missing.txt: No such file or directory\n");  // the file and the system's reason
  EXPECT_TABLE(read_bytes("t.DBF"),
            cli::with_todays_date(dbf_header(3, 2, 65, 5) + dbf_descriptor("NAME", 'C', 4, 0) + "\r one  two \x1a"));
}

// An input that cannot be opened is found before its table is made, in a script (#INPUT) as on
// the command line: the old table and its backup stay as they were.
TEST(TabsnapCli, AnInputThatCannotBeOpenedLeavesTheOldTable) {
  struct Case {
    std::vector<std::string> arguments;
    std::string script;  // s.def
    std::string err;
  } cases[] = {
      {{"-imissing.txt", "t"}, "", "tabsnap: missing.txt: No such file or directory\n"},
      {{"-fs.def"}, "#FILE t\nLINE C 10\n#INPUT missing.txt\n", "tabsnap: missing.txt: No such file or directory\n"},
      {{"-fs.def"}, "#FILE t\n#INPUT missing.txt\n", "tabsnap: missing.txt: No such file or directory\n"},
      {{"-fs.def"}, "#FILE t\nLINE C 10\n#INPUT sub\n", "tabsnap: sub: Is a directory\n"},
      {{"-fs.def", "-imissing.txt"}, "#FILE t\nLINE C 10\n", "tabsnap: missing.txt: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.script);
    ScratchDir dir;
    fs::create_directory("sub");
    write_bytes("s.def", c.script);
    write_bytes("t.DBF", "the old table");
    write_bytes("t.BAK", "the old backup");
    auto result = cli::tabsnap(c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Tabsnap Error: Can't open input file\n\a" + kFatal);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(read_bytes("t.DBF"), "the old table");
    EXPECT_EQ(read_bytes("t.BAK"), "the old backup");
  }
}

TEST(TabsnapCli, AMemoFieldMakesTheEmptyMemoFile) {
  ScratchDir dir;
  auto result = cli::tabsnap({"-e", "id,n,3", "notes,m", "notes"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TABLE(read_bytes("notes.DBF"),
            cli::with_todays_date(dbf_header(0x83, 0, 97, 14) + dbf_descriptor("ID", 'N', 3, 0) +
                                  dbf_descriptor("NOTES", 'M', 10, 0) + "\r\x1a"));
  EXPECT_EQ(read_bytes("notes.DBT"), kEmptyMemo);
}

TEST(TabsnapCli, TheFilesItReplacesBecomeBackupsBesideThem) {
  ScratchDir dir;
  fs::create_directory("sub");
  write_bytes("doc.DBF", "old doc");
  write_bytes("sub/x.dbf", "old x");
  write_bytes("sub/x.dbT", "old memo");
  EXPECT_EQ(cli::tabsnap({"-e", "doc"}).status, 0);
  // The memo file's name is the table's with its last letter replaced by T, so x.dbf goes with
  // x.dbT, and the old one is kept as x.BTK.
  EXPECT_EQ(cli::tabsnap({"-e", "m,m", "sub/x.dbf"}).status, 0);
  EXPECT_EQ(read_bytes("doc.BAK"), "old doc");
  EXPECT_EQ(read_bytes("sub/x.BAK"), "old x");
  EXPECT_EQ(read_bytes("sub/x.BTK"), "old memo");
  EXPECT_EQ(read_bytes("sub/x.dbT"), kEmptyMemo);

  write_bytes("doc.DBF", "newer doc");
  // With -u no backup is made: doc.BAK still holds the content saved by the first run, not "newer
  // doc". The size of 66, header and end mark, shows that the table was replaced.
  EXPECT_EQ(cli::tabsnap({"-u", "-e", "doc"}).status, 0);
  EXPECT_EQ(read_bytes("doc.BAK"), "old doc");
  EXPECT_EQ(read_bytes("doc.DBF").size(), 66u);
}

// An input that is the table's backup, a companion or a companion's backup, by -i, by
// redirection or by #INPUT, is refused before anything is made, as the table itself is: the
// backups would replace it, or the capture read the old table. A script's table is made once its
// fields are in, at its first capture: its input is refused before then too, and so is the input
// of the capture after a script that an earlier table of the script would replace. So is the
// script itself when it is one of these files, which the backup would replace (or, with -U, the
// table overwrite while the script is read).
TEST(TabsnapCli, AnInputThatIsAFileOfTheTableIsRefusedUntouched) {
  struct Case {
    std::vector<std::string> arguments;
    std::string input;                  // as the second line of standard error names it
    std::string redirected;             // given as standard input
    std::string script;                 // s.def
    std::string script_file = "s.def";  // a file of the table: the script itself is refused
  } cases[] = {
      {{"-it.BAK", "t"}, "t.BAK"},
      {{"-i./t.DBT", "t"}, "./t.DBT"},
      {{"--encoding=cp1252", "-it.BGK", "t"}, "t.BGK"},
      {{"--encoding=cp1252", "-it.CPG", "t"}, "t.CPG"},
      {{"t"}, "standard input", "t.BAK"},
      {{"--csv", "--header", "t"}, "standard input", "t.BTK"},
      {{"-fs"}, "t.BAK", "", "#FILE t\nLINE C 10\n#INPUT t.BAK\n"},
      {{"-fs"}, "t.BAK", "", "#FILE t\n#INPUT t.BAK\n"},
      {{"-fs"}, "t.DBT", "", "#FILE t\nNOTE M\n#INPUT t.DBT\n"},
      {{"-fs"}, "t.BTK", "", "#FILE t\nNOTE M\n#INPUT t.BTK\n"},
      {{"--encoding=cp1252", "-fs"}, "t.CPG", "", "#FILE t\nLINE C 10\n#INPUT t.CPG\n"},
      {{"--encoding=cp1252", "-fs"}, "t.BGK", "", "#FILE t\nLINE C 10\n#INPUT t.BGK\n"},
      {{"-fs"}, "t.DBF", "", "#FILE t\nLINE C 10\n#INPUT t.DBF\n"},
      {{"-fs", "-it.BAK"}, "t.BAK", "", "#FILE t\nLINE C 10\n"},
      {{"-fs"}, "standard input", "t.BAK", "#FILE t\nLINE C 10\n"},
      {{"-fs"}, "con", "t.BAK", "#FILE t\nLINE C 10\n#INPUT con\n"},
      {{"-fs", "t"}, "t.BAK", "", "LINE C 10\n#INPUT t.BAK\n"},
      {{"-fs", "-it.BAK"}, "t.BAK", "", "#FILE t\nAB C 5\n#FILE u\nLINE C 10\n"},
      {{"-fs"}, "standard input", "t.BAK", "#FILE t\nAB C 5\n#FILE u\nLINE C 10\n"},
      {{"-ft.BAK"}, "t.BAK", "", "#FILE t\nLINE C 10\n#INLINE\nx\n#END\n", "t.BAK"},
      {{"-ft.BAK"}, "t.BAK", "", "#FILE a\nAB C 1\n#INLINE\nx\n#END\n#FILE t\nLINE C 10\n#CLOSE\n", "t.BAK"},
      {{"-U", "-ft.DBF"}, "t.DBF", "", "#FILE t\nLINE C 10\n#INLINE\nx\n#END\n", "t.DBF"},
      {{"-ft.BTK"}, "t.BTK", "", "#FILE t\nLINE C 10\nNOTE M\n", "t.BTK"},
      {{"--encoding=cp1252", "-ft.BGK"}, "t.BGK", "", "#FILE t\nLINE C 10\n#INPUT in.txt\n", "t.BGK"},
      {{"-fcon"}, "con", "t.BAK", "#FILE t\nLINE C 10\n#INPUT in.txt\n", "t.BAK"},
  };
  for (const auto& c : cases) {
    // Under wine, standard input that the host's shell redirected shows no identity of its file.
    if (!c.redirected.empty() && cli::target_is_windows()) continue;
    std::string script_lines = c.script;
    std::replace(script_lines.begin(), script_lines.end(), '\n', '/');
    SCOPED_TRACE(c.arguments.front() + " < " + c.redirected + " " + script_lines);
    ScratchDir dir;
    write_bytes("in.txt", "not read\n");
    auto content = [&](const std::string& name) {
      return name == c.script_file ? c.script : std::string("a,b\n") + name + "\n";
    };
    write_bytes("s.def", content("s.def"));
    for (const char* name : {"t.DBF", "t.BAK", "t.DBT", "t.BTK", "t.CPG", "t.BGK"}) write_bytes(name, content(name));
    cli::Result result = c.redirected.empty()
                             ? cli::tabsnap(c.arguments)
                             : cli::run_program_reading(cli::tabsnap_program(), c.arguments, c.redirected);
    EXPECT_EQ(result.status, 1);
    std::string refused = c.script_file == "s.def" ? "input" : "definition";
    EXPECT_EQ(result.out, "Tabsnap Error: Can't open " + refused + " file\n\a" + kFatal);
    EXPECT_EQ(result.err, "tabsnap: " + c.input + ": is the table, a companion of it or a backup of either\n");
    for (const char* name : {"t.DBF", "t.BAK", "t.DBT", "t.BTK", "t.CPG", "t.BGK"})
      EXPECT_EQ(read_bytes(name), content(name)) << name;
  }
}

// A table named where one of its backups goes would be replaced by that backup: refused before
// anything is made, every file as it was.
TEST(TabsnapCli, ATableNamedAsItsOwnBackupIsRefused) {
  {
    ScratchDir dir;
    write_bytes("x.BGK", "old");
    write_bytes("x.CPG", "1252");
    auto result = cli::tabsnap({"--encoding=cp1252", "x.BGK"}, "a\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Tabsnap Error: Can't create file\n\a" + kFatal);
    EXPECT_EQ(read_bytes("x.BGK"), "old");
    EXPECT_EQ(read_bytes("x.CPG"), "1252");
    EXPECT_FALSE(fs::exists("x.BAK"));
    EXPECT_EQ(cli::tabsnap({"-u", "--encoding=cp1252", "x.BGK"}, "a\n").status, 0);  // no backups: no clash
  }
  {
    ScratchDir dir;
    write_bytes("x.BAK", "old");
    auto result = cli::tabsnap({"x.BAK"}, "a\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Tabsnap Error: Can't create file\n\a" + kFatal);
    EXPECT_EQ(read_bytes("x.BAK"), "old");
  }
  // The memo file's backup (x.BTK) counts with a memo field given: by the command line, or by a
  // script, whose table is made once its fields are in.
  const std::vector<std::string> memo_runs[] = {
      {"-e", "m,m", "x.BTK"},
      {"--memo", "-iin.txt", "id,c,4", "note,m", "x.BTK"},
      {"-fs.def"},
      {"--memo", "-fs.def"},
  };
  for (const std::vector<std::string>& arguments : memo_runs) {
    SCOPED_TRACE(arguments.front() + " " + arguments.back());
    ScratchDir dir;
    write_bytes("in.txt", "1 first\n2 second\n");
    write_bytes("s.def", "#FILE x.BTK\nID C 4\nNOTE M\n#INPUT in.txt\n");
    ASSERT_EQ(cli::tabsnap(arguments).status, 0);
    std::string table = read_bytes("x.BTK"), memo = read_bytes("x.BTT");
    auto result = cli::tabsnap(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Tabsnap Error: Can't create file\n\a" + kFatal);
    EXPECT_EQ(result.err, "tabsnap: x.BTK: is where one of its own backups goes\n");
    EXPECT_EQ(read_bytes("x.BTK"), table);
    EXPECT_EQ(read_bytes("x.BTT"), memo);
    EXPECT_FALSE(fs::exists("x.BAK"));
  }
  // With --append onto no table the table is made as any other, so the same holds.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--append", "-iin.txt", "id,c,4", "note,m", "x.BTK"}, {"--append", "-fs.def"}}) {
    SCOPED_TRACE(arguments.back());
    ScratchDir dir;
    write_bytes("in.txt", "1 first\n");
    write_bytes("s.def", "#FILE x.BTK\nID C 4\nNOTE M\n#INPUT in.txt\n");
    write_bytes("x.BTT", "old memo");
    auto result = cli::tabsnap(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Tabsnap Error: Can't create file\n\a" + kFatal);
    EXPECT_EQ(read_bytes("x.BTT"), "old memo");
    EXPECT_FALSE(fs::exists("x.BTK"));
  }
}

// A dot in a folder's name is no extension, in either program: the table gets its own.
TEST(TabsnapCli, ADotInTheFolderLeavesTheTableItsExtension) {
  for (bool classic : {false, true}) {
    for (const char* name : {"./dotted", "a.b/out"}) {
      SCOPED_TRACE(std::string(classic ? "tabsnap-classic " : "tabsnap ") + name);
      ScratchDir dir;
      fs::create_directory("a.b");
      auto result = classic ? cli::run_program(cli::classic_program(), {name}, "a line\n")
                            : cli::tabsnap({name}, "a line\n");
      EXPECT_EQ(result.status, 0);
      std::string field = platform::file_name_part(name);
      platform::ascii_upper(field);
      EXPECT_TABLE(read_bytes(name + std::string(classic ? ".dbf" : ".DBF")),
                   cli::one_field_table(field, 78, {"a line"}));
      EXPECT_FALSE(fs::exists(name));
    }
  }
}

// A folder where the backup would go, with files in it or none: the table cannot be kept, so it
// is not replaced, and the folder stays as it is.
TEST(TabsnapCli, ATableThatCannotBeBackedUpIsNotReplaced) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty folder" : "folder with a file");
    ScratchDir dir;
    write_bytes("t.DBF", "old table");
    fs::create_directory("t.BAK");
    if (!empty) write_bytes("t.BAK/kept", "kept");
    auto result = cli::tabsnap({"t"}, "a line\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Tabsnap Error: Can't create file\n\a" + kFatal);
    EXPECT_EQ(result.err, "tabsnap: t.BAK: Is a directory\n");
    EXPECT_TABLE(read_bytes("t.DBF"), "old table");
    ASSERT_TRUE(fs::is_directory("t.BAK"));
    if (empty)
      EXPECT_TRUE(fs::is_empty("t.BAK"));
    else
      EXPECT_EQ(read_bytes("t.BAK/kept"), "kept");
  }
}

TEST(TabsnapCli, AWriteThatFailsIsFatalAndTheTableIsStillFinished) {
  if (!can_limit_file_sizes()) GTEST_SKIP() << "needs a POSIX file size limit on the program itself";
  ScratchDir dir;
  {  // the records outgrow the limit: the table ends after the last record that fits whole
    const std::string line = "a line that fills the table well beyond its limit";
    std::string input, records;
    for (int i = 0; i < 3000; ++i) input += line + "\n";
    for (int i = 0; i < 11; ++i) records.append(" ").append(padded(line, 78));
    auto result = tabsnap_with_file_size_limit({"doc"}, input, 1000);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kCantWrite);
    EXPECT_TABLE(read_bytes("doc.DBF"), cli::with_todays_date(dbf_header(3, 11, 65, 79) + dbf_descriptor("DOC", 'C', 78, 0) +
                                                           "\r" + records + "\x1a"));
  }
  {  // not even the header fits: no table is left
    auto result = tabsnap_with_file_size_limit({"-e", "head"}, "", 50);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kCantWrite);
    EXPECT_FALSE(fs::exists("head.DBF"));
  }
  {  // the memo file: the table, well within the limit, is finished and closed
    auto result = tabsnap_with_file_size_limit({"-e", "notes,m", "notes"}, "", 300);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kCantWrite);
    EXPECT_TABLE(read_bytes("notes.DBF"), cli::with_todays_date(dbf_header(0x83, 0, 33, 1) + "\r\x1a"));
    EXPECT_FALSE(fs::exists("notes.DBT"));  // a memo file cut short is not left behind
  }
}
