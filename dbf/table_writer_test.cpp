#include "dbf/table_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "faulty_files.h"
#include "scratch_files.h"
#include "table_bytes.h"

using dbf::Buffering;
using dbf::OnFailure;
using dbf::Status;
using dbf::TableWriter;
using testing_support::dbf_header;
using testing_support::FaultyFiles;
using testing_support::read_bytes;
using testing_support::ScratchDir;

namespace fs = std::filesystem;

namespace {

const platform::Date kDate{1987, 12, 25};

void add_record(TableWriter& table, const std::string& bytes) {
  ASSERT_EQ(bytes.size(), table.record_length());
  std::memcpy(table.record_room(), bytes.data(), bytes.size());
  ASSERT_EQ(table.commit_record(), Status::Ok);
}

// A table of one 9-character field, its header finished: records of 10 bytes.
void start_table(TableWriter& table, const std::string& path, Buffering buffering,
                 platform::FileSystem& files = platform::system_files()) {
  ASSERT_EQ(table.create(path, kDate, buffering, files), Status::Ok);
  ASSERT_EQ(table.add_field("L", 'C', 9, 0), Status::Ok);
  ASSERT_EQ(table.finish_header(false), Status::Ok);
}

// The record " r0000000n" of such a table.
std::string record_number(int n) {
  char text[16];
  std::snprintf(text, sizeof text, " r%08d", n);
  return text;
}

}  // namespace

TEST(TableWriter, WritesTheHeaderTheDescriptorsTheRecordsAndTheEnd) {
  ScratchDir dir;
  TableWriter table;
  ASSERT_EQ(table.create("t.dbf", kDate, Buffering::Large), Status::Ok);
  ASSERT_EQ(table.add_field("NAME", 'C', 4, 0), Status::Ok);
  ASSERT_EQ(table.add_field("A_LONG_NAME_CUT", 'N', 5, 2), Status::Ok);
  ASSERT_EQ(table.finish_header(true), Status::Ok);
  ASSERT_EQ(table.finish_header(true), Status::Ok);  // once per table
  add_record(table, " abcd 1.00");
  add_record(table, " efgh-2.50");
  ASSERT_EQ(table.close(OnFailure::KeepWholeRecords), Status::Ok);
  EXPECT_FALSE(table.is_open());
  std::string bytes = dbf_header(3, 2, 98, 10);
  bytes += std::string("NAME\0\0\0\0\0\0\0C\0\0\0\0\x04\0", 18) + std::string(14, '\0');
  bytes += std::string("A_LONG_NAM\0N\0\0\0\0\x05\x02", 18) + std::string(14, '\0');
  bytes += std::string("\r\0", 2) + " abcd 1.00" + " efgh-2.50" + "\x1a";
  EXPECT_TABLE(read_bytes("t.dbf"), bytes);
}

TEST(TableWriter, AMemoMarkReachesTheVersionByteAfterTheDescriptors) {
  ScratchDir dir;
  TableWriter table;
  ASSERT_EQ(table.create("m.dbf", kDate, Buffering::Default), Status::Ok);
  ASSERT_EQ(table.add_field("NOTES", 'M', 10, 0), Status::Ok);
  ASSERT_EQ(table.mark_memo(), Status::Ok);
  EXPECT_TRUE(table.has_memo());
  ASSERT_EQ(table.finish_header(false), Status::Ok);
  ASSERT_EQ(table.close(OnFailure::KeepWholeRecords), Status::Ok);
  std::string bytes = dbf_header(0x83, 0, 65, 11) + std::string("NOTES\0\0\0\0\0\0M\0\0\0\0\x0a\0", 18) +
                      std::string(14, '\0') + "\r\x1a";
  EXPECT_TABLE(read_bytes("m.dbf"), bytes);
}

