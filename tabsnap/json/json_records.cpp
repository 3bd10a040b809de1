#include "tabsnap/json/json_records.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace tabsnap {

namespace {

// What the input is, as far as the reader knows: until the first value is known to go on past
// its line it cannot tell JSON Lines from a document.
enum class Form { Undecided, Lines, Document };

// The input as RapidJSON reads it, a character at a time from the buffers that `next` hands
// out. Until the first value is known to go on past its line the stream cannot tell JSON Lines
// from a document; at the first line feed inside it, it is a document, in which line feeds are
// blanks. In JSON Lines each line is read as a document of its own: the stream ends it at its
// line feed.
class InputStream {
 public:
  using Ch = char;

  explicit InputStream(const JsonInput& next) : next_(next) {}

  char Peek() { return at_ < limit_ ? *at_ : peek_slow(); }
  char Take() { return at_ < limit_ ? *at_++ : take_slow(); }
  std::size_t Tell() const { return chunk_offset_ + static_cast<std::size_t>(at_ - chunk_); }
  // Only for reading in place, which the reader is not asked to do.
  char* PutBegin() { return nullptr; }
  void Put(char) {}
  void Flush() {}
  std::size_t PutEnd(char*) { return 0; }

  const Form& form() const { return form_; }
  void set_form(Form form) {
    form_ = form;
    set_limit();
  }

  // Steps over blanks, line feeds too; false at the end of the input.
  bool skip_blanks() {
    for (;;) {
      while (at_ < end_ && is_blank(*at_)) ++at_;
      if (at_ < end_) break;
      if (!refill()) return false;
    }
    set_limit();
    return true;
  }
  // Steps over the blanks up to the line's end: false when something else stands there.
  bool rest_of_line_blank() {
    for (;;) {
      while (at_ < end_ && *at_ != '\n' && is_blank(*at_)) ++at_;
      if (at_ < end_) return *at_ == '\n';
      if (!refill()) return true;
    }
  }
  // In JSON Lines, past the line feed that ends the line read, and whatever of the line is left;
  // false at the end of the input.
  bool next_line() {
    for (;;) {
      const char* feed = find_feed(at_, end_);
      if (feed) {
        at_ = feed + 1;
        break;
      }
      at_ = end_;
      if (!refill()) return false;
    }
    if (at_ == end_ && !refill(JsonReadPoint::LineStart)) return false;
    set_limit();
    return true;
  }

  // The line and byte where the stream stands: where the reader found that the JSON stops
  // making sense, whatever buffers the input came in.
  JsonPlace place(std::string reason) const {
    std::size_t line = lines_before_ + 1;
    std::size_t byte = chunk_offset_ - line_start_ + static_cast<std::size_t>(at_ - chunk_) + 1;
    for (const char* p = chunk_; p < at_; ++p)
      if (*p == '\n') ++line, byte = static_cast<std::size_t>(at_ - p);
    return JsonPlace{line, byte, std::move(reason)};
  }

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  // The first line feed from `at`, or null; also for no bytes at all (at the input's end).
  static const char* find_feed(const char* at, const char* end) {
    if (at == end) return nullptr;
    return static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
  }

  // Where Peek and Take leave the quick path: at the line feed until the form is a document,
  // else at the buffer's end.
  void set_limit() {
    limit_ = end_;
    if (form_ == Form::Document) return;
    const char* feed = find_feed(at_, end_);
    if (feed) limit_ = feed;
  }

  [[gnu::noinline]] char peek_slow() {
    for (;;) {
      if (at_ < limit_) return *at_;  // in the buffer that the last turn read
      if (at_ < end_) {               // at a line feed
        if (form_ == Form::Lines) return '\0';
        set_form(Form::Document);  // the first value goes on past its line
        return *at_;
      }
      if (!refill()) return '\0';
    }
  }
  char take_slow() {
    char c = peek_slow();
    if (c != '\0') ++at_;
    return c;
  }

  // The next buffer, with the line feeds of the one before counted; false at the input's end.
  // `point` tells the source whether the stream stands between two lines of JSON Lines.
  bool refill(JsonReadPoint point = JsonReadPoint::InValue) {
    for (const char* feed = find_feed(chunk_, end_); feed; feed = find_feed(feed + 1, end_))
      ++lines_before_, line_start_ = chunk_offset_ + static_cast<std::size_t>(feed - chunk_) + 1;
    chunk_offset_ += static_cast<std::size_t>(end_ - chunk_);
    JsonChunk chunk;
    do {
      chunk = JsonChunk{};
      if (!next_(chunk, point)) {
        chunk_ = at_ = end_ = limit_ = nullptr;
        return false;
      }
    } while (chunk.taken == chunk.bytes.size);
    chunk_ = chunk.bytes.data;
    at_ = chunk_ + chunk.taken;
    end_ = chunk_ + chunk.bytes.size;
    set_limit();
    return true;
  }

