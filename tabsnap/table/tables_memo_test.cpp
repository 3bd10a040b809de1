/*
 * Drives a run through opening a table, adding fields and closing it, then compares the bytes left
 * on disk to pin down when a memo field makes a companion file, what that file is called and what
 * becomes of one already there. The companion's name is the table's file name with its last
 * character replaced by T. The table's first byte is 0x83 once a memo field is accepted and 3
 * without one, so the tests check header and companion together.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tabsnap/table/tables.h"
#include "test_support.h"

using testing_support::dbf_descriptor;
using testing_support::dbf_header;
using testing_support::kEmptyMemo;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::TestRun;
using testing_support::write_bytes;

namespace fs = std::filesystem;

TEST(MemoFile, TheFirstMemoFieldMarksTheTableAndMakesTheEmptyMemoFile) {
  ScratchDir dir;
  TestRun t;
  t.open_table("notes");
  t.add_field({"id", 'N', 4, 0});
  t.add_field({"notes", 'M', 0, 0});
  EXPECT_TRUE(t.run.table.has_memo());
  ASSERT_EQ(read_bytes("notes.DBT"), kEmptyMemo);
  write_bytes("notes.DBT", "mine");  // a second memo field makes no new file
  t.add_field({"more", 'M', 0, 0});
  t.finish_and_close();
  // The marker must also outlive the close: finishing a table without records writes nothing to
  // its memo file.
  EXPECT_EQ(read_bytes("notes.DBT"), "mine");
  // The header takes 32 bytes, 32 for each of three fields and 1 for the \r, so 129. A record is 1
  // + 4 + 10 + 10 = 25, as a memo field given width 0 is stored with width 10.
  EXPECT_TABLE(read_bytes("notes.DBF"), dbf_header(0x83, 0, 129, 25) + dbf_descriptor("ID", 'N', 4, 0) +
                                         dbf_descriptor("NOTES", 'M', 10, 0) + dbf_descriptor("MORE", 'M', 10, 0) +
                                         "\r\x1a");
  EXPECT_EQ(t.output(), "");
}

TEST(MemoFile, ARefusedMemoFieldMakesNoMemoFile) {
  ScratchDir dir;
  TestRun t;
  t.open_table("t");
  t.add_field({"notes", 'C', 5, 0});
  // Names are compared without regard to case, so this is a duplicate of the character field. It
  // has to be refused before the table is marked or the companion made.
  t.add_field({"NOTES", 'M', 0, 0});
  t.finish_and_close();
  EXPECT_FALSE(fs::exists("t.DBT"));
  EXPECT_FALSE(t.run.table.has_memo());
  EXPECT_TABLE(read_bytes("t.DBF"), dbf_header(3, 0, 65, 6) + dbf_descriptor("NOTES", 'C', 5, 0) + "\r\x1a");
}

TEST(MemoFile, AnExistingMemoFileBecomesTheBackup) {
  ScratchDir dir;
  fs::create_directory("sub.d");
  write_bytes("notes.DBT", "old");
  write_bytes("notes.BTK", "older");
  write_bytes("abcT", "old abc");
  write_bytes("sub.d/n.dbT", "old n");
  for (const char* name : {"notes", "abc.", "sub.d/n.dbf"}) {
    TestRun t;
    t.open_table(name);
    t.add_field({"m", 'M', 10, 0});
    t.finish_and_close();
  }
  EXPECT_EQ(read_bytes("notes.BTK"), "old");
  EXPECT_EQ(read_bytes("notes.DBT"), kEmptyMemo);
  // "abc." loses its dot to the T, so the companion abcT has no extension to replace and its
  // backup gets .BTK appended.
  EXPECT_EQ(read_bytes("abcT.BTK"), "old abc");
  EXPECT_EQ(read_bytes("abcT"), kEmptyMemo);
  EXPECT_EQ(read_bytes("sub.d/n.BTK"), "old n");
  EXPECT_EQ(read_bytes("sub.d/n.dbT"), kEmptyMemo);

  TestRun t;  // with no_backup the memo file is simply overwritten
  t.run.settings.no_backup = true;
  write_bytes("notes.DBT", "newer");
  t.open_table("notes");
  t.add_field({"m", 'M', 10, 0});
  t.finish_and_close();
  EXPECT_EQ(read_bytes("notes.BTK"), "old");
  EXPECT_EQ(read_bytes("notes.DBT"), kEmptyMemo);
}

TEST(MemoFile, EachTableStartsWithoutMemos) {
  ScratchDir dir;
  write_bytes("plain.DBT", "someone's");
  TestRun t;
  t.open_table("first");
  t.add_field({"m", 'M', 10, 0});
  t.finish_and_close();
  t.open_table("plain");  // no memo field: its memo file is left alone
  EXPECT_FALSE(t.run.table.has_memo());
  // The field list belongs to the run, not to the table, so it is emptied before the next table's
  // fields are added.
  t.run.fields.clear();
  t.add_field({"k", 'C', 2, 0});
  t.finish_and_close();
  t.open_table("second");
  t.run.fields.clear();
  t.add_field({"m", 'M', 10, 0});
  t.finish_and_close();
  EXPECT_TABLE(read_bytes("plain.DBF"), dbf_header(3, 0, 65, 3) + dbf_descriptor("K", 'C', 2, 0) + "\r\x1a");
  EXPECT_EQ(read_bytes("plain.DBT"), "someone's");
  EXPECT_FALSE(fs::exists("plain.BTK"));
  EXPECT_TABLE(read_bytes("second.DBF"), dbf_header(0x83, 0, 65, 11) + dbf_descriptor("M", 'M', 10, 0) + "\r\x1a");
  EXPECT_EQ(read_bytes("second.DBT"), kEmptyMemo);
}

TEST(MemoFile, AMemoFileThatCannotBeMadeIsFatalWithTheTableMarked) {
  ScratchDir dir;
  fs::create_directory("notes.DBT");
  TestRun t;
  t.run.settings.no_backup = true;
  t.open_table("notes");
  try {
    t.add_field({"notes", 'M', 10, 0});
    // Reached only if add_field returns; otherwise a missing exception would skip the catch block
    // and its check of the code.
    ADD_FAILURE() << "no fatal error";
  } catch (const tabsnap::FatalError& error) {
    EXPECT_EQ(static_cast<int>(error.code), 8);
  }
  EXPECT_EQ(t.output(), "Tabsnap Error: Can't create DBT file\n\a");
  t.finish_and_close();  // what the fatal path does
  // The memo mark is already in the header when making the companion fails, but the field's
  // descriptor is not: 32 + 1 = 33 bytes of header, and records of 1 byte.
  EXPECT_TABLE(read_bytes("notes.DBF"), dbf_header(0x83, 0, 33, 1) + "\r\x1a");
}

// The memo file is refused only when it is the table's own file: x.T always, x.dbt and data.txt
// where the file system ignores case. Elsewhere data.txt gets its memo file data.txT.
TEST(MemoFile, OnlyATableThatIsItsOwnMemoFileIsKeptAndTheMemoFileRefused) {
  for (const std::string name : {"x.T", "x.dbt", "data.txt"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    TestRun t;
    t.open_table(name);
    std::string memo = name.substr(0, name.size() - 1) + "T";
    // Must be asked before add_field, which may make the companion: until then the table is the
    // only file here, so a hit means both names reach it.
    bool own_file = fs::exists(memo);  // the same file, where case does not count
    const tabsnap::FieldDef notes{"notes", 'M', 10, 0};
    if (own_file) {
      try {
        t.add_field(notes);
        ADD_FAILURE() << "no fatal error";
      } catch (const tabsnap::FatalError& error) {
        EXPECT_EQ(static_cast<int>(error.code), 8);
      }
      t.finish_and_close();
      EXPECT_TABLE(read_bytes(name), dbf_header(0x83, 0, 33, 1) + "\r\x1a");
    } else {
      t.add_field(notes);
      t.finish_and_close();
      EXPECT_EQ(t.output(), "");
      EXPECT_TABLE(read_bytes(name), dbf_header(0x83, 0, 65, 11) + dbf_descriptor("NOTES", 'M', 10, 0) + "\r\x1a");
      EXPECT_EQ(read_bytes(memo), kEmptyMemo);
    }
    // The table must not have been moved aside as the backup of its own memo file.
    EXPECT_FALSE(fs::exists(name.substr(0, name.find('.')) + ".BTK"));
  }
}
