// The second reading of a capture's input, for a structure inferred from a first pass: the input
// read again from where the first pass began when it is a regular file that the run writes nothing
// to, else a copy of it made as the first pass reads it (the spool), beside the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"
#include "tabsnap/capture/capture_loop.h"

namespace tabsnap {

struct Run;

// The copy of an input that can be read only once, beside the table, read back for the second
// pass and removed when the capture ends, also when a fatal error ends it.
class Spool {
 public:
  explicit Spool(Run& run);
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  ~Spool();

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
  void finish();
  const std::string& path() const { return path_; }

 private:
  bool create(const std::string& table);

  Run& run_;
  std::string path_;  // empty until the file is made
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
  ~TwoReadings() { again_.close(); }  // before the spool is removed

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
