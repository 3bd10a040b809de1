#include "classic/classic_input.h"

#include "platform/signals.h"

namespace classic {

namespace {
constexpr char kCtrlZ = 0x1A;

bool is_text_control(char c) { return c == '\n' || c == '\r' || c == kCtrlZ; }
}  // namespace

ClassicInput::ClassicInput(std::size_t block_size) : block_size_(block_size > 0 ? block_size : 1) {}

void ClassicInput::attach(int fd) {
  file_ = fd >= 0 ? platform::borrow_descriptor(fd) : nullptr;
  begin_ = end_ = 0;
  no_more_bytes_ = fd < 0;
  input_ended_ = false;
  continues_ = false;
  failed_ = false;
  interrupted_ = false;
}

bool ClassicInput::refill() {
  if (no_more_bytes_) return false;
  if (!block_) block_.reset(new char[block_size_]);
  long long got = file_->read(block_.get(), block_size_);
  if (got > 0) {
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
  }
  // The end, or a read error, which the caller must not take for the end.
  if (platform::interrupted())
    interrupted_ = true;
  else if (got < 0)
    failed_ = true;
  no_more_bytes_ = true;
  begin_ = end_ = 0;
  return false;
}

// Takes characters of the current line into `line` until max_chars more are kept or the line
// stops. A terminator is consumed; the ordinary character that finds the line full is not.
ClassicInput::Stop ClassicInput::scan(std::string& line, std::size_t max_chars) {
  std::size_t room = max_chars;
  for (;;) {
    if (begin_ == end_ && !refill()) return Stop::no_more_bytes;
    const char* const block = block_.get();
    std::size_t at = begin_;
    while (at < end_) {
      std::size_t run = at;
      while (run < end_ && run - at < room && !is_text_control(block[run])) ++run;
      line.append(block + at, run - at);
      room -= run - at;
      at = run;
      if (at == end_) break;
      char c = block[at];
      if (c == '\r') {
        ++at;
        continue;
      }
      if (c == '\n' || c == kCtrlZ) {
        begin_ = at + 1;
        return c == '\n' ? Stop::line_feed : Stop::ctrl_z;
      }
      begin_ = at;  // an ordinary character with no room left for it
      return Stop::full;
    }
    begin_ = at;
  }
}

// A full piece stopped at an ordinary character (scan passes dropped carriage returns and
// terminators even with no room left), so the line goes on exactly when the piece is full.
void ClassicInput::settle(Stop stop) {
  if (stop == Stop::no_more_bytes) input_ended_ = true;
  continues_ = stop == Stop::full;
}

bool ClassicInput::read_line(std::string& line, std::size_t max_chars) {
  line.clear();
  continues_ = false;
  if (input_ended_) return false;
  Stop stop = scan(line, max_chars);
  if ((line.empty() && stop == Stop::ctrl_z) || (stop == Stop::no_more_bytes && (line.empty() || interrupted_))) {
    line.clear();
    input_ended_ = true;
    return false;
  }
  settle(stop);
  return true;
}

void ClassicInput::read_more(std::string& line, std::size_t max_chars) {
  if (!continues_) return;
  settle(scan(line, max_chars));
}

}  // namespace classic
