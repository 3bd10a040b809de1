#include "tabsnap/table/tables.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tabsnap/record/record.h"
#include "test_support.h"

using testing_support::dbf_descriptor;
using testing_support::dbf_header;
using testing_support::fatal_error_of;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::TestRun;
using testing_support::write_bytes;

namespace fs = std::filesystem;

namespace {

// Record i of the safe-mode tables, r01 to r99, and the closed table of one LINE field 3 wide with
// the first `records` of them.
std::string safe_record_text(int i) {
  return std::string("r") + static_cast<char>('0' + i / 10) + static_cast<char>('0' + i % 10);
}
std::string safe_table(int records) {
  std::string file = dbf_header(3, static_cast<unsigned>(records), 65, 4) + dbf_descriptor("LINE", 'C', 3, 0) + "\r";
  for (int i = 1; i <= records; ++i) file += ' ' + safe_record_text(i);
  return file + "\x1a";
}

}  // namespace

TEST(TableFile, ATableWithoutFieldsOrRecords) {
  for (bool dbase3 : {false, true}) {
    SCOPED_TRACE(dbase3);
    ScratchDir dir;
    TestRun t;
    t.run.settings.dbase3_header = dbase3;
    t.open_table("t");
    tabsnap::finish_header(t.run);
    tabsnap::finish_header(t.run);  // acts once per table
    tabsnap::close_table(t.run);
    tabsnap::close_table(t.run);  // no table open: nothing
    tabsnap::finish_header(t.run);
    EXPECT_TABLE(read_bytes("t.DBF"),
              dbase3 ? dbf_header(3, 0, 34, 1) + std::string("\r\0\x1a", 3) : dbf_header(3, 0, 33, 1) + "\r\x1a");
    EXPECT_EQ(t.output(), "");
  }
}

TEST(TableFile, OneCharacterFieldAndThreeRecords) {
  ScratchDir dir;
  TestRun t;
  t.open_table("doc");
  EXPECT_EQ(t.run.table.path(), "doc.DBF");
  tabsnap::add_field(t.run, tabsnap::PendingField{});  // the line field as a run makes it: no name, C, 78
  tabsnap::finish_header(t.run);
  for (const char* line : {"one", "two", "three"}) t.add_record(line);
  tabsnap::close_table(t.run);
  std::string file = read_bytes("doc.DBF");
  EXPECT_EQ(file.size(), 303u);
  EXPECT_TABLE(file, dbf_header(3, 3, 65, 79) + dbf_descriptor("DOC", 'C', 78, 0) + "\r" + " one" +
                         std::string(75, ' ') + " two" + std::string(75, ' ') + " three" + std::string(73, ' ') +
                         "\x1a");
}

TEST(TableFile, OnlyAcceptedFieldsReachTheHeaderAndOnlyBeforeItIsFinished) {
  ScratchDir dir;
  TestRun t;
  t.add_field({"early", 'C', 5, 0});  // no table open yet
  t.open_table("t");
  t.add_field({"x", 'C', 5, 0});
  t.add_field({"X", 'N', 3, 0});  // a duplicate: refused
  tabsnap::finish_header(t.run);
  t.add_field({"late", 'C', 5, 0});  // would land among the records
  tabsnap::close_table(t.run);
  EXPECT_TABLE(read_bytes("t.DBF"), dbf_header(3, 0, 65, 6) + dbf_descriptor("X", 'C', 5, 0) + "\r\x1a");
  EXPECT_EQ(t.run.fields.count(), 1u);
  EXPECT_EQ(t.output(),
            "Tabsnap Error: can't create fields without open file\n\a"
            "Tabsnap syntax error: Line 0: duplicate name\n\a"
            "Tabsnap Error: can't create fields without open file\n\a");
}

TEST(TableFile, VerboseListsEachAcceptedField) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.verbose = true;
  t.open_table("t");
  t.add_field({"name", 'c', 8, 0});
  t.add_field({"size", 'N', 8, 2});
  t.add_field({"NAME", 'C', 3, 0});
  EXPECT_EQ(t.output(),
            "NAME\t\tC\t\t8\n"
            "SIZE\t\tN\t\t8\t\t2\n"
            "Tabsnap syntax error: Line 0: duplicate name\n\a");
}

