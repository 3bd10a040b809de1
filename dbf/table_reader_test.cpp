#include "dbf/table_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dbf/table_writer.h"
#include "faulty_files.h"
#include "scratch_files.h"
#include "table_bytes.h"

using dbf::Buffering;
using dbf::OnFailure;
using dbf::ReadStatus;
using dbf::Status;
using dbf::TableStructure;
using dbf::TableWriter;
using testing_support::dbf_descriptor;
using testing_support::dbf_header;
using testing_support::FaultyFiles;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

const platform::Date kDate{1987, 12, 25};
const platform::Date kLater{2024, 3, 9};

// NAME C 4 and QTY N 5,2 with the given records (each with its deletion flag), as written.
std::string two_field_table(const std::string& records, unsigned count) {
  return dbf_header(3, count, 97, 10) + dbf_descriptor("NAME", 'C', 4, 0) + dbf_descriptor("QTY", 'N', 5, 2) + "\r" +
         records + "\x1a";
}

void add_record(TableWriter& table, const std::string& bytes) {
  ASSERT_EQ(bytes.size(), table.record_length());
  std::memcpy(table.record_room(), bytes.data(), bytes.size());
  ASSERT_EQ(table.commit_record(), Status::Ok);
}

}  // namespace

TEST(ReadStructure, ReadsTheHeaderAndTheFieldsOfATableAsWritten) {
  ScratchDir dir;
  std::string table = two_field_table(" abcd 1.00", 1);
  table[29] = 0x03;
  write_bytes("t.dbf", table);
  TableStructure read;
  ASSERT_EQ(dbf::read_structure("t.dbf", read), ReadStatus::Ok);
  EXPECT_EQ(read.header.record_count, 1u);
  EXPECT_EQ(read.header.header_length, 97);
  EXPECT_EQ(read.header.record_length, 10);
  EXPECT_EQ(read.header.code_page_mark, 0x03);
  EXPECT_EQ(read.header.year, 87);
  EXPECT_FALSE(read.dbase3);
  ASSERT_EQ(read.fields.size(), 2u);
  EXPECT_EQ(read.fields[0], (dbf::FieldDescriptor{"NAME", 'C', 4, 0}));
  EXPECT_EQ(read.fields[1], (dbf::FieldDescriptor{"QTY", 'N', 5, 2}));

  // The dBase III terminator, 0x0D 0x00, and a memo field with its version byte.
  write_bytes("m.dbf", dbf_header(0x83, 0, 66, 11) + dbf_descriptor("NOTES", 'M', 10, 0) + std::string("\r\0\x1a", 3));
  ASSERT_EQ(dbf::read_structure("m.dbf", read), ReadStatus::Ok);
  EXPECT_TRUE(read.dbase3);
  EXPECT_EQ(read.fields[0].type, 'M');
}

// Every file that is not a whole table as the writer leaves it is refused, the structure untouched.
TEST(ReadStructure, RefusesWhatIsNoWholeTable) {
  ScratchDir dir;
  const std::string good = two_field_table(" abcd 1.00", 1);
  auto with = [&](std::size_t at, char byte) {
    std::string bytes = good;
    bytes[at] = byte;
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    ReadStatus expected;
  } cases[] = {
      {"a version byte of another format", with(0, 0x30), ReadStatus::BadVersion},
      {"the memo version without a memo field", with(0, static_cast<char>(0x83)), ReadStatus::BadVersion},
      {"a header length one short", with(8, 96), ReadStatus::BadHeaderLength},
      {"a header length one long over a non-zero byte", with(8, 98), ReadStatus::BadHeaderLength},
      {"a record length that is not the fields' widths", with(10, 11), ReadStatus::BadRecordLength},
      {"a count beyond the records", with(4, 2), ReadStatus::BadSize},
      {"a count beyond the records, their end mark dropped", with(4, 2).substr(0, good.size() - 1),
       ReadStatus::BadSize},
      {"an unknown field type", with(32 + 11, 'X'), ReadStatus::BadField},
      {"a name with a blank", with(32 + 1, ' '), ReadStatus::BadField},
      {"a date field 9 wide", dbf_header(3, 0, 65, 10) + dbf_descriptor("D", 'D', 9, 0) + "\r\x1a",
       ReadStatus::BadField},
      {"no terminator", good.substr(0, 97 - 1), ReadStatus::BadHeaderLength},
      {"shorter than a header", "x,y\n", ReadStatus::BadSize},
      {"an empty file", "", ReadStatus::BadSize},
  };
  for (const Case& c : cases) {
    write_bytes("t.dbf", c.bytes);
    TableStructure read;
    read.header.record_count = 77;
    EXPECT_EQ(dbf::read_structure("t.dbf", read), c.expected) << c.what;
    EXPECT_EQ(read.header.record_count, 77u) << c.what;
    EXPECT_TABLE(read_bytes("t.dbf"), c.bytes) << c.what;
    EXPECT_FALSE(dbf::refusal_reason(c.expected).empty());
  }
  TableStructure read;
  EXPECT_EQ(dbf::read_structure("none.dbf", read), ReadStatus::Missing);
  std::filesystem::create_directory("folder.dbf");
  EXPECT_EQ(dbf::read_structure("folder.dbf", read), ReadStatus::NotRegular);
  write_bytes("t.dbf", good);
  FaultyFiles files;
  files.fail_read = 2;
  EXPECT_EQ(dbf::read_structure("t.dbf", read, files), ReadStatus::CantRead);
}

