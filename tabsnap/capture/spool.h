// The second reading of a capture's input, for a structure inferred from a first pass: the input
// read again from where the first pass began when it is a regular file that the run writes nothing
// to, else a copy of it made as the first pass reads it (the spool), beside the table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"
#include "tabsnap/capture/line_source.h"

namespace tabsnap {

struct Run;

// The copy of an input that can be read only once, in a file beside the table that this run
// alone holds: its name goes as soon as it is made, the second pass reads it back through the
// same descriptor, and it goes with that descriptor however the run ends.
class Spool {
 public:
  explicit Spool(Run& run);
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // The line as it was read: read back as text, it is the same line again (a carriage return
  // that ends it gets one more, since the one before a line feed is dropped).
  void write(const platform::Line& line) {
    file_.write(line.data, line.size);
    if (!line.has_newline) return;
    if (line.size > 0 && line.data[line.size - 1] == '\r') file_.put('\r');
    file_.put('\n');
  }
  // Lines as the input holds them, read back as the same lines.
  void write_bytes(const char* data, std::size_t size) { file_.write(data, size); }
  // The copy, every line written, to be read from its start.
  std::unique_ptr<platform::File> finish();

 private:
  void create(const std::string& table);

  Run& run_;
  platform::BinaryFile file_;
};

// The two readings of a capture's input. `reopen` names the file that the input was opened from,
// empty for an input that can be read only once (standard input, a script's inline block). Such
// an input, and a named one that is no regular file (a pipe, /dev/stdin), is copied as the first
// pass reads it; standard input that is a regular file no output of the run goes to is read again
// from where the first pass began. The first pass has passed over a byte order mark at the start.
class TwoReadings {
 public:
  TwoReadings(Run& run, platform::TextInput& input, CaptureKind kind, const std::string& reopen);
  TwoReadings(const TwoReadings&) = delete;
  TwoReadings& operator=(const TwoReadings&) = delete;

  // Where the first pass copies what it reads; null when nothing is copied.
  Spool* copy() { return spool_ ? &*spool_ : nullptr; }
  // Once the first pass is done: the input again, from where the first pass began.
  platform::TextInput& second();

 private:
  Run& run_;
  platform::TextInput& input_;
  const std::string& reopen_;
  std::int64_t start_ = -1;
  std::optional<Spool> spool_;
  platform::TextInput again_;
};

}  // namespace tabsnap