TEST(TableFile, TheNameGetsDBFUnlessItsFileNameHoldsADot) {
  ScratchDir dir;
  fs::create_directory("sub.d");
  std::string long_name(60, 'n');  // longer than the usual capacity, kept whole
  struct Case {
    std::string given, file;
  } cases[] = {
      {"doc", "doc.DBF"},         {"out.txt", "out.txt"},          {"abc.", "abc."},
      {"sub.d/t", "sub.d/t.DBF"}, {long_name, long_name + ".DBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    TestRun t;
    t.open_table(c.given);
    EXPECT_EQ(t.run.table.path(), c.file);
    t.finish_and_close();
    EXPECT_TABLE(read_bytes(c.file), dbf_header(3, 0, 33, 1) + "\r\x1a");
  }
}

TEST(TableFile, TheHeaderCarriesTodaysDate) {
  struct Case {
    platform::Date date;
    int year, month, day;
  } cases[] = {
      {{1987, 12, 25}, 87, 12, 25},  {{2000, 1, 1}, 100, 1, 1}, {{2024, 2, 29}, 124, 2, 29},
      {{2155, 12, 31}, 255, 12, 31}, {{2156, 6, 15}, 0, 6, 15},  // the year is kept to one byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.year);
    ScratchDir dir;
    TestRun t;
    t.platform.date = c.date;
    t.open_table("t");
    t.finish_and_close();
    std::string file = read_bytes("t.DBF");
    ASSERT_EQ(file.size(), 34u);
    EXPECT_EQ(static_cast<unsigned char>(file[1]), c.year);
    EXPECT_EQ(static_cast<unsigned char>(file[2]), c.month);
    EXPECT_EQ(static_cast<unsigned char>(file[3]), c.day);
  }
}

TEST(TableFile, AnUncreatableTableIsFatalAndLeavesNoTableOpen) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.table_name = "missing/t";
  EXPECT_EQ(fatal_error_of([&] { tabsnap::open_table(t.run); }), tabsnap::ErrorCode::CantCreateFile);
  EXPECT_EQ(t.output(), "Tabsnap Error: Can't create file\n\a");
  EXPECT_FALSE(t.run.table.is_open());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TableFile, AnExistingTableBecomesTheBackup) {
  ScratchDir dir;
  fs::create_directory("sub");
  write_bytes("doc.DBF", "old");
  write_bytes("doc.BAK", "older");
  write_bytes("sub/x.dbf", "old x");
  write_bytes("keep.BAK", "kept");
  for (const char* name : {"doc", "sub/x.dbf", "keep"}) {
    TestRun t;
    t.open_table(name);
    t.finish_and_close();
  }
  EXPECT_EQ(read_bytes("doc.BAK"), "old");
  EXPECT_EQ(read_bytes("sub/x.BAK"), "old x");
  EXPECT_EQ(read_bytes("keep.BAK"), "kept");  // no keep.DBF to back up: the old backup stays
  EXPECT_FALSE(fs::exists("x.BAK"));
  EXPECT_TABLE(read_bytes("sub/x.dbf"), dbf_header(3, 0, 33, 1) + "\r\x1a");

  TestRun t;  // with no_backup the table is simply overwritten
  t.run.settings.no_backup = true;
  t.open_table("doc");
  tabsnap::close_table(t.run);
  EXPECT_EQ(read_bytes("doc.BAK"), "old");
}

// The rename that makes the backup fails: the table is not replaced, and no file is made.
TEST(TableFile, ATableWhoseBackupFailsIsFatalAndStaysAsItWas) {
  ScratchDir dir;
  write_bytes("doc.DBF", "old");
  write_bytes("doc.BAK", "older");
  TestRun t;
  t.run.settings.table_name = "doc";
  t.files.fail_rename = 1;
  EXPECT_EQ(fatal_error_of([&] { tabsnap::open_table(t.run); }), tabsnap::ErrorCode::CantCreateFile);
  EXPECT_EQ(t.output(), "Tabsnap Error: Can't create file\n\a");
  EXPECT_FALSE(t.run.table.is_open());
  EXPECT_TABLE(read_bytes("doc.DBF"), "old");
  EXPECT_EQ(read_bytes("doc.BAK"), "older");
}