// The file stays open through a checkpoint, which writes the records with the end marker and
// then the count: two writes.
TEST(TableWriter, ACheckpointLeavesACompleteFileAndTheNextRecordGoesOverItsEnd) {
  ScratchDir dir;
  FaultyFiles files;  // failing nothing: it counts the opens for update and the writes
  TableWriter table;
  start_table(table, "s.dbf", Buffering::Default, files);
  std::string start =
      dbf_header(3, 1, 65, 10) + std::string("L\0\0\0\0\0\0\0\0\0\0C\0\0\0\0\x09\0", 18) + std::string(14, '\0') + "\r";
  add_record(table, record_number(1));
  int writes = files.writes;
  ASSERT_EQ(table.checkpoint(OnFailure::KeepWholeRecords), Status::Ok);
  EXPECT_TRUE(table.is_open());
  EXPECT_EQ(files.writes - writes, 2);
  EXPECT_EQ(files.opens, 0);
  EXPECT_TABLE(read_bytes("s.dbf"), start + record_number(1) + "\x1a");
  add_record(table, record_number(2));
  ASSERT_EQ(table.close(OnFailure::KeepWholeRecords), Status::Ok);
  start[4] = 2;
  EXPECT_TABLE(read_bytes("s.dbf"), start + record_number(1) + record_number(2) + "\x1a");
}

TEST(TableWriter, TheCodePageMarkIsByte29AndOutlivesCheckpointsAndTheClose) {
  ScratchDir dir;
  TableWriter table;
  ASSERT_EQ(table.create("c.dbf", kDate, Buffering::Default, platform::system_files(), 0xC9), Status::Ok);
  ASSERT_EQ(table.add_field("L", 'C', 9, 0), Status::Ok);
  ASSERT_EQ(table.finish_header(false), Status::Ok);
  add_record(table, record_number(1));
  ASSERT_EQ(table.checkpoint(OnFailure::KeepWholeRecords), Status::Ok);
  add_record(table, record_number(2));
  ASSERT_EQ(table.close(OnFailure::KeepWholeRecords), Status::Ok);
  std::string bytes = dbf_header(3, 2, 65, 10);
  bytes[29] = '\xC9';
  bytes += testing_support::dbf_descriptor("L", 'C', 9, 0) + "\r" + record_number(1) + record_number(2) + "\x1a";
  EXPECT_TABLE(read_bytes("c.dbf"), bytes);
}

TEST(TableWriter, AFileThatCannotBeCreatedLeavesNoTableOpen) {
  ScratchDir dir;
  TableWriter table;
  EXPECT_EQ(table.create("missing/t.dbf", kDate, Buffering::Large), Status::CantCreate);
  EXPECT_FALSE(table.is_open());
  EXPECT_EQ(table.close(OnFailure::KeepWholeRecords), Status::Ok);  // nothing open: nothing to do
}

// Record 1, a checkpoint (writes 3 and 4), records 2 and 3, a checkpoint whose write fails as on
// a full disk: the records' write (5) puts 10 of its 21 bytes, record 2, in the file, which then
// has no room for the end marker after it; the count's write (6) puts half the count. As at the
// close, the file keeps the whole records that leave room for the end marker, with their count,
// or stays open as it stands, its count the last checkpoint's.
TEST(TableWriter, ACheckpointWhoseWriteFailsKeepsTheWholeRecordsOrTheFileAsItStands) {
  struct Case {
    int fail_write;
    OnFailure on_failure;
    bool still_open;
    char count_in_header;
    std::string records;
  } cases[] = {
      {5, OnFailure::KeepWholeRecords, false, 1, record_number(1) + "\x1a"},
      {5, OnFailure::LeaveAsItStands, true, 1, record_number(1) + record_number(2)},
      {6, OnFailure::KeepWholeRecords, false, 3, record_number(1) + record_number(2) + record_number(3) + "\x1a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("write " + std::to_string(c.fail_write) + " failing, " +
                 (c.on_failure == OnFailure::KeepWholeRecords ? "whole records kept" : "left as it stands"));
    ScratchDir dir;
    FaultyFiles files;
    files.fail_write = c.fail_write;
    TableWriter table;
    start_table(table, "t.dbf", Buffering::Default, files);
    add_record(table, record_number(1));
    ASSERT_EQ(table.checkpoint(c.on_failure), Status::Ok);
    add_record(table, record_number(2));
    add_record(table, record_number(3));
    EXPECT_EQ(table.checkpoint(c.on_failure), Status::WriteFailed);
    EXPECT_EQ(table.is_open(), c.still_open);
    table.close_as_it_stands();
    std::string bytes = read_bytes("t.dbf");
    ASSERT_GE(bytes.size(), 65u);
    EXPECT_EQ(bytes.substr(4, 4), std::string(1, c.count_in_header) + std::string(3, '\0'));
    EXPECT_EQ(bytes.substr(65), c.records);
  }
}

