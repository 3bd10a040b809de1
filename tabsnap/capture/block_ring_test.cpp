#include "tabsnap/capture/block_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "faulty_files.h"
#include "scratch_files.h"

using testing_support::ScratchDir;

namespace {

// A trivial job: a block's text kept and its line feeds counted; a block that begins with '!'
// throws, as a job that runs out of memory does.
struct CountJob {
  struct Result {
    std::string text;
    std::size_t line_feeds = 0;
  };

  void work(const platform::LineBytes& lines, Result& result) const {
    result.text.assign(lines.data, lines.size);
    result.line_feeds = 0;
    for (char c : result.text) result.line_feeds += c == '\n';
    if (lines.data[0] == '!') throw std::bad_alloc();
  }
};

std::string numbered_lines(std::size_t bytes) {
  std::string text;
  for (int n = 0; text.size() < bytes; ++n) text += "line " + std::to_string(n) + " of the input\n";
  return text;
}

// The blocks' text in the order the ring hands them out, the lines as read in the order the
// reading thread saw them, and the line feeds the workers counted.
struct Taken {
  std::string text, read;
  std::size_t line_feeds = 0;
};

Taken take_all(platform::TextInput& input, int workers) {
  Taken taken;
  tabsnap::BlockRing<CountJob> ring(input, 511, workers, CountJob{}, [&taken](const platform::LineBytes& lines) {
    taken.read.append(lines.data, lines.size);
  });
  while (const tabsnap::BlockRing<CountJob>::Block* block = ring.next()) {
    EXPECT_EQ(block->result.text, std::string(block->lines.data, block->lines.size));
    taken.text += block->result.text;
    taken.line_feeds += block->result.line_feeds;
  }
  return taken;
}

}  // namespace

// Many more blocks than slots, any number of workers: the blocks come back in input order, whole
// lines each, and the reading thread saw the same bytes in the same order.
TEST(BlockRing, HandsOutEveryBlockInInputOrder) {
  ScratchDir dir;
  std::string text = numbered_lines(40 * tabsnap::BlockRing<CountJob>::kBlockText);
  testing_support::write_bytes("in.txt", text);
  for (int workers : {1, 3, 8}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    platform::TextInput input;
    ASSERT_TRUE(input.open("in.txt"));
    Taken taken = take_all(input, workers);
    EXPECT_TRUE(taken.text == text);
    EXPECT_TRUE(taken.read == text);
    EXPECT_EQ(taken.line_feeds, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    EXPECT_FALSE(input.failed());
  }
}

// An empty input gives no block; a job that throws ends the ring with its exception at next(),
// and the ring still stops its threads.
TEST(BlockRing, AnEmptyInputGivesNoBlockAndAJobsFailureReachesTheUser) {
  ScratchDir dir;
  testing_support::write_bytes("empty.txt", "");
  platform::TextInput empty;
  ASSERT_TRUE(empty.open("empty.txt"));
  EXPECT_EQ(take_all(empty, 2).text, "");

  std::string text = numbered_lines(3 * tabsnap::BlockRing<CountJob>::kBlockText);
  testing_support::write_bytes("in.txt", "!" + text);
  platform::TextInput input;
  ASSERT_TRUE(input.open("in.txt"));
  std::optional<tabsnap::BlockRing<CountJob>> ring;
  ASSERT_TRUE(tabsnap::start_block_ring(ring, input, 511, 2, CountJob{}));
  EXPECT_THROW(
      {
        while (ring->next()) {
        }
      },
      std::bad_alloc);
  ring.reset();
}

// A read that fails ends the blocks there; the input tells it afterwards.
TEST(BlockRing, StopsAtAFailedRead) {
  ScratchDir dir;
  std::string text = numbered_lines(2 * 1024 * 1024);
  testing_support::write_bytes("in.txt", text);
  testing_support::FaultyFiles files;
  files.fail_read = 6;
  platform::TextInput input;
  ASSERT_TRUE(input.open("in.txt", files));
  Taken taken = take_all(input, 3);
  EXPECT_TRUE(input.failed());
  EXPECT_LT(taken.text.size(), text.size());
  EXPECT_TRUE(text.compare(0, taken.text.size(), taken.text) == 0);
}

TEST(CaptureThreads, TheCountGivenOrTheCoresAtMostEight) {
  EXPECT_EQ(tabsnap::capture_threads(1), 1);
  EXPECT_EQ(tabsnap::capture_threads(12), 12);
  unsigned cores = std::thread::hardware_concurrency();
  EXPECT_EQ(tabsnap::capture_threads(0), static_cast<int>(cores == 0 ? 1 : cores > 8 ? 8 : cores));
}
