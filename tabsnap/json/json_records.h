// The records of JSON input, as --json reads them: JSON Lines (one value a line, blank lines
// skipped), one top-level array, or a top-level object written over several lines that holds an
// array of objects. Each object is a record of members, its nested objects flattened into keys
// joined by '_', and arrays and deeper objects kept as their JSON text. The input is read as a
// stream, a buffer at a time, so that memory stays the same whatever its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tabsnap {

// A key path has at most this many parts: an object nested deeper is kept as its JSON text.
inline constexpr std::size_t kMaxKeyParts = 3;
// A value's text is kept up to this many bytes; no field holds more.
inline constexpr std::size_t kMaxJsonText = 65536;
// Arrays and objects nested deeper than this are refused.
inline constexpr int kMaxJsonDepth = 512;

enum class JsonKind : std::uint8_t {
  Null,
  Boolean,  // the text is "true" or "false"
  Number,   // the text is the number as written
  String,   // the text is the string with its escapes decoded, UTF-8
  Text,     // an array, or an object nested past kMaxKeyParts: its JSON text, UTF-8
};

struct JsonMember {
  std::string_view key;  // the key path: "addr_info", "a_b"
  JsonKind kind = JsonKind::Null;
  std::string_view text;  // empty for null
};

// Where the input stops making sense: line and byte (within the line) from 1, and why.
struct JsonPlace {
  std::size_t line = 0;
  std::size_t byte = 0;
  std::string reason;
};

// What the reader hands on, in input order.
class JsonEvents {
 public:
  // A record's members, in the order written; valid until the call returns. Each text can be
  // read platform::TextInput::kReadSpare bytes beyond its end.
  virtual void record(std::span<const JsonMember> members) = 0;
  // A line of JSON Lines that is no JSON value, or a value that is no object or array of
  // objects: the line is skipped.
  virtual void line_skipped(const JsonPlace& place) = 0;

 protected:
  ~JsonEvents() = default;
};

// Where the reader stands when it asks for more input: inside a value (or a line), or between
// two lines of JSON Lines, having read all that it was given.
enum class JsonReadPoint : std::uint8_t { InValue, LineStart };

// Input for the reader: bytes, of which the first `taken` are done with (their lines are counted
// for the places named, but they are not read).
struct JsonChunk {
  platform::LineBytes bytes;
  std::size_t taken = 0;
};
// The source of the input: the next chunk, false at the input's end.
using JsonInput = std::function<bool(JsonChunk&, JsonReadPoint)>;

// Reads every record of the input that `next` hands out, chunk after chunk. Returns where the
// input is refused (it is not JSON of one of the forms above; a JSON Lines line is skipped
// instead), or nothing when it was read to its end.
std::optional<JsonPlace> read_json_records(const JsonInput& next, JsonEvents& events);

// A line of JSON Lines read on its own, for the conversion of many lines at once on other
// threads: the record of a line that holds one object. Any other line is left to the reader
// above, which gives its warning.
class JsonLineRecord {
 public:
  JsonLineRecord();
  ~JsonLineRecord();
  JsonLineRecord(const JsonLineRecord&) = delete;
  JsonLineRecord& operator=(const JsonLineRecord&) = delete;

  // The members of the object that the line (without its line feed) holds, valid until the next
  // call; false for a line that holds anything else, or no JSON.
  bool read(std::string_view line, std::span<const JsonMember>& members);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tabsnap