namespace {
// 500 records of 10 bytes taken into a table whose fourth write is to fail, its close still to come.
void start_table_whose_close_fails(TableWriter& table, FaultyFiles& files) {
  files.fail_write = 4;
  start_table(table, "t.dbf", Buffering::Default, files);
  for (int n = 1; n <= 500; ++n) add_record(table, record_number(n));
}
}  // namespace

// 500 records of 10 bytes through the 4 KB buffer: the header goes out in two writes, the
// records up to where the file reaches 4 KB in the third (403 and a byte of the 404th), and the
// fourth, at the close, puts only half of the other 970 bytes in the file: 451 whole records
// and 6 bytes of the 452nd.
TEST(TableWriter, AWriteThatFailsMidRecordLeavesTheWholeRecordsOrTheFileAsItStands) {
  struct Case {
    OnFailure on_failure;
    std::uint32_t count_in_header;
    std::size_t size;
  } cases[] = {
      {OnFailure::KeepWholeRecords, 451, 65 + 4510 + 1},
      {OnFailure::LeaveAsItStands, 0, 65 + 4516},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.on_failure));
    ScratchDir dir;
    FaultyFiles files;
    TableWriter table;
    start_table_whose_close_fails(table, files);
    EXPECT_EQ(table.close(c.on_failure), Status::WriteFailed);
    table.close_as_it_stands();
    std::string bytes = read_bytes("t.dbf");
    ASSERT_EQ(bytes.size(), c.size);
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 4, 4);  // little-endian on every system the tests run on
    EXPECT_EQ(count, c.count_in_header);
    EXPECT_EQ(bytes.substr(65 + 450 * 10, 10), record_number(451));
    if (c.on_failure == OnFailure::KeepWholeRecords) {
      EXPECT_EQ(bytes.back(), '\x1a');
    }
  }
}

// The cut back to whole records after the failure above, when the file system fails it too:
// a file that cannot be cut to its whole records is removed, one that cannot be removed either
// stays as the failure left it, and one whose size cannot be learnt is not touched.
TEST(TableWriter, ACutBackThatFailsRemovesTheFileOrLeavesItAsTheFailureLeftIt) {
  struct Case {
    const char* what;
    int fail_resize, fail_remove, fail_look;
    std::optional<std::size_t> size;  // none: removed
  } cases[] = {
      {"the cut fails", 1, 0, 0, std::nullopt},
      {"the cut and the removal fail", 1, 1, 0, 65 + 4516},
      {"the size is unknown", 0, 0, 1, 65 + 4516},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    FaultyFiles files;
    TableWriter table;
    start_table_whose_close_fails(table, files);
    files.fail_resize = c.fail_resize;
    files.fail_remove = c.fail_remove;
    files.fail_look = c.fail_look;
    EXPECT_EQ(table.close(OnFailure::KeepWholeRecords), Status::WriteFailed);
    EXPECT_EQ(fs::exists("t.dbf"), c.size.has_value());
    if (c.size) {
      EXPECT_EQ(fs::file_size("t.dbf"), *c.size);
    }
  }
}