  const JsonInput& next_;
  Form form_ = Form::Undecided;
  const char* chunk_ = nullptr;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  const char* limit_ = nullptr;
  std::size_t chunk_offset_ = 0;  // of the buffer's start in the input
  std::size_t lines_before_ = 0;  // line feeds before the buffer
  std::size_t line_start_ = 0;    // offset of the line that the buffer begins in
};

// The reader's events made records. A value of a record is a member; an object in it adds the
// parts of its keys up to kMaxKeyParts; an array, and an object past that, is written out as JSON
// text. A top-level object written over several lines whose member is an array that begins with an
// object is a container: that array's objects are the records, and its other members are skipped.
class RecordBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RecordBuilder> {
 public:
  RecordBuilder(const Form& form, JsonEvents& events) : form_(form), events_(events), writer_(text_) {}

  // After an error: nothing of the value read so far is kept.
  void reset() {
    frames_.clear();
    prefix_.clear();
    prefix_lengths_.clear();
    depth_ = capture_depth_ = skip_depth_ = 0;
    members_.clear();
    arena_.clear();
    pending_ = false;
    failure_.clear();
  }
  // Why the builder stopped the reader, or "".
  const std::string& failure() const { return failure_; }
  // A top-level object of JSON Lines waits for its line to read whole; then it is handed on.
  void hand_on_pending() {
    if (pending_) hand_on();
    pending_ = false;
  }

  bool Null() { return scalar(JsonKind::Null, {}); }
  bool Bool(bool b) { return scalar(JsonKind::Boolean, b ? "true" : "false"); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    return scalar(JsonKind::Number, std::string_view(text, length));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return scalar(JsonKind::String, std::string_view(text, length));
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (skip_depth_ > 0) return true;
    if (capture_depth_ > 0) return capture([&] { return writer_.Key(text, length); });
    if (frames_.back() == Frame::Container) return true;
    key_at_ = arena_.size();
    arena_.append(prefix_);
    if (!prefix_.empty()) arena_.push_back('_');
    arena_.append(text, length);
    return true;
  }
  bool StartObject() {
    if (++depth_ > kMaxJsonDepth) return refuse("arrays and objects nested deeper than 512");
    if (skip_depth_ > 0) return ++skip_depth_, true;
    if (capture_depth_ > 0) return ++capture_depth_, capture([&] { return writer_.StartObject(); });
    if (frames_.empty() || frames_.back() == Frame::Records) return begin_record();
    switch (frames_.back()) {
      case Frame::MaybeRecords:  // an array of objects: the object above is a container
        frames_.back() = Frame::Records;
        frames_[frames_.size() - 2] = Frame::Container;
        return begin_record();
      case Frame::Container: return skip_depth_ = 1, true;
      default:
        if (key_parts() < kMaxKeyParts) {
          prefix_lengths_.push_back(prefix_.size());
          prefix_.assign(arena_, key_at_);
          frames_.push_back(Frame::Nested);
          return true;
        }
        return start_capture(), ++capture_depth_, capture([&] { return writer_.StartObject(); });
    }
  }
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    if (skip_depth_ > 0) return --skip_depth_, true;
    if (capture_depth_ > 0) return end_captured([&] { return writer_.EndObject(); });
    Frame frame = frames_.back();
    frames_.pop_back();
    if (frame == Frame::Nested) {
      prefix_.resize(prefix_lengths_.back());
      prefix_lengths_.pop_back();
    } else if (frame == Frame::Record) {
      // A top-level object in JSON Lines is a record once its line is read whole.
      if (frames_.empty() && form_ != Form::Document)
        pending_ = true;
      else
        hand_on();
    }
    return true;
  }
  bool StartArray() {
    if (++depth_ > kMaxJsonDepth) return refuse("arrays and objects nested deeper than 512");
    if (skip_depth_ > 0) return ++skip_depth_, true;
    if (capture_depth_ > 0) return ++capture_depth_, capture([&] { return writer_.StartArray(); });
    if (frames_.empty()) return frames_.push_back(Frame::Records), true;
    switch (frames_.back()) {
      case Frame::Records: return refuse("an array inside the array of records, where a record is an object");
      case Frame::MaybeRecords:  // no container: the array is a member's text
        frames_.pop_back();
        start_capture();
        capture_depth_ = 2;
        return capture([&] { return writer_.StartArray() && writer_.StartArray(); });
      case Frame::Container: return skip_depth_ = 1, true;
      case Frame::Record:
        if (frames_.size() == 1 && form_ == Form::Document && !container_seen_) {
          container_seen_ = true;
          return frames_.push_back(Frame::MaybeRecords), true;
        }
        [[fallthrough]];
      default: return start_capture(), ++capture_depth_, capture([&] { return writer_.StartArray(); });
    }
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    if (skip_depth_ > 0) return --skip_depth_, true;
    if (capture_depth_ > 0) return end_captured([&] { return writer_.EndArray(); });
    if (frames_.back() == Frame::MaybeRecords) {  // an empty array: a member's text
      frames_.pop_back();
      add_member(JsonKind::Text, "[]");
      return true;
    }
    frames_.pop_back();
    return true;
  }