// What a run stopped before its close leaves after the records it counted (no end mark, part of
// a record, whole uncounted records) reads as an unfinished table of its counted records.
TEST(ReadStructure, ReadsATableThatAStoppedRunLeftAsUnfinished) {
  ScratchDir dir;
  const std::string good = two_field_table(" abcd 1.00", 1);
  const std::string records = good.substr(0, good.size() - 1);
  for (const std::string& bytes : {records, records + " ef", records + " efgh 2.00 ij", good + "x", records + " "}) {
    write_bytes("t.dbf", bytes);
    TableStructure read;
    ASSERT_EQ(dbf::read_structure("t.dbf", read), ReadStatus::Ok) << bytes.size();
    EXPECT_TRUE(read.unfinished) << bytes.size();
    EXPECT_EQ(read.header.record_count, 1u);
  }
  write_bytes("t.dbf", good);
  TableStructure read;
  ASSERT_EQ(dbf::read_structure("t.dbf", read), ReadStatus::Ok);
  EXPECT_FALSE(read.unfinished);
}

TEST(TableWriterAppend, AddsRecordsAfterTheTablesOwnAndRewritesTheCountAndTheDate) {
  ScratchDir dir;
  write_bytes("t.dbf", two_field_table(" abcd 1.00", 1));
  TableStructure existing;
  ASSERT_EQ(dbf::read_structure("t.dbf", existing), ReadStatus::Ok);
  TableWriter table;
  ASSERT_EQ(table.append_to("t.dbf", existing, kLater, Buffering::Large), Status::Ok);
  EXPECT_TRUE(table.appending());
  EXPECT_TABLE(read_bytes("t.dbf"), two_field_table(" abcd 1.00", 1));  // nothing written yet
  ASSERT_EQ(table.finish_header(true), Status::Ok);                  // the table's own terminator stays
  add_record(table, " efgh-2.50");
  add_record(table, " ijkl 3.25");
  EXPECT_EQ(table.records_before(), 1u);
  ASSERT_EQ(table.close(OnFailure::KeepWholeRecords), Status::Ok);
  std::string expected = two_field_table(" abcd 1.00 efgh-2.50 ijkl 3.25", 3);
  expected[1] = 124, expected[2] = 3, expected[3] = 9;
  EXPECT_TABLE(read_bytes("t.dbf"), expected);
}