TEST(TableWriter, AHeaderThatNeverReachedTheDiskLeavesNoTable) {
  ScratchDir dir;
  FaultyFiles files;
  files.fail_write = 1;
  TableWriter table;
  ASSERT_EQ(table.create("t.dbf", kDate, Buffering::Large, files), Status::Ok);
  ASSERT_EQ(table.add_field("L", 'C', 9, 0), Status::Ok);
  EXPECT_EQ(table.finish_header(false), Status::WriteFailed);
  EXPECT_EQ(table.close(OnFailure::KeepWholeRecords), Status::WriteFailed);
  EXPECT_FALSE(fs::exists("t.dbf"));
}

TEST(EmptyMemo, IsOneBlockNamingBlockOneAndIsRemovedWhenItsWriteFails) {
  ScratchDir dir;
  ASSERT_EQ(dbf::write_empty_memo("m.dbt"), Status::Ok);
  EXPECT_EQ(read_bytes("m.dbt"), std::string("\x01\0\0\0", 4) + std::string(508, '\0'));
  EXPECT_EQ(dbf::write_empty_memo("missing/m.dbt"), Status::CantCreate);

  FaultyFiles files;
  files.fail_write = 1;
  EXPECT_EQ(dbf::write_empty_memo("m.dbt", files), Status::WriteFailed);
  EXPECT_FALSE(fs::exists("m.dbt"));
}

// Records taken several at a time reach the file in the same writes as records taken one at a
// time, for records short, wide and wider than the buffer, also when whole buffers of them go
// to the file uncopied, and a failed write is met at the same record and leaves the same file.
TEST(TableWriter, RecordsTakenTogetherMakeTheSameWritesAsOneByOne) {
  struct Case {
    int fields, width;
  } cases[] = {{1, 9}, {3, 200}, {20, 253}};
  for (const auto& c : cases) {
    for (int fail_write : {0, 3, 6, 12}) {
      SCOPED_TRACE(std::to_string(c.fields * c.width) + " bytes a record, write " + std::to_string(fail_write) + " failing");
      ScratchDir dir;
      struct Outcome {
        std::string bytes;
        int writes = 0;
        std::size_t records = 0;
      } outcomes[2];
      for (int together = 0; together < 2; ++together) {
        FaultyFiles files;
        files.fail_write = fail_write;
        TableWriter table;
        ASSERT_EQ(table.create("t.dbf", kDate, Buffering::Default, files), Status::Ok);
        for (int f = 0; f < c.fields; ++f)
          ASSERT_EQ(table.add_field(std::string("F").append(std::to_string(f)), 'C', static_cast<std::uint8_t>(c.width), 0), Status::Ok);
        ASSERT_EQ(table.finish_header(false), Status::Ok);
        constexpr std::size_t kRecords = 2000;
        std::string records;
        for (std::size_t n = 0; n < kRecords; ++n) records += std::string(table.record_length(), static_cast<char>('a' + n % 26));
        Outcome& outcome = outcomes[together];
        Status status = Status::Ok;
        // Batches smaller and larger than the buffer holds, which larger ones skip.
        const std::size_t batches[] = {37, 900, 1, 500};
        for (std::size_t n = 0, batch = 0; n < kRecords && status == Status::Ok; ++batch) {
          std::size_t added = 1;
          if (together) {
            std::size_t size = std::min(batches[batch % 4], kRecords - n);
            status = table.add_records(records.data() + n * table.record_length(), size, added);
          } else {
            std::memcpy(table.record_room(), records.data() + n * table.record_length(), table.record_length());
            status = table.commit_record();
          }
          n += added;
          outcome.records = n;
        }
        table.close(OnFailure::KeepWholeRecords);
        outcome.bytes = read_bytes("t.dbf");
        outcome.writes = files.writes;
      }
      EXPECT_EQ(outcomes[1].records, outcomes[0].records);
      EXPECT_EQ(outcomes[1].writes, outcomes[0].writes);
      EXPECT_TRUE(outcomes[1].bytes == outcomes[0].bytes);
    }
  }
}

