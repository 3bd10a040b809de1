#include "tabsnap/capture/parallel_capture.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tabsnap {

// One block in flight: its input, read into it with the spare bytes that the converter may
// read, and the records made of it.
struct ParallelConverter::Slot {
  std::unique_ptr<char[]> text;  // `capacity` bytes and the spare
  std::size_t capacity = 0;      // kBlockText, or more for a line longer than that
  platform::LineBytes lines;  // over `text`
  std::unique_ptr<char[]> records;
  Block converted;
  std::size_t number = 0;  // of the block in input order
  std::atomic<std::size_t> converted_number{0};  // number + 1 once converted, for next() to hand out
};

namespace {
// A hint to the processor that the thread waits in a loop.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
}  // namespace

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
  // Each worker has a block to convert and one converted, while the reader fills one and the
  // writer empties one.
  for (int i = 0; i < 2 * workers_wanted_ + 2; ++i) slots_.push_back(std::make_unique<Slot>());
  refill_ = std::max<std::size_t>(1, slots_.size() / 4);
  // One worker and the reader before anything is read, so that a system with no thread for
  // either throws here, having read nothing; the reader starts the other workers.
  workers_.emplace_back([this] { convert(); });
  try {
    reader_ = std::thread([this] { read(); });
  } catch (...) {
    stop();
    throw;
  }
}

ParallelConverter::~ParallelConverter() { stop(); }

void ParallelConverter::stop() {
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

void ParallelConverter::read() {
  try {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (read_ - released_ == slots_.size()) {
          // Woken once a few slots are free, the reader fills them in a row: each wake-up costs
          // the writer a system call.
          reader_waiting_ = true;
          slot_free_.wait(lock, [this] { return stopping_ || read_ - released_ + refill_ <= slots_.size(); });
          reader_waiting_ = false;
        }
        if (stopping_) return;
        slot = slots_[read_ % slots_.size()].get();
        slot->number = read_;
      }
      // The slot is free: the writer is done with the block that had it. Only the reader
      // touches the input until the converter is stopped.
      if (!slot->text) {
        slot->text.reset(new char[kBlockText + platform::TextInput::kReadSpare]);
        slot->capacity = kBlockText;
      }
      bool taken = input_.take_lines_into(slot->text.get(), slot->capacity, max_chars_, slot->lines);
      // A line read whole that is longer than the block: the block grows until it holds it.
      while (taken && slot->lines.size == 0 && slot->lines.end != platform::BytesEnd::InputEnds) {
        slot->capacity *= 2;
        slot->text.reset(new char[slot->capacity + platform::TextInput::kReadSpare]);
        taken = input_.take_lines_into(slot->text.get(), slot->capacity, max_chars_, slot->lines);
      }
      bool last = !taken || slot->lines.end == platform::BytesEnd::InputEnds;
      std::size_t wanted = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (taken) ++read_;
        input_done_ = last;
        // The other workers all at once when a second block comes: a short input needs only the
        // first, a long one all of them before the writer waits for blocks.
        wanted = read_ > 1 ? static_cast<std::size_t>(workers_wanted_) : 1;
      }
      while (workers_.size() < wanted) {
        try {
          workers_.emplace_back([this] { convert(); });
        } catch (const std::system_error&) {
          workers_wanted_ = static_cast<int>(workers_.size());  // the system has no thread for it: the ones there do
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
      std::size_t number = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        number = slot->number;
        slot->converted_number.store(number + 1, std::memory_order_release);
      }
      if (writer_waiting_for_ == number) block_done_.notify_one();  // only the writer waits for this
    }
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
    block_done_.notify_all();
  }
}

bool ParallelConverter::next(Block& block) {
  std::size_t wanted = handed_;
  Slot& slot = *slots_[wanted % slots_.size()];
  auto converted = [&] { return slot.converted_number.load(std::memory_order_acquire) == wanted + 1; };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
    released_ = handed_;  // the block handed out before is written: its slot may be filled again
    if (reader_waiting_ && read_ - released_ + refill_ <= slots_.size()) slot_free_.notify_one();
  }
  // A block that is nearly converted is waited for awake: being woken takes longer.
  for (int spin = 0; spin < kSpins && !converted(); ++spin) relax();
  if (!converted()) {
    std::unique_lock<std::mutex> lock(mutex_);
    writer_waiting_for_ = wanted;
    block_done_.wait(lock, [&] { return failure_ || converted() || (input_done_ && wanted == read_); });
    writer_waiting_for_ = kNoBlock;
    if (failure_) std::rethrow_exception(failure_);
    if (!converted()) return false;
  }
  block = slot.converted;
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

dbf::Status ParallelConverter::add_to(dbf::TableWriter& table, const Block& block, LossCounts& losses) const {
  std::size_t added = 0;
  dbf::Status status = table.add_records(block.records, block.count, added);
  losses += status == dbf::Status::Ok ? block.losses : losses_of_first(added);
  return status;
}

}  // namespace tabsnap
