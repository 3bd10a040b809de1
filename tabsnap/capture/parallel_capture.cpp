#include "tabsnap/capture/parallel_capture.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "dbf/table_writer.h"

namespace tabsnap {

// One block in flight: its input, copied out of the input's buffer with the spare bytes that the
// converter may read, and the records made of it.
struct ParallelConverter::Slot {
  std::unique_ptr<char[]> text;
  std::size_t text_capacity = 0;
  platform::LineBytes lines;  // over `text`
  std::unique_ptr<char[]> records;
  Block converted;
  bool done = false;  // converted, for next() to hand out
};

int capture_threads(int wanted) {
  if (wanted > 0) return wanted;
  unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

ParallelConverter::ParallelConverter(const RecordPlan& plan, platform::TextInput& input, std::size_t max_chars,
                                     int workers)
    : plan_(plan),
      input_(input),
      max_chars_(max_chars),
      max_records_(std::max<std::size_t>(1, kRecordBytes / plan.record_length)),
      workers_wanted_(std::max(1, workers)) {
  // Each worker has a block to convert while the reader fills one and the writer empties one.
  for (int i = 0; i < workers_wanted_ + 2; ++i) slots_.push_back(std::make_unique<Slot>());
  reader_ = std::thread([this] { read(); });
}

ParallelConverter::~ParallelConverter() { stop(); }

void ParallelConverter::stop() {
  // The reader starts the workers: once it has ended, no more start.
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

void ParallelConverter::read() {
  try {
    platform::LineBytes pending;  // lines taken from the input that the last block had no room for
    bool more = true;
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        slot_free_.wait(lock, [this] { return stopping_ || read_ - released_ < slots_.size(); });
        if (stopping_) return;
        slot = slots_[read_ % slots_.size()].get();
      }
      // The slot is free: the writer is done with the block that had it. Only the reader
      // touches the input until the converter is stopped. A block takes the input's lines as
      // they come, a buffer at a time, until it holds kBlockText bytes.
      std::size_t size = 0;
      slot->lines = platform::LineBytes{};
      for (;;) {
        if (pending.size == 0 && more) more = input_.take_lines(pending, max_chars_);
        if (pending.size == 0) break;
        if (size > 0 && size + pending.size > kBlockText) break;
        std::size_t needed = size + pending.size + platform::TextInput::kReadSpare;
        if (slot->text_capacity < needed) {
          std::size_t capacity = std::max(needed, kBlockText + platform::TextInput::kReadSpare);
          std::unique_ptr<char[]> text(new char[capacity]);
          if (size > 0) std::memcpy(text.get(), slot->text.get(), size);
          slot->text = std::move(text);
          slot->text_capacity = capacity;
        }
        if (size == 0) slot->lines.within_line = pending.within_line;
        std::memcpy(slot->text.get() + size, pending.data, pending.size);
        size += pending.size;
        slot->lines.end = pending.end;
        pending.size = 0;
      }
      bool last = pending.size == 0 && !more;
      if (size > 0) {
        std::memset(slot->text.get() + size, 0, platform::TextInput::kReadSpare);
        slot->lines.data = slot->text.get();
        slot->lines.size = size;
      }
      bool start_worker = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (size > 0) {
          slot->done = false;
          ++read_;
        }
        input_done_ = last;
        // Workers start as blocks wait for them: a short input needs only one.
        start_worker = workers_.size() < static_cast<std::size_t>(workers_wanted_) && workers_.size() < read_ - taken_;
      }
      if (start_worker) {
        try {
          workers_.emplace_back([this] { convert(); });
        } catch (const std::system_error&) {
          if (workers_.empty()) throw;  // the system has no thread for it: the ones there do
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

void ParallelConverter::convert() {
  try {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        block_read_.wait(lock, [this] { return stopping_ || taken_ < read_ || input_done_; });
        if (stopping_ || taken_ == read_) return;  // stopped, or every block taken and no more to come
        slot = slots_[taken_++ % slots_.size()].get();
      }
      if (!slot->records) slot->records.reset(new char[max_records_ * plan_.record_length + dbf::TableWriter::kRecordSpare]);
      Block& block = slot->converted;
      block.records = slot->records.get();
      block.losses = LossCounts{};
      block.rest = slot->lines;
      block.lines = slot->lines;
      block.count = convert_lines(plan_, block.rest, max_chars_, slot->records.get(), max_records_, block.losses);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->done = true;
      }
      block_done_.notify_one();  // only the writer waits for this
    }
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
    block_done_.notify_all();
  }
}

bool ParallelConverter::next(Block& block) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (released_ != handed_) {
    released_ = handed_;  // the block handed out before is written: its slot may be filled again
    slot_free_.notify_one();
  }
  std::size_t wanted = handed_;
  block_done_.wait(lock, [&] {
    return failure_ || (wanted < read_ && slots_[wanted % slots_.size()]->done) || (input_done_ && wanted == read_);
  });
  if (failure_) std::rethrow_exception(failure_);
  if (wanted == read_) return false;
  block = slots_[wanted % slots_.size()]->converted;
  ++handed_;
  return true;
}

LossCounts ParallelConverter::losses_of_first(std::size_t count) const {
  LossCounts losses;
  if (handed_ == 0) return losses;
  const Slot& slot = *slots_[(handed_ - 1) % slots_.size()];
  platform::LineBytes lines = slot.lines;
  std::vector<char> scratch(count * plan_.record_length + dbf::TableWriter::kRecordSpare);
  convert_lines(plan_, lines, max_chars_, scratch.data(), count, losses);
  return losses;
}

}  // namespace tabsnap