TEST(CodePageFile, IsNamedAfterTheTableAndHoldsTheTextAlone) {
  struct Case {
    const char* table;
    const char* companion;
  } cases[] = {
      {"DIR.DBF", "DIR.CPG"},
      {"dir.dbf", "dir.CPG"},
      {"out.txt", "out.CPG"},
      {"a.b.DBF", "a.b.CPG"},
      {"abc.", "abc.CPG"},
      {"data.d/t.DBF", "data.d/t.CPG"},
      {"data.d/t", "data.d/t.CPG"},
  };
  for (const auto& c : cases) EXPECT_EQ(dbf::code_page_file_name(c.table), c.companion) << c.table;

  ScratchDir dir;
  ASSERT_EQ(dbf::write_code_page_file("t.CPG", "1252"), Status::Ok);
  EXPECT_EQ(read_bytes("t.CPG"), "1252");
  EXPECT_EQ(dbf::write_code_page_file("missing/t.CPG", "1252"), Status::CantCreate);
  FaultyFiles files;
  files.fail_write = 1;
  EXPECT_EQ(dbf::write_code_page_file("t.CPG", "UTF-8", files), Status::WriteFailed);
  EXPECT_FALSE(fs::exists("t.CPG"));
}

// The memo text reaches its file before the table's count names the records that point into it:
// a checkpoint whose memo header cannot be written leaves the table's count as it was.
TEST(TableWriter, ACheckpointBringsTheMemoFileUpToDateBeforeTheCount) {
  ScratchDir dir;
  FaultyFiles files;
  files.only = ".DBT";
  files.fail_write = 4;  // the header block, its next free block at the first checkpoint, the text, then that again
  TableWriter table;
  ASSERT_EQ(table.create("m.DBF", kDate, Buffering::Default, files), Status::Ok);
  ASSERT_EQ(table.add_field("NOTE", 'M', 10, 0), Status::Ok);
  ASSERT_EQ(table.mark_memo(), Status::Ok);
  ASSERT_EQ(table.memo().create("m.DBT", files), Status::Ok);
  ASSERT_EQ(table.finish_header(false), Status::Ok);
  ASSERT_EQ(table.checkpoint(OnFailure::KeepWholeRecords), Status::Ok);
  EXPECT_EQ(table.memo().add("text"), 1u);
  add_record(table, "          1");
  EXPECT_EQ(table.checkpoint(OnFailure::LeaveAsItStands), Status::WriteFailed);
  EXPECT_EQ(read_bytes("m.DBF").substr(4, 4), std::string(4, '\0'));
  table.close_as_it_stands();
}

