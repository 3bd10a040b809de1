// Faults of the file system: a table name that is a folder, a folder without write permission,
// input files and scripts that cannot be read. Each ends the run with its message and status 1,
// and leaves no broken table behind: what was captured before the fault stays in a finished
// table. Standard error names the file and the system's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "reliability.h"

namespace fs = std::filesystem;
using reliability::Launch;
using reliability::lines;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

TEST(TableNameIsAFolder, TheRunFailsAndTheFolderStaysAsItWas) {
  for (const std::string name : {"x.d", "y"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    std::string folder = name.find('.') == std::string::npos ? name + ".DBF" : name;
    fs::create_directory(folder);
    write_bytes(fs::path(folder) / "inside", "kept");
    Launch launch;
    launch.arguments = {name};
    launch.input = lines(3);
    auto outcome = reliability::run(reliability::kTabsnap, launch);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Tabsnap Error: Can't create file\n\aFatal error.\n");
    EXPECT_EQ(outcome.err, "tabsnap: " + folder + ": Is a directory\n");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(read_bytes(fs::path(folder) / "inside"), "kept");
    EXPECT_FALSE(fs::exists(name.substr(0, name.find('.')) + ".BAK"));
  }
}

TEST(TableNameIsAFolder, AScriptsEarlierTableKeepsItsRecords) {
  ScratchDir dir;
  fs::create_directory("x.d");
  write_bytes("s.DEF", "#FILE first\nfirst c 78\n#INLINE\n" + lines(2) + "#END\n#FILE x.d\n");
  Launch launch;
  launch.arguments = {"-fs"};
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Tabsnap Error: Can't create file\n\aFatal error.\n");
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("first.DBF"), 2u);
  EXPECT_TRUE(fs::is_directory("x.d"));
}

TEST(FolderWithoutWritePermission, NoTableCanBeCreatedInIt) {
  SKIP_UNLESS_PERMISSIONS_BIND();
  ScratchDir dir;
  fs::create_directory("locked");
  reliability::set_mode("locked", fs::perms::owner_read | fs::perms::owner_exec);
  Launch launch;
  launch.arguments = {"locked/t"};
  launch.input = lines(3);
  launch.without_override = true;
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  reliability::set_mode("locked", fs::perms::owner_all);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Tabsnap Error: Can't create file\n\aFatal error.\n");
  EXPECT_EQ(outcome.err, "tabsnap: locked/t.DBF: Permission denied\n");
  EXPECT_TRUE(fs::is_empty("locked"));
}

// Safe mode keeps the table open from its creation to its close, flushes included: a table whose
// write permission is taken away while records are still coming is finished all the same.
TEST(SafeModeTableMadeReadOnly, TheRunStillFinishesTheTable) {
  SKIP_UNLESS_PERMISSIONS_BIND();
  ScratchDir dir;
  reliability::Feed feed(reliability::kTabsnap, {"-s", "t"}, true);
  ASSERT_TRUE(feed.write(lines(3)));
  while (!fs::exists("t.DBF")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  reliability::set_mode("t.DBF", fs::perms::owner_read);
  std::string rest;
  for (int n = 4; n <= 20; ++n) rest += reliability::line_text(n) + "\n";
  feed.write(rest);
  EXPECT_EQ(feed.finish(), 0);
  EXPECT_EQ(feed.output(), "");
  reliability::set_mode("t.DBF", fs::perms::owner_all);
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.DBF"), 20u);
}

// An input file is opened before the table is made, and a script's table is made once the
// script has given its fields: either failure leaves the old table as it was, and no backup.
TEST(InputThatCannotBeRead, TheRunFailsAndLeavesNoBrokenTable) {
  struct Case {
    const char* what;
    bool needs_permissions;
    std::vector<std::string> arguments;
    const char* message;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"input file that is a folder", false, {"-iin.txt", "t"}, "Can't open input file", "Is a directory"},
      {"unreadable input file", true, {"-iin.txt", "t"}, "Can't open input file", "Permission denied"},
      {"script that is a folder", false, {"-fs", "t"}, "Can't open definition file", "Is a directory"},
      {"unreadable script", true, {"-fs", "t"}, "Can't open definition file", "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_permissions && !reliability::can_drop_permission_override()) continue;
    ScratchDir dir;
    write_bytes("t.DBF", "the old table");
    const char* name = c.arguments[0][1] == 'i' ? "in.txt" : "s.DEF";
    if (c.needs_permissions) {
      write_bytes(name, "field c 10\n");
      reliability::set_mode(name, fs::perms::none);
    } else {
      fs::create_directory(name);
    }
    Launch launch;
    launch.arguments = c.arguments;
    launch.without_override = c.needs_permissions;
    auto outcome = reliability::run(reliability::kTabsnap, launch);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, std::string("Tabsnap Error: ") + c.message + "\n\aFatal error.\n");
    EXPECT_EQ(outcome.err, std::string("tabsnap: ") + name + ": " + c.reason + "\n");
    EXPECT_EQ(read_bytes("t.DBF"), "the old table");
    EXPECT_FALSE(fs::exists("t.BAK"));
  }
}

