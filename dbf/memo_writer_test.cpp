#include "dbf/memo_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dbf/table_reader.h"
#include "faulty_files.h"
#include "scratch_files.h"

using dbf::MemoWriter;
using dbf::ReadStatus;
using dbf::Status;
using testing_support::FaultyFiles;
using testing_support::read_bytes;
using testing_support::ScratchDir;

namespace {

// A block of the memo file: the bytes, then zeros to 512.
std::string block(const std::string& bytes) { return bytes + std::string(512 - bytes.size() % 512, '\0'); }

std::string next_free(unsigned block) {
  std::string header(512, '\0');
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>((block >> (8 * i)) & 0xFF);
  return header;
}

}  // namespace

// The dBase III memo form: each text from a block's start, two 0x1A after it, zeros to the
// block's end; the header's first four bytes name the next free block.
TEST(MemoWriter, WritesEachTextFromABlockEndedByTwoEndMarks) {
  ScratchDir dir;
  MemoWriter memo;
  ASSERT_EQ(memo.create("t.DBT"), Status::Ok);
  EXPECT_EQ(read_bytes("t.DBT"), next_free(1));
  const std::string long_text(600, 'x');
  const std::string exactly(510, 'e');  // with its end marks, exactly one block
  EXPECT_EQ(memo.add("first note"), 1u);
  EXPECT_EQ(memo.add(long_text), 2u);
  EXPECT_EQ(memo.add(exactly), 4u);
  EXPECT_EQ(memo.add("last"), 5u);
  ASSERT_EQ(memo.close(), Status::Ok);
  std::string expected = next_free(6) + block("first note\x1a\x1a") + block(long_text + "\x1a\x1a") + exactly +
                         "\x1a\x1a" + block("last\x1a\x1a");
  EXPECT_EQ(read_bytes("t.DBT"), expected);

  // Extended from its next free block, as a table added to extends it.
  std::uint32_t next = 0;
  ASSERT_EQ(dbf::read_next_memo_block("t.DBT", next), ReadStatus::Ok);
  EXPECT_EQ(next, 6u);
  ASSERT_EQ(memo.extend("t.DBT", next), Status::Ok);
  EXPECT_EQ(memo.add("more"), 6u);
  ASSERT_EQ(memo.checkpoint(), Status::Ok);
  EXPECT_EQ(read_bytes("t.DBT"), next_free(7) + expected.substr(512) + block("more\x1a\x1a"));
  EXPECT_EQ(memo.add("after the checkpoint"), 7u);
  ASSERT_EQ(memo.close(), Status::Ok);
  EXPECT_EQ(read_bytes("t.DBT").substr(0, 4), next_free(8).substr(0, 4));
}

TEST(MemoWriter, AFailedWriteGivesNoBlockAndIsKept) {
  ScratchDir dir;
  FaultyFiles files;
  files.fail_write = 1;
  MemoWriter memo;
  EXPECT_EQ(memo.create("t.DBT", files), Status::WriteFailed);
  EXPECT_FALSE(std::filesystem::exists("t.DBT"));  // no memo file cut short
  EXPECT_EQ(files.removes, 1);                      // removed through the files it was given
  FaultyFiles later;
  later.fail_write = 2;  // the first text that goes out
  ASSERT_EQ(memo.create("t.DBT", later), Status::Ok);
  EXPECT_EQ(memo.add("one"), 1u);  // in the buffer
  EXPECT_EQ(memo.drain(), Status::WriteFailed);
  EXPECT_TRUE(memo.failed());
  EXPECT_EQ(memo.add("two"), 0u);
  EXPECT_EQ(memo.close(), Status::WriteFailed);
}

// A memo file that the next text would not go after: refused for a table being added to.
TEST(ReadNextMemoBlock, RefusesAFileWithTextBeyondItsNextFreeBlock) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    ReadStatus expected;
  } cases[] = {
      {"an empty memo file", next_free(1), ReadStatus::Ok},
      {"a last block not padded", next_free(2) + "text\x1a\x1a", ReadStatus::Ok},
      {"text beyond the next free block", next_free(1) + block("text\x1a\x1a"), ReadStatus::BadSize},
      {"shorter than a block", "\x01\0\0\0", ReadStatus::BadSize},
      {"block 0 named free", next_free(0), ReadStatus::BadSize},
  };
  for (const Case& c : cases) {
    testing_support::write_bytes("t.DBT", c.bytes);
    std::uint32_t next = 99;
    EXPECT_EQ(dbf::read_next_memo_block("t.DBT", next), c.expected) << c.what;
    if (c.expected != ReadStatus::Ok) {
      EXPECT_EQ(next, 99u) << c.what;
    }
  }
  std::uint32_t next = 0;
  EXPECT_EQ(dbf::read_next_memo_block("none.DBT", next), ReadStatus::Missing);
}