TEST(TableFile, SafeFlushLeavesACompleteTableEveryEightRecords) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.safe_mode = true;
  t.open_table("s");
  t.add_field({"line", 'C', 3, 0});
  tabsnap::finish_header(t.run);
  t.run.settings.verbose = true;
  for (int i = 1; i <= 20; ++i) {
    t.add_record(safe_record_text(i));
    if (i % 8 == 0) {
      tabsnap::safe_flush(t.run);
      EXPECT_TRUE(t.run.table.is_open());
      EXPECT_TABLE(read_bytes("s.DBF"), safe_table(i)) << i;
    }
  }
  tabsnap::close_table(t.run);
  EXPECT_TABLE(read_bytes("s.DBF"), safe_table(20));
  EXPECT_EQ(t.output(), "8 records added\n16 records added\n");
}

// The second flush's write, of records 9 to 16 and the end marker, puts half of them in the file
// and fails, as on a full disk: the table is cut back to the whole records that leave room for
// the end marker, its count theirs, and closed.
TEST(TableFile, SafeFlushWhoseWriteFailsIsFatalWithTheTableClosed) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.safe_mode = true;
  t.files.fail_write = 5;  // the header's two writes, the first flush's two, then this one
  t.open_table("s");
  t.add_field({"line", 'C', 3, 0});
  tabsnap::finish_header(t.run);
  t.run.settings.verbose = true;
  for (int i = 1; i <= 16; ++i) {
    t.add_record(safe_record_text(i));
    if (i == 8) tabsnap::safe_flush(t.run);
  }
  EXPECT_EQ(fatal_error_of([&] { tabsnap::safe_flush(t.run); }), tabsnap::ErrorCode::CantWriteFile);
  EXPECT_EQ(t.output(), "8 records added\nTabsnap Error: Can't write file\n\a");
  EXPECT_FALSE(t.run.table.is_open());
  EXPECT_TABLE(read_bytes("s.DBF"), safe_table(11));
}

TEST(TableFile, AFolderInTheTablesPlaceIsNeitherBackedUpNorReplaced) {
  ScratchDir dir;
  fs::create_directory("doc.DBF");
  TestRun t;
  t.run.settings.table_name = "doc";
  EXPECT_EQ(fatal_error_of([&] { tabsnap::open_table(t.run); }), tabsnap::ErrorCode::CantCreateFile);
  EXPECT_TRUE(fs::is_directory("doc.DBF"));
  EXPECT_FALSE(fs::exists("doc.BAK"));
}

// --sync: the code page companion when it is written, the table at every safe-mode flush and at
// its close, and the folder at the first flush and the close; none of it without the option. A
// sync that fails is "Can't write file".
TEST(TableFile, SyncPutsTheTableAndItsCompanionsOnTheDisk) {
  for (bool sync : {false, true}) {
    SCOPED_TRACE(sync);
    ScratchDir dir;
    TestRun t;
    t.run.settings.sync = sync;
    ASSERT_EQ(platform::choose_encoding(t.run.settings.encodings, platform::EncodingUse::Table, "cp1252"), "");
    t.run.settings.safe_mode = true;
    t.open_table("s");
    t.add_field({"line", 'C', 3, 0});
    tabsnap::finish_header(t.run);
    for (int i = 1; i <= 16; ++i) {
      t.add_record(safe_record_text(i));
      if (i % 8 == 0) tabsnap::safe_flush(t.run);
    }
    tabsnap::close_table(t.run);
    std::vector<std::string> expected;
    if (sync) expected = {"s.CPG", "s.DBF", "folder of s.DBF", "s.DBF", "s.DBF", "folder of s.DBF"};
    EXPECT_EQ(t.files.synced, expected);
  }
  ScratchDir dir;
  TestRun t;
  t.run.settings.sync = true;
  t.files.fail_sync = 1;
  t.open_table("s");
  t.add_field({"line", 'C', 3, 0});
  tabsnap::finish_header(t.run);
  t.add_record("one");
  EXPECT_EQ(fatal_error_of([&] { tabsnap::close_table(t.run); }), tabsnap::ErrorCode::CantWriteFile);
}