// An input that fails in the middle of a script: what the script captured before stays captured.
TEST(InputThatCannotBeRead, AScriptKeepsWhatItCapturedBefore) {
  ScratchDir dir;
  fs::create_directory("folder.txt");
  write_bytes("s.DEF", "#FILE t\nt c 78\n#INLINE\n" + lines(4) + "#END\n#INPUT folder.txt\n");
  Launch launch;
  launch.arguments = {"-fs"};
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Tabsnap Error: Can't open input file\n\aFatal error.\n");
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.DBF"), 4u);
}

TEST(TableNameIsAFolder, ClassicCannotCreateItAndLeavesTheFolder) {
  ScratchDir dir;
  fs::create_directory("x.d");
  write_bytes("x.d/inside", "kept");
  Launch launch;
  launch.arguments = {"x.d", "f"};
  launch.input = lines(3);
  auto outcome = reliability::run(reliability::kClassic, launch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "** TABSNAP ERROR: Can't create file **\n** FATAL ERROR **\n");
  EXPECT_EQ(outcome.err, "tabsnap-classic: x.d: Is a directory\n");
  EXPECT_EQ(read_bytes("x.d/inside"), "kept");
}

TEST(FolderWithoutWritePermission, ClassicCannotCreateItsTableInIt) {
  SKIP_UNLESS_PERMISSIONS_BIND();
  ScratchDir dir;
  fs::create_directory("locked");
  reliability::set_mode("locked", fs::perms::owner_read | fs::perms::owner_exec);
  Launch launch;
  launch.arguments = {"locked/t", "f"};
  launch.input = lines(3);
  launch.without_override = true;
  auto outcome = reliability::run(reliability::kClassic, launch);
  reliability::set_mode("locked", fs::perms::owner_all);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "** TABSNAP ERROR: Can't create file **\n** FATAL ERROR **\n");
  EXPECT_EQ(outcome.err, "tabsnap-classic: locked/t.dbf: Permission denied\n");
  EXPECT_TRUE(fs::is_empty("locked"));
}

// tabsnap-classic finishes the table on disk after its first record, with the file still open.
TEST(SafeModeTableMadeReadOnly, ClassicStillFinishesTheTable) {
  SKIP_UNLESS_PERMISSIONS_BIND();
  ScratchDir dir;
  reliability::Feed feed(reliability::kClassic, {"-St"}, true);
  while (!fs::exists("t.dbf")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  reliability::set_mode("t.dbf", fs::perms::owner_read);
  feed.write(lines(5));
  EXPECT_EQ(feed.finish(), 0);
  EXPECT_EQ(feed.output(), "");
  reliability::set_mode("t.dbf", fs::perms::owner_all);
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.dbf", table_check::Writer::classic), 5u);
}

// Standard input that is a folder cannot be read: a read that fails is fatal, never the end of the
// input. tabsnap finishes its table; classic leaves it as it stands, header and no end byte.
TEST(InputThatCannotBeRead, AFailedReadOfStandardInputIsFatal) {
  ScratchDir dir;
  fs::create_directory("folder");
  Launch launch;
  launch.input_path = "folder";
  const std::string fatal = "Tabsnap Error: Can't read file\n\aFatal error.\n";
  for (std::vector<std::string> arguments : {std::vector<std::string>{"t"}, {"-t", "t"}, {"-fstdin", "t"}}) {
    SCOPED_TRACE(arguments[0]);  // the plain and the filtered capture, and a script read from it
    launch.arguments = arguments;
    auto outcome = reliability::run(reliability::kTabsnap, launch);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, fatal);
    EXPECT_EQ(outcome.err, "tabsnap: standard input: Is a directory\n");
    EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.DBF"), 0u);
  }
  for (const char* mode : {"t", "-Tt", "-St"}) {
    SCOPED_TRACE(mode);
    launch.arguments = {mode};
    auto outcome = reliability::run(reliability::kClassic, launch);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "** TABSNAP ERROR: Can't read file **\n** FATAL ERROR **\n");
    EXPECT_EQ(outcome.err, "tabsnap-classic: standard input: Is a directory\n");
    std::string bytes = read_bytes("t.dbf");
    EXPECT_EQ(bytes.size(), 65u);  // the header, count 0, and nothing after it
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));
  }
}

}  // namespace
