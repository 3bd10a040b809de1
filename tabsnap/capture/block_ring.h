// The block ring: a capture's work on several threads. A reading thread cuts the input into
// blocks at line ends, read straight into the ring's slots; worker threads do the job on each
// block; the thread that uses the results takes the blocks back in input order. The job is the
// parameter: converting lines into records (ConversionJob), guessing a structure (the first pass
// of an inferred capture). At most 2 * workers + 2 blocks are in flight (workers + 10 beyond
// eight workers), so memory stays the same however long the input is.
//
// A Job has a Result, which a slot keeps from block to block (it may hold buffers of its own),
// and `void work(const platform::LineBytes& lines, Result& result) const`, which may throw.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace tabsnap {

// The threads a capture may use: `wanted` when given (0 for the default), otherwise the cores
// the system has, at most 8.
int capture_threads(int wanted);

template <class Job>
class BlockRing {
 public:
  // A block takes the input's lines as the input's reads bring them, read straight into it, up
  // to kBlockText bytes (more for a line read whole that is longer). Blocks of a few of the
  // table's buffers let most of the records go to the file uncopied and keep the threads'
  // hand-offs, each a system call or two, few; twice as many blocks in flight as workers keep
  // the user supplied while a worker is slow.
  static constexpr std::size_t kBlockText = 128 * 1024;

  // One block with its job done: valid until the next call of next().
  struct Block {
    platform::LineBytes lines;  // all of the block's lines
    typename Job::Result result;
  };

  // Called on the reading thread with each block's lines as they are read, in input order (the
  // copy of an input that is read once); it must not throw.
  using OnRead = std::function<void(const platform::LineBytes& lines)>;

  // Starts reading `input`, lines cut at max_chars as TextInput cuts them, with `workers`
  // threads (at least 1) doing the job. Throws std::system_error, having read nothing, when the
  // system starts no thread.
  BlockRing(platform::TextInput& input, std::size_t max_chars, int workers, Job job, OnRead on_read = nullptr)
      : job_(std::move(job)),
        input_(input),
        max_chars_(max_chars),
        on_read_(std::move(on_read)),
        workers_wanted_(std::max(1, workers)) {
    // Each worker has a block to work on and one done, while the reader fills one and the user
    // has one. Beyond eight workers a block waits done for only eight of them: more threads than
    // that convert no faster than the writer takes their blocks, and each slot holds a block's
    // text and its result (about 0.6 MiB of a CSV capture), which would take the run's memory
    // past 16 MiB at 15 threads.
    const int slots = workers_wanted_ + std::min(workers_wanted_, 8) + 2;
    for (int i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
    refill_ = std::max<std::size_t>(1, slots_.size() / 4);
    // One worker and the reader before anything is read, so that a system with no thread for
    // either throws here, having read nothing; the reader starts the other workers.
    workers_.emplace_back([this] { work(); });
    try {
      reader_ = std::thread([this] { read(); });
    } catch (...) {
      stop();
      throw;
    }
  }
  BlockRing(const BlockRing&) = delete;
  BlockRing& operator=(const BlockRing&) = delete;
  // Stops reading and working and waits for the threads. The input may then be used again:
  // after the end of the input it has reached its end, or its failure.
  ~BlockRing() { stop(); }

  // The next block in input order; null at the end of the input. Rethrows what a thread met.
  const Block* next() {
    std::size_t wanted = handed_;
    Slot& slot = *slots_[wanted % slots_.size()];
    auto done = [&] { return slot.done_number.load(std::memory_order_acquire) == wanted + 1; };
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (failure_) std::rethrow_exception(failure_);
      released_ = handed_;  // the block handed out before is used: its slot may be filled again
      if (reader_waiting_ && read_ - released_ + refill_ <= slots_.size()) slot_free_.notify_one();
    }
    // A block that is nearly done is waited for awake: being woken takes longer.
    for (int spin = 0; spin < kSpins && !done(); ++spin) relax();
    if (!done()) {
      std::unique_lock<std::mutex> lock(mutex_);
      user_waiting_for_ = wanted;
      block_done_.wait(lock, [&] { return failure_ || done() || (input_done_ && wanted == read_); });
      user_waiting_for_ = kNoBlock;
      if (failure_) std::rethrow_exception(failure_);
      if (!done()) return nullptr;
    }
    ++handed_;
    return &slot.block;
  }

  const Job& job() const { return job_; }

 private:
  struct Slot {
    std::unique_ptr<char[]> text;  // `capacity` bytes and the spare
    std::size_t capacity = 0;      // kBlockText, or more for a line longer than that
    Block block;
    std::size_t number = 0;                  // of the block in input order
    std::atomic<std::size_t> done_number{0};  // number + 1 once its job is done, for next()
  };

