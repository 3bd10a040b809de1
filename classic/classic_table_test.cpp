/*
 * Drives a ClassicTable directly and compares the file it leaves, byte for byte, with bytes
 * spelled out or built by the helpers. Console text is compared as well, since warnings and fatal
 * errors show up there. The fixture shares a scratch folder, a console and a date; tests that need
 * a separate console or failing writes build their own table. Files are read back only after a
 * finish, a flush or a close, because records may wait in the writer's buffer until then.
 */
#include "classic/classic_table.h"

#include <gtest/gtest.h>

#include "classic/test_helpers.h"
#include "faulty_files.h"

using classic::ClassicTable;
using classic::Console;
using classic::FatalError;
using namespace classic_test;

namespace {

struct ClassicTableTest : ::testing::Test {
  // Declared before the table, so the folder is made first and goes away only after the table has
  // been destroyed.
  ScratchDir dir;
  Console console;
  platform::Date date = kFixedDate;
  // The lambda reads date at each call, so a test can change it between two tables, as the year
  // test does.
  ClassicTable table{console, [this] { return date; }};

  void add(const std::string& line) { table.write_record(line); }
};

}  // namespace

TEST_F(ClassicTableTest, AnEmptyTableIsSixtySixBytes) {
  table.create_table("dir.dbf", "dir", 45);
  table.finish_table();
  // The header length 0x41 is 65: 32 bytes of header, 32 of descriptor and the 0x0D. The record
  // length 0x2E is 46, the width 45 plus the leading blank. The end byte makes the file 66 bytes.
  const unsigned char expected[66] = {
      0x03, 87, 12, 25, 0, 0, 0, 0, 0x41, 0x00, 0x2E, 0x00,     // version, date, count, lengths
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // twenty zero bytes
      0x44, 0x49, 0x52, 0, 0, 0, 0, 0, 0, 0, 0,                  // DIR, eight zero bytes
      0x43, 0, 0, 0, 0, 0x2D, 0x00,                              // C, four zeros, width, decimals
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                  // fourteen zero bytes
      0x0D, 0x1A};
  EXPECT_TABLE(read_bytes("dir.dbf"), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
  EXPECT_EQ(console.text(), "");
  EXPECT_FALSE(table.is_open());
}

TEST_F(ClassicTableTest, RecordsArePaddedToTheWidthAndKeepEveryByte) {
  table.create_table("t.dbf", "t", 5);
  for (const char* line : {"abc", "abcde", "", "a\tb"}) add(line);
  table.finish_table();
  // Each record is 6 bytes. The tab counts as one character and is not expanded, so "a\tb" gets
  // two blanks of padding.
  std::string expected = table_header("T", 5, 4) + " abc  " + " abcde" + "      " + " a\tb  " + "\x1a";
  EXPECT_TABLE(read_bytes("t.dbf"), expected);
}

TEST_F(ClassicTableTest, ALineLongerThanTheWidthIsFatalAndWritesNothingOfIt) {
  table.create_table("t.dbf", "t", 5);
  add("12345");
  EXPECT_THROW(table.write_record("123456"), FatalError);
  EXPECT_EQ(console.text(), "** TABSNAP ERROR: Input line exceeds field width **\n** FATAL ERROR **\n");
  table.close_where_it_stands();
  // The good record reaches the file at the close, but the count is still the 0 written with the
  // header, and no end byte follows.
  EXPECT_TABLE(read_bytes("t.dbf"), table_header("T", 5, 0) + " 12345");
}

TEST_F(ClassicTableTest, FieldNamesAreCheckedWholeThenCutAndUpperCased) {
  const std::string truncated = "** TABSNAP ERROR: field name truncated **\n";
  const std::string illegal = "** TABSNAP ERROR: illegal field name: using LINE **\n";
  struct Case {
    std::string given, written, warnings;
  } cases[] = {
      {"file", "FILE", ""},
      {"a_1", "A_1", ""},
      {"Zz9_", "ZZ9_", ""},
      {"1abc", "LINE", illegal},
      {"_abc", "LINE", illegal},
      {"", "LINE", illegal},
      {"data.txt", "LINE", illegal},
      {"na\xe9me", "LINE", illegal},
      {"abcdefghijk", "ABCDEFGHIJ", truncated},
      {"abcdefghij", "ABCDEFGHIJ", ""},
      {"abcdefghijk-", "LINE", truncated + illegal},  // the test covers characters past the 10th
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    Console out;
    ClassicTable t(out, [] { return kFixedDate; });
    t.create_table("t.dbf", c.given, 10);
    t.finish_table();
    EXPECT_EQ(out.text(), c.warnings);
    std::string bytes = read_bytes("t.dbf");
    ASSERT_EQ(bytes.size(), 66u);
    // The descriptor starts at offset 32, after the header, and its name takes 11 bytes: ten
    // characters at most, then at least one NUL.
    EXPECT_EQ(bytes.substr(32, 11), c.written + std::string(11 - c.written.size(), '\0'));
  }
}

TEST_F(ClassicTableTest, TheYearByteIsTheYearLess1900) {
  for (auto [year, byte] : {std::pair{1987, 87}, {1999, 99}, {2000, 100}, {2026, 126}}) {
    SCOPED_TRACE(year);
    // The date is copied without a calendar check: 1987 had no 29 February, and the header holds 2
    // and 29 all the same. The same table object is created and finished again for each year.
    date = {year, 2, 29};
    table.create_table("t.dbf", "t", 3);
    table.finish_table();
    std::string bytes = read_bytes("t.dbf");
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), byte);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[3], 29);
  }
}