// Fields given are compared with the table's: the first that differs, or too few or too many,
// is FieldDiffers, and a table refused so is closed untouched.
TEST(TableWriterAppend, FieldsGivenMustBeTheTablesOwn) {
  ScratchDir dir;
  const std::string original = two_field_table(" abcd 1.00", 1);
  write_bytes("t.dbf", original);
  TableStructure existing;
  ASSERT_EQ(dbf::read_structure("t.dbf", existing), ReadStatus::Ok);
  struct Case {
    const char* what;
    std::vector<dbf::FieldDescriptor> given;
    Status last;  // of the last add_field, or of finish_header once all were taken
    std::size_t equal;
  } cases[] = {
      {"the same", {{"NAME", 'C', 4, 0}, {"QTY", 'N', 5, 2}}, Status::Ok, 2},
      {"another width", {{"NAME", 'C', 4, 0}, {"QTY", 'N', 6, 2}}, Status::FieldDiffers, 1},
      {"other decimals", {{"NAME", 'C', 4, 0}, {"QTY", 'N', 5, 1}}, Status::FieldDiffers, 1},
      {"another type", {{"NAME", 'N', 4, 0}}, Status::FieldDiffers, 0},
      {"another name", {{"NOM", 'C', 4, 0}}, Status::FieldDiffers, 0},
      {"too few", {{"NAME", 'C', 4, 0}}, Status::FieldDiffers, 1},
      {"too many", {{"NAME", 'C', 4, 0}, {"QTY", 'N', 5, 2}, {"MORE", 'C', 1, 0}}, Status::FieldDiffers, 2},
  };
  for (const Case& c : cases) {
    TableWriter table;
    ASSERT_EQ(table.append_to("t.dbf", existing, kLater, Buffering::Default), Status::Ok);
    Status status = Status::Ok;
    for (const dbf::FieldDescriptor& field : c.given) {
      status = table.add_field(field.name, field.type, field.width, field.decimals);
      if (status != Status::Ok) break;
    }
    if (status == Status::Ok) status = table.finish_header(false);
    EXPECT_EQ(status, c.last) << c.what;
    EXPECT_EQ(table.fields_given(), c.equal) << c.what;
    EXPECT_EQ(table.close(OnFailure::KeepWholeRecords), Status::Ok);
    if (c.last != Status::Ok) {
      EXPECT_TABLE(read_bytes("t.dbf"), original) << c.what;
    }
    write_bytes("t.dbf", original);
  }
}

// A disk that fills up while records are added: the table keeps its own records and the new ones
// that reached it whole, never fewer than it had, and is never removed.
// Also when the table was left unfinished: the bytes after its records that a stopped run left
// are never counted as this run's.
TEST(TableWriterAppend, AFailedWriteNeverLeavesFewerRecordsThanTheTableHad) {
  for (int fail_write = 1; fail_write <= 8; ++fail_write) {
    ScratchDir dir;
    std::string records;
    for (int i = 0; i < 3; ++i) records += " abcd 1.00";
    std::string file = two_field_table(records, 3);
    if (fail_write > 4) {  // unfinished: more records of a stopped run than half a buffer, and part of one
      std::string left;
      for (int i = 0; i < 300; ++i) left += " zzzz 9.99";
      file.replace(file.size() - 1, 1, left + " zz");
    }
    write_bytes("t.dbf", file);
    TableStructure existing;
    ASSERT_EQ(dbf::read_structure("t.dbf", existing), ReadStatus::Ok);
    FaultyFiles files;
    files.fail_write = (fail_write - 1) % 4 + 1;
    TableWriter table;
    ASSERT_EQ(table.append_to("t.dbf", existing, kLater, Buffering::Default, files), Status::Ok);
    ASSERT_EQ(table.finish_header(false), Status::Ok);
    // Records of 10 bytes through a 4 KB buffer: 2000 of them are several writes.
    bool failed = false;
    for (int i = 0; i < 2000 && !failed; ++i) {
      std::memcpy(table.record_room(), " efgh-2.50", 10);
      failed = table.commit_record() != Status::Ok;
    }
    if (!failed)
      failed = table.close(OnFailure::KeepWholeRecords) != Status::Ok;
    else
      table.close(OnFailure::KeepWholeRecords);
    ASSERT_TRUE(failed) << fail_write;
    std::string bytes = read_bytes("t.dbf");
    ASSERT_TRUE(std::filesystem::exists("t.dbf")) << fail_write;
    TableStructure after;
    ASSERT_EQ(dbf::read_structure("t.dbf", after), ReadStatus::Ok) << fail_write;
    EXPECT_FALSE(after.unfinished) << fail_write;
    EXPECT_GE(after.header.record_count, 3u) << fail_write;
    EXPECT_EQ(bytes.substr(97, 30), records) << fail_write;
    for (std::uint32_t i = 3; i < after.header.record_count; ++i)
      EXPECT_EQ(bytes.substr(97 + 10 * i, 10), " efgh-2.50") << fail_write << " record " << i;
  }
}
