/*
 * Text collects in buffer_ and goes to the sink once 64 KiB are held, or at each write with a line
 * feed if the sink is a terminal. Without a sink the buffer only grows.
 */
#include "tabsnap/console.h"

#include "platform/platform.h"

namespace tabsnap {

namespace {
constexpr std::size_t kFlushAt = 64 * 1024;
}

Console::Console(std::FILE* sink) : sink_(sink), line_by_line_(sink && platform::is_terminal(sink)) {}

void Console::write(std::string_view text) {
  buffer_.append(text);
  if (!sink_) return;
  if (buffer_.size() >= kFlushAt || (line_by_line_ && text.find('\n') != std::string_view::npos)) flush();
}

void Console::flush() {
  if (!sink_ || buffer_.empty()) return;
  std::fwrite(buffer_.data(), 1, buffer_.size(), sink_);
  std::fflush(sink_);
  buffer_.clear();
}

}  // namespace tabsnap