 private:
  enum class Frame : std::uint8_t {
    Records,       // an array whose values are records
    Record,        // a record's object
    Nested,        // an object inside a record, whose keys are parts of the record's
    MaybeRecords,  // a top-level object's array, a container's records if it begins with an object
    Container,     // a top-level object that holds the array of records
  };

  std::size_t key_parts() const {
    return static_cast<std::size_t>(std::count(frames_.begin(), frames_.end(), Frame::Nested)) + 1;
  }

  bool scalar(JsonKind kind, std::string_view text) {
    if (skip_depth_ > 0) return true;
    if (capture_depth_ > 0) return capture([&] { return write_scalar(kind, text); });
    if (frames_.empty()) return refuse("a value that is no object or array");
    switch (frames_.back()) {
      case Frame::Records: return refuse("a value in the array of records that is no object");
      case Frame::Container: return true;
      case Frame::MaybeRecords:  // no container: the array is a member's text
        frames_.pop_back();
        start_capture();
        capture_depth_ = 1;
        return capture([&] { return writer_.StartArray() && write_scalar(kind, text); });
      default: add_member(kind, text); return true;
    }
  }

  bool begin_record() {
    frames_.push_back(Frame::Record);
    members_.clear();
    arena_.clear();
    return true;
  }

  bool refuse(const char* reason) {
    failure_ = reason;
    return false;
  }

  struct StoredMember {
    std::size_t key_at, key_size, text_at, text_size;
    JsonKind kind;
  };

  // The member of the key just read: its text after the key in the arena.
  void add_member(JsonKind kind, std::string_view text) {
    StoredMember member{key_at_, arena_.size() - key_at_, arena_.size(), std::min(text.size(), kMaxJsonText), kind};
    arena_.append(text.data(), member.text_size);
    members_.push_back(member);
  }

  void hand_on() {
    arena_.append(platform::TextInput::kReadSpare, '\0');  // readable beyond the last text
    views_.clear();
    for (const StoredMember& member : members_)
      views_.push_back(JsonMember{std::string_view(arena_.data() + member.key_at, member.key_size), member.kind,
                                  std::string_view(arena_.data() + member.text_at, member.text_size)});
    events_.record(views_);
  }

  // Captured JSON text: kept up to kMaxJsonText bytes, the rest of the value read and dropped.
  void start_capture() {
    text_.Clear();
    writer_.Reset(text_);
    capture_full_ = false;
  }
  template <class Write>
  bool capture(Write&& write) {
    if (capture_full_) return true;
    write();
    if (text_.GetSize() > kMaxJsonText) capture_full_ = true;
    return true;
  }
  template <class Write>
  bool end_captured(Write&& write) {
    capture(write);
    if (--capture_depth_ == 0) add_member(JsonKind::Text, std::string_view(text_.GetString(), text_.GetSize()));
    return true;
  }
  bool write_scalar(JsonKind kind, std::string_view text) {
    auto length = static_cast<rapidjson::SizeType>(text.size());
    switch (kind) {
      case JsonKind::Null: return writer_.Null();
      case JsonKind::Boolean: return writer_.Bool(text == "true");
      case JsonKind::Number: return writer_.RawValue(text.data(), text.size(), rapidjson::kNumberType);
      default: return writer_.String(text.data(), length);
    }
  }