// A memo file that fills up: every record that the table keeps points to text that reached the
// memo file whole; the records whose text did not are never written.
TEST(TableWriter, ARecordOnDiskNeverPointsToMemoTextThatIsNot) {
  std::uint32_t kept = 0;
  for (int fail_write = 2; fail_write <= 6; ++fail_write) {
    SCOPED_TRACE(fail_write);
    ScratchDir dir;
    FaultyFiles files;
    files.only = ".DBT";
    files.fail_write = fail_write;
    TableWriter table;
    ASSERT_EQ(table.create("m.DBF", kDate, Buffering::Default, files), Status::Ok);
    ASSERT_EQ(table.add_field("NOTE", 'M', 10, 0), Status::Ok);
    ASSERT_EQ(table.add_field("PAD", 'C', 250, 0), Status::Ok);  // a 4 KB buffer holds 15 records
    ASSERT_EQ(table.mark_memo(), Status::Ok);
    ASSERT_EQ(table.memo().create("m.DBT", files), Status::Ok);
    ASSERT_EQ(table.finish_header(false), Status::Ok);
    bool failed = false;
    for (int i = 1; i <= 400 && !failed; ++i) {
      std::uint32_t block = table.memo().add("text " + std::to_string(i));
      char* room = table.record_room();
      std::snprintf(room, 12, " %10u", static_cast<unsigned>(block));
      std::memset(room + 11, ' ', 250);
      failed = table.memo().failed() || table.commit_record() != Status::Ok;
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(table.close(OnFailure::KeepWholeRecords), Status::WriteFailed);
    std::string bytes = read_bytes("m.DBF");
    std::string memo = read_bytes("m.DBT");
    ASSERT_GE(bytes.size(), 98u);  // a header of 97 bytes, records of 261
    std::uint32_t count = static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8;
    kept = std::max(kept, count);
    ASSERT_EQ(bytes.size(), 97 + count * 261 + 1);
    for (std::uint32_t n = 0; n < count; ++n) {
      unsigned block = static_cast<unsigned>(std::stoul(bytes.substr(97 + n * 261 + 1, 10)));
      std::string text = "text " + std::to_string(n + 1) + "\x1a\x1a";
      ASSERT_GE(memo.size(), block * 512 + text.size()) << "record " << n + 1;
      EXPECT_EQ(memo.substr(block * 512, text.size()), text) << "record " << n + 1;
    }
  }
  EXPECT_GT(kept, 0u);  // some runs keep records, whose text is checked above
}

// With sync the table waits for the disk at every checkpoint and at its close, its folder at the
// first checkpoint and at the close; the bytes are the same. A sync that fails is a failed write,
// and the close that meets it still leaves the whole records.
TEST(TableWriter, SyncWaitsForTheDiskAtCheckpointsAndTheClose) {
  for (bool sync : {false, true}) {
    SCOPED_TRACE(sync);
    ScratchDir dir;
    FaultyFiles files;
    TableWriter table;
    table.sync_to_disk(sync);
    start_table(table, "s.dbf", Buffering::Default, files);
    add_record(table, record_number(1));
    ASSERT_EQ(table.checkpoint(OnFailure::KeepWholeRecords), Status::Ok);
    add_record(table, record_number(2));
    ASSERT_EQ(table.checkpoint(OnFailure::KeepWholeRecords), Status::Ok);
    ASSERT_EQ(table.close(OnFailure::KeepWholeRecords), Status::Ok);
    std::vector<std::string> expected;
    if (sync) expected = {"s.dbf", "folder of s.dbf", "s.dbf", "s.dbf", "folder of s.dbf"};
    EXPECT_EQ(files.synced, expected);
    EXPECT_EQ(read_bytes("s.dbf").size(), 65u + 2 * 10 + 1);
  }
  ScratchDir dir;
  FaultyFiles files;
  files.fail_sync = 1;
  TableWriter table;
  table.sync_to_disk(true);
  start_table(table, "s.dbf", Buffering::Default, files);
  add_record(table, record_number(1));
  EXPECT_EQ(table.close(OnFailure::KeepWholeRecords), Status::WriteFailed);
  EXPECT_EQ(read_bytes("s.dbf").size(), 65u + 10 + 1);
}

// A companion made with sync is on the disk when it is written.
TEST(CodePageFile, WithSyncIsOnTheDiskWhenWritten) {
  ScratchDir dir;
  FaultyFiles files;
  ASSERT_EQ(dbf::write_code_page_file("t.CPG", "1252", files, true), Status::Ok);
  ASSERT_EQ(dbf::write_empty_memo("t.DBT", files, true), Status::Ok);
  ASSERT_EQ(dbf::write_code_page_file("u.CPG", "1252", files), Status::Ok);
  EXPECT_EQ(files.synced, (std::vector<std::string>{"t.CPG", "t.DBT"}));
}