  // A hint to the processor that the thread waits in a loop.
  static void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  void stop() {
    // The reader starts the workers after the first: once it has ended, no more start.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    slot_free_.notify_all();
    block_read_.notify_all();
    if (reader_.joinable()) reader_.join();
    for (std::thread& worker : workers_)
      if (worker.joinable()) worker.join();
  }

  void read() {
    try {
      for (;;) {
        Slot* slot = nullptr;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (read_ - released_ == slots_.size()) {
            // Woken once a few slots are free, the reader fills them in a row: each wake-up
            // costs the user a system call.
            reader_waiting_ = true;
            slot_free_.wait(lock, [this] { return stopping_ || read_ - released_ + refill_ <= slots_.size(); });
            reader_waiting_ = false;
          }
          if (stopping_) return;
          slot = slots_[read_ % slots_.size()].get();
          slot->number = read_;
        }
        // The slot is free: the user is done with the block that had it. Only the reader
        // touches the input until the ring is stopped.
        if (!slot->text) {
          slot->text.reset(new char[kBlockText + platform::TextInput::kReadSpare]);
          slot->capacity = kBlockText;
        }
        bool taken = input_.take_lines_into(slot->text.get(), slot->capacity, max_chars_, slot->block.lines);
        // A line read whole that is longer than the block: the block grows until it holds it.
        while (taken && slot->block.lines.size == 0 && slot->block.lines.end != platform::BytesEnd::InputEnds) {
          slot->capacity *= 2;
          slot->text.reset(new char[slot->capacity + platform::TextInput::kReadSpare]);
          taken = input_.take_lines_into(slot->text.get(), slot->capacity, max_chars_, slot->block.lines);
        }
        bool last = !taken || slot->block.lines.end == platform::BytesEnd::InputEnds;
        if (taken && on_read_) on_read_(slot->block.lines);
        std::size_t wanted = 0;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (taken) ++read_;
          input_done_ = last;
          // The other workers all at once when a second block comes: a short input needs only
          // the first, a long one all of them before the user waits for blocks.
          wanted = read_ > 1 ? static_cast<std::size_t>(workers_wanted_) : 1;
        }
        while (workers_.size() < wanted) {
          try {
            workers_.emplace_back([this] { work(); });
          } catch (const std::system_error&) {
            workers_wanted_ = static_cast<int>(workers_.size());  // no thread for it: the ones there do
            break;
          }
        }
        block_read_.notify_one();
        if (last) {
          block_read_.notify_all();  // workers waiting for blocks that will not come
          block_done_.notify_all();
          return;
        }
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
      input_done_ = true;
      block_read_.notify_all();
      block_done_.notify_all();
    }
  }

  void work() {
    try {
      for (;;) {
        Slot* slot = nullptr;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          block_read_.wait(lock, [this] { return stopping_ || taken_ < read_ || input_done_; });
          if (stopping_ || taken_ == read_) return;  // stopped, or every block taken and no more to come
          slot = slots_[taken_++ % slots_.size()].get();
        }
        job_.work(slot->block.lines, slot->block.result);
        std::size_t number = 0;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          number = slot->number;
          slot->done_number.store(number + 1, std::memory_order_release);
        }
        if (user_waiting_for_ == number) block_done_.notify_one();  // only the user waits for this
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
      block_done_.notify_all();
    }
  }

  const Job job_;
  platform::TextInput& input_;
  std::size_t max_chars_;
  OnRead on_read_;
  int workers_wanted_;

  std::mutex mutex_;
  std::condition_variable slot_free_;   // the reader waits for a slot
  std::condition_variable block_read_;  // the workers wait for a block
  std::condition_variable block_done_;  // the user waits for its next block
  std::vector<std::unique_ptr<Slot>> slots_;  // block n in slots_[n % size]
  std::size_t read_ = 0;       // blocks read
  std::size_t taken_ = 0;      // blocks a worker has begun
  std::size_t handed_ = 0;     // blocks next() has handed out
  std::size_t released_ = 0;   // blocks the user is done with
  std::size_t refill_ = 1;     // slots free before a waiting reader is woken
  bool reader_waiting_ = false;
  static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
  std::atomic<std::size_t> user_waiting_for_{kNoBlock};  // the block next() sleeps for
  static constexpr int kSpins = 2000;  // looks at a block before next() sleeps for it (~0.1 ms)
  bool input_done_ = false;    // the reader has read its last block
  bool stopping_ = false;
  std::exception_ptr failure_;  // what a thread met

  std::thread reader_;
  // The first started before the reader, the others by it; no other thread touches them before
  // the reader ends.
  std::vector<std::thread> workers_;
};

// The one way a capture starts a ring: `ring` holds it, unless the system starts no thread, and
// then the capture reads on this thread (false), having lost nothing.
template <class Job, class... Arguments>
bool start_block_ring(std::optional<BlockRing<Job>>& ring, Arguments&&... arguments) {
  try {
    ring.emplace(std::forward<Arguments>(arguments)...);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace tabsnap