TEST_F(ClassicTableTest, TheCountCarriesIntoItsHighHalf) {
  table.create_table("t.dbf", "t", 3);
  // 65536 is 0x00010000, stored low byte first as 00 00 01 00; a count kept in 16 bits would read
  // 0. The records come to 262144 bytes, far more than one 64 KB block.
  for (int i = 0; i < 65536; ++i) add("abc");
  table.finish_table();
  std::string bytes = read_bytes("t.dbf");
  ASSERT_EQ(bytes.size(), 66u + 65536u * 4u);
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x00\x00\x01\x00", 4));
  EXPECT_EQ(bytes.back(), '\x1a');
}

TEST_F(ClassicTableTest, ReopeningLeavesACompleteFileAndWritingGoesOnOverItsEndByte) {
  table.create_table("t.dbf", "t", 4);
  add("one");
  table.flush_table();
  EXPECT_TRUE(table.is_open());
  EXPECT_TABLE(read_bytes("t.dbf"), finished_table("T", 4, {"one"}));
  // An empty table's 66 bytes plus one record of 5 give 71.
  EXPECT_EQ(read_bytes("t.dbf").size(), 67u + 4u);
  add("two");
  add("six");
  table.flush_table();
  // Had the first flush's end byte not been overwritten, a 0x1A would stand between "one" and
  // "two" here.
  EXPECT_TABLE(read_bytes("t.dbf"), finished_table("T", 4, {"one", "two", "six"}));
  add("ten");
  table.finish_table();
  EXPECT_TABLE(read_bytes("t.dbf"), finished_table("T", 4, {"one", "two", "six", "ten"}));
}

// The header goes out in writes 1 and 2, the first reopen's record and count in 3 and 4; the
// second reopen's write (5) puts half of its 9 bytes, the record "def", in the file and fails.
// The table stays open for the fatal path, which closes it where it stands: the count is the
// first reopen's.
TEST_F(ClassicTableTest, FilesThatCannotBeMadeOrWrittenAtAFlushAreFatal) {
  EXPECT_THROW(table.create_table("missing/t.dbf", "t", 3), FatalError);
  EXPECT_EQ(console.text(), "** TABSNAP ERROR: Can't create file **\n** FATAL ERROR **\n");
  EXPECT_FALSE(table.is_open());

  Console out;
  // Declared before the table that keeps a reference to it, so that it outlives the table.
  testing_support::FaultyFiles files;
  files.fail_write = 5;
  ClassicTable safe(out, [] { return kFixedDate; }, files);
  safe.create_table("t.dbf", "t", 3);
  safe.write_record("abc");
  safe.flush_table();
  EXPECT_TABLE(read_bytes("t.dbf"), finished_table("T", 3, {"abc"}));
  // Two records of 4 bytes and the end byte make up the 9 bytes of the failing write; half of
  // that, rounded down, is 4, exactly the record "def".
  safe.write_record("def");
  safe.write_record("ghi");
  EXPECT_THROW(safe.flush_table(), FatalError);
  EXPECT_EQ(out.text(), "** TABSNAP ERROR: Can't write file **\n** FATAL ERROR **\n");
  EXPECT_TRUE(safe.is_open());
  safe.close_where_it_stands();
  // "def" has replaced the end byte of the first flush, "ghi" is lost, and the count still says 1.
  EXPECT_TABLE(read_bytes("t.dbf"), table_header("T", 3, 1) + " abc" + " def");
}
