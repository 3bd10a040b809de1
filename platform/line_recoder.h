// The one place where a line of input becomes the table's text: a line, or a piece of a long
// one, recoded by the run's TextConverter into a buffer of the recoder's own, the '?' written
// for what could not be recoded counted by the recoder. The capture's thread has one for its
// lines; each worker makes its own over the same converter, whose tables are all that they
// share, and each count is added once to the run's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace platform {

// The buffer grows only for a line longer than any before, so that recoding allocates nothing
// per line.
class LineRecoder {
 public:
  // Recodes by `converter`, which must outlive the recoder, opened or not yet.
  explicit LineRecoder(const TextConverter& converter) : converter_(&converter) {}

  // The line as the table holds it, valid until the next call. The buffer holds
  // TextInput::kReadSpare bytes beyond its end, which a conversion may read (they are no part
  // of the line).
  std::string_view recode(std::string_view line) {
    char* out = room(line.size());
    return std::string_view(out, converter_->convert(line.data(), line.size(), out, replaced_));
  }

  // The same for a line whose first `ascii` bytes are known to be below 0x80, and that can be
  // read 16 bytes beyond them, as every line of a TextInput's buffer: they are copied 16 at a
  // time, and not looked at again.
  std::string_view recode(std::string_view line, std::size_t ascii) {
    char* out = room(line.size());
    for (std::size_t i = 0; i < ascii; i += 16) std::memcpy(out + i, line.data() + i, 16);
    std::size_t rest = converter_->convert(line.data() + ascii, line.size() - ascii, out + ascii, replaced_);
    return std::string_view(out, ascii + rest);
  }

  // The piece recoded into a buffer of the caller's, at `out`, which has room for
  // max_output(piece.size()) bytes; returns the number written.
  std::size_t recode_to(std::string_view piece, char* out) {
    return converter_->convert(piece.data(), piece.size(), out, replaced_);
  }
  std::size_t max_output(std::size_t size) const { return converter_->max_output(size); }

  // The input is UTF-8: a long line's pieces are to be cut between its characters.
  bool reads_utf8() const { return converter_->reads_utf8(); }
  const TextConverter& converter() const { return *converter_; }

  // The '?' that this recoder wrote since it was made or its count was last taken.
  std::uint64_t replaced() const { return replaced_; }
  // The count, handed over to be added to the run's; the recoder counts from 0 again.
  std::uint64_t take_replaced() { return std::exchange(replaced_, 0); }

 private:
  char* room(std::size_t size) {
    std::size_t room = converter_->max_output(size) + TextInput::kReadSpare;
    if (buffer_.size() < room) buffer_.resize(room);
    return buffer_.data();
  }

  const TextConverter* converter_;
  std::vector<char> buffer_;
  std::uint64_t replaced_ = 0;
};

}  // namespace platform
