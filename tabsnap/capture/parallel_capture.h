// A capture's conversion on several threads: a reading thread cuts the input into blocks at
// line ends, worker threads convert the blocks into records, and the thread that writes the
// table takes the blocks back in input order. What it hands out are the records, and the
// losses, that converting the lines one by one on one thread gives.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dbf/table_writer.h"
#include "platform/files.h"
#include "tabsnap/record/record_plan.h"

namespace tabsnap {

class ParallelConverter {
 public:
  // A block takes the input's lines as the input's reads bring them, read straight into it, up
  // to kBlockText bytes, and gets room for kRecordBytes bytes of records; what does not fit is
  // left to the caller. Blocks of a few of the table's buffers let most of the records go to the
  // file uncopied and keep the threads' hand-offs, each a system call or two, few; twice as many
  // blocks in flight as workers keep the writer supplied while a worker is slow.
  static constexpr std::size_t kBlockText = 128 * 1024;
  static constexpr std::size_t kRecordBytes = 256 * 1024;

  // One block, converted: valid until the next call of next().
  struct Block {
    const char* records = nullptr;
    std::size_t count = 0;
    LossCounts losses;          // of those records
    platform::LineBytes rest;   // lines beyond the records' room, or that the plan's converter
                                // left, for the caller to convert
    platform::LineBytes lines;  // all of the block's lines
  };

  // Starts reading `input` and converting with `workers` threads (at least 1). At most
  // 2 * workers + 2 blocks are in flight, so memory stays the same however long the input is.
  // Throws std::system_error, having read nothing, when the system starts no thread.
  ParallelConverter(const RecordPlan& plan, platform::TextInput& input, std::size_t max_chars, int workers);
  ParallelConverter(const ParallelConverter&) = delete;
  ParallelConverter& operator=(const ParallelConverter&) = delete;
  // Stops reading and converting and waits for the threads. The input may then be used again:
  // after the end of the input it has reached its end, or its failure.
  ~ParallelConverter();

  // The next block in input order; false at the end of the input. Rethrows what a thread met
  // (no memory).
  bool next(Block& block);
  // The losses of the first `count` records of the block that next() last gave: for a write
  // that failed among them.
  LossCounts losses_of_first(std::size_t count) const;
  // Appends the block's records to `table` and adds their losses to `losses`; when the write
  // fails, only the losses of the records that went in. Returns the write's status.
  dbf::Status add_to(dbf::TableWriter& table, const Block& block, LossCounts& losses) const;

 private:
  struct Slot;
  void read();
  void convert();
  void stop();

  const RecordPlan& plan_;
  platform::TextInput& input_;
  std::size_t max_chars_;
  std::size_t max_records_;
  int workers_wanted_;

  std::mutex mutex_;
  std::condition_variable slot_free_;   // the reader waits for a slot
  std::condition_variable block_read_;  // the workers wait for a block
  std::condition_variable block_done_;  // the writer waits for its next block
  std::vector<std::unique_ptr<Slot>> slots_;  // block n in slots_[n % size]
  std::size_t read_ = 0;       // blocks read
  std::size_t taken_ = 0;      // blocks a worker has begun
  std::size_t handed_ = 0;     // blocks next() has handed out
  std::size_t released_ = 0;   // blocks whose records the writer is done with
  std::size_t refill_ = 1;     // slots free before a waiting reader is woken
  bool reader_waiting_ = false;
  static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
  std::atomic<std::size_t> writer_waiting_for_{kNoBlock};  // the block next() sleeps for
  static constexpr int kSpins = 2000;  // looks at a block before next() sleeps for it (~0.1 ms)
  bool input_done_ = false;    // the reader has read its last block
  bool stopping_ = false;
  std::exception_ptr failure_;  // what a thread met

  std::thread reader_;
  // The first started before the reader, the others by it; no other thread touches them before
  // the reader ends.
  std::vector<std::thread> workers_;
};

// The threads a capture may use: `wanted` when given (0 for the default), otherwise the cores
// the system has, at most 8.
int capture_threads(int wanted);

}  // namespace tabsnap
