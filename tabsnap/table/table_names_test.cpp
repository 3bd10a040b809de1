#include "tabsnap/table/table_names.h"

#include <gtest/gtest.h>

#include <string>

TEST(TableFileName, GetsDBFUnlessItsFileNameHoldsADot) {
  struct Case {
    std::string given, file;
  } cases[] = {{"doc", "doc.DBF"},          {"out.txt", "out.txt"},         {"abc.", "abc."},
               {"sub.d/t", "sub.d/t.DBF"},  {"./dotted", "./dotted.DBF"},   {"../up", "../up.DBF"},
               {"a.b/c.txt", "a.b/c.txt"}};
  for (const auto& c : cases) EXPECT_EQ(tabsnap::table_file_name(c.given), c.file) << c.given;
}

TEST(BackupName, TakesThePartBeforeTheFirstDotOfTheLastComponent) {
  using tabsnap::BackupKind;
  // Both separators are covered, and in ..\x.dbf the folder's own dots are passed over. The memo
  // name abcT has no dot, so it is kept whole before .BTK.
  struct Case {
    std::string name;
    BackupKind kind;
    std::string backup;
  } cases[] = {
      {"doc.DBF", BackupKind::Table, "doc.BAK"},
      {"doc", BackupKind::Table, "doc.BAK"},
      {"a.b.c", BackupKind::Table, "a.BAK"},
      {"abc.", BackupKind::Table, "abc.BAK"},
      {"sub/x.dbf", BackupKind::Table, "sub/x.BAK"},
      {"a.b/x", BackupKind::Table, "a.b/x.BAK"},
      {"a.b/x.y.z", BackupKind::Table, "a.b/x.BAK"},
      {"c:\\data.d\\dir.DBF", BackupKind::Table, "c:\\data.d\\dir.BAK"},
      {"..\\x.dbf", BackupKind::Table, "..\\x.BAK"},
      {"notes.DBT", BackupKind::Memo, "notes.BTK"},
      {"abcT", BackupKind::Memo, "abcT.BTK"},
      {"sub.d/notes.dbT", BackupKind::Memo, "sub.d/notes.BTK"},
      {"notes.CPG", BackupKind::CodePage, "notes.BGK"},
      {"a.b/x.y.CPG", BackupKind::CodePage, "a.b/x.BGK"},
  };
  for (const auto& c : cases) EXPECT_EQ(tabsnap::backup_name(c.name, c.kind), c.backup) << c.name;
}

TEST(MemoFileName, ReplacesTheTablesLastCharacter) {
  // The other characters keep their case, hence n.dbT; abc. loses its dot, and T is its own memo
  // name.
  struct Case {
    std::string table, memo;
  } cases[] = {
      {"X.DBF", "X.DBT"}, {"data.txt", "data.txT"}, {"abc.", "abcT"}, {"sub/n.dbf", "sub/n.dbT"}, {"T", "T"},
  };
  for (const auto& c : cases) EXPECT_EQ(tabsnap::memo_file_name(c.table), c.memo) << c.table;
}