  const Form& form_;
  JsonEvents& events_;
  std::vector<Frame> frames_;
  std::size_t key_at_ = 0;  // where the key path of the next value is in the arena
  std::string prefix_;      // the key path of the nested object read
  std::vector<std::size_t> prefix_lengths_;
  bool container_seen_ = false;  // the top-level object's first array has been met
  int depth_ = 0;                // arrays and objects open
  int capture_depth_ = 0;        // arrays and objects open in the text being captured
  int skip_depth_ = 0;           // arrays and objects open in a container's member skipped
  bool capture_full_ = false;
  rapidjson::StringBuffer text_;
  rapidjson::Writer<rapidjson::StringBuffer> writer_;
  std::vector<StoredMember> members_;
  std::string arena_;  // the keys and texts of the record's members
  std::vector<JsonMember> views_;
  bool pending_ = false;
  std::string failure_;
};

// Numbers as written, for their widths and decimals. The text is taken as it comes, as every
// capture takes it; the depth that the reader's recursion reaches is bounded by the builder.
constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag;

std::string reason_of(const rapidjson::ParseResult& result, const RecordBuilder& builder) {
  if (result.Code() == rapidjson::kParseErrorTermination && !builder.failure().empty()) return builder.failure();
  std::string reason = rapidjson::GetParseError_En(result.Code());
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

}  // namespace

std::optional<JsonPlace> read_json_records(const JsonInput& next, JsonEvents& events) {
  InputStream stream(next);
  RecordBuilder builder(stream.form(), events);
  rapidjson::Reader reader;
  if (!stream.skip_blanks()) return std::nullopt;
  if (stream.Peek() != '{' && stream.Peek() != '[')
    return stream.place("neither an object nor an array, where --json begins");

  // The first value tells the form: a document when it goes on past its line.
  rapidjson::ParseResult result = reader.Parse<kFlags | rapidjson::kParseStopWhenDoneFlag>(stream, builder);
  if (stream.form() == Form::Document) {
    if (!result) return stream.place(reason_of(result, builder));
    builder.hand_on_pending();
    if (stream.skip_blanks()) return stream.place("more after the end of the document");
    return std::nullopt;
  }
  stream.set_form(Form::Lines);
  for (;;) {
    if (result && !stream.rest_of_line_blank())
      result = rapidjson::ParseResult(rapidjson::kParseErrorDocumentRootNotSingular, stream.Tell());
    if (result) {
      builder.hand_on_pending();
    } else if (result.Code() != rapidjson::kParseErrorDocumentEmpty) {
      events.line_skipped(stream.place(reason_of(result, builder)));
    } else if (!stream.rest_of_line_blank()) {  // the reader ends its input at a NUL byte
      events.line_skipped(stream.place("a NUL byte"));
    }
    builder.reset();
    if (!stream.next_line()) return std::nullopt;
    result = reader.Parse<kFlags>(stream, builder);
  }
}

namespace {

// A line on its own, as RapidJSON reads it: its end is the end of the input.
class LineStream {
 public:
  using Ch = char;
  explicit LineStream(std::string_view line) : start_(line.data()), at_(line.data()), end_(line.data() + line.size()) {}
  char Peek() const { return at_ < end_ ? *at_ : '\0'; }
  char Take() { return at_ < end_ ? *at_++ : '\0'; }
  std::size_t Tell() const { return static_cast<std::size_t>(at_ - start_); }
  char* PutBegin() { return nullptr; }
  void Put(char) {}
  void Flush() {}
  std::size_t PutEnd(char*) { return 0; }

 private:
  const char* start_;
  const char* at_;
  const char* end_;
};

}  // namespace

struct JsonLineRecord::State final : JsonEvents {
  void record(std::span<const JsonMember> record) override { members = record, found = true; }
  void line_skipped(const JsonPlace&) override {}

  Form form = Form::Lines;
  RecordBuilder builder{form, *this};
  rapidjson::Reader reader;
  std::span<const JsonMember> members;
  bool found = false;
};

JsonLineRecord::JsonLineRecord() : state_(std::make_unique<State>()) {}
JsonLineRecord::~JsonLineRecord() = default;

bool JsonLineRecord::read(std::string_view line, std::span<const JsonMember>& members) {
  std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos || line[first] != '{') return false;  // no object: an array gives several
  State& state = *state_;
  state.builder.reset();
  state.found = false;
  LineStream stream(line);
  if (!state.reader.Parse<kFlags>(stream, state.builder)) return false;
  // A NUL byte ends the reader's input: what follows it must be blanks, as for read_json_records.
  if (line.substr(stream.Tell()).find_first_not_of(" \t\r") != std::string_view::npos) return false;
  state.builder.hand_on_pending();
  members = state.members;
  return state.found;
}

}  // namespace tabsnap
