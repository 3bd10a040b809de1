#include "tabsnap/json/json_capture.h"

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tabsnap/capture/block_ring.h"
#include "tabsnap/capture/capture_plan.h"
#include "tabsnap/capture/conversion_job.h"
#include "tabsnap/capture/delimited_capture.h"
#include "tabsnap/capture/inferred_fields.h"
#include "tabsnap/capture/line_source.h"
#include "tabsnap/capture/spool.h"
#include "tabsnap/csv/header_names.h"
#include "tabsnap/json/json_records.h"
#include "tabsnap/json/json_structure.h"
#include "tabsnap/messages.h"
#include "tabsnap/record/record.h"
#include "tabsnap/record/record_plan.h"
#include "tabsnap/run.h"
#include "tabsnap/table/record_sink.h"
#include "tabsnap/table/tables.h"

namespace tabsnap {

namespace {

// The column of each key: a new key takes the next one, up to kMaxFields, when the keys make the
// fields; with fields, the field whose name is the key's by the header rule (or the key itself),
// ignoring case. kNone for a key that has none; kUnknown for a new key of a copy that names no
// keys (see named_here()).
class KeyColumns {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-2);

  KeyColumns() = default;
  explicit KeyColumns(const FieldTable& fields) : fields_(&fields) {}

  // The key of the record's member at `position`: most records have the keys of the one before
  // in the same places (the first kMaxRecent of them are remembered).
  std::size_t column(std::string_view key, std::size_t position) {
    if (position < recent_.size() && recent_[position].first == key) return recent_[position].second;
    std::size_t found = look_up(key);
    if (position >= kMaxRecent) return found;
    if (position >= recent_.size()) recent_.resize(position + 1);
    recent_[position] = {std::string(key), found};
    return found;
  }
  // A copy for a block read on another thread: with fields, the name of a key depends on the keys
  // seen before it, so a key new to the copy is kUnknown, left to the thread that reads in order.
  KeyColumns named_here() const {
    KeyColumns copy = *this;
    copy.in_order_ = fields_ == nullptr || named_keys_.size() >= kMaxFields;
    return copy;
  }
  // The keys that made columns, in their order, and the keys beyond kMaxFields that made none.
  const std::vector<std::string>& keys() const { return keys_; }
  std::size_t dropped() const { return dropped_; }

 private:
  // Keys that have no column are remembered only while they are few, so that an input of ever new
  // keys takes no more memory.
  static constexpr std::size_t kMaxRemembered = 4096;
  static constexpr std::size_t kMaxRecent = 256;

  std::size_t look_up(std::string_view key) {
    std::string text(key);
    auto known = index_.find(text);
    if (known != index_.end()) return known->second;
    std::size_t found = kNone;
    if (!in_order_) return kUnknown;
    if (fields_) {
      found = named_field(key);
    } else if (keys_.size() < kMaxFields) {
      found = keys_.size();
      keys_.push_back(text);
    } else {
      ++dropped_;
    }
    if (found != kNone || index_.size() < kMaxRemembered) index_.emplace(std::move(text), found);
    return found;
  }
  // The key's name is the header rule's for it among the keys seen before it, as an inferred
  // table names it: of two keys that are cut to the same ten characters the second is _2, so that
  // the field arguments that -v prints take the same keys again.
  std::size_t named_field(std::string_view key) {
    std::string name;
    if (named_keys_.size() < kMaxFields) {
      named_keys_.emplace_back(key);
      std::vector<std::string_view> keys(named_keys_.begin(), named_keys_.end());
      name = names_from_header(keys).back();
    } else {
      std::string_view keys[] = {key};
      name = names_from_header(keys).front();
    }
    for (std::size_t i = 0; i < fields_->entries.size(); ++i) {
      const std::string& field = fields_->entries[i].name;
      if (platform::same_ignoring_case(field, name) || platform::same_ignoring_case(field, key)) return i;
    }
    return kNone;
  }

  const FieldTable* fields_ = nullptr;
  std::vector<std::string> keys_;
  std::vector<std::string> named_keys_;  // with fields: the first kMaxFields keys, in the order seen
  bool in_order_ = true;                 // new keys can be looked up
  std::size_t dropped_ = 0;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::pair<std::string, std::size_t>> recent_;
};

// A record's values by column, their texts recoded for the table where it has an encoding. Each
// can be read platform::TextInput::kReadSpare bytes beyond its end, as the members' texts.
class RecordValues {
 public:
  explicit RecordValues(platform::LineRecoder* recoder) : recoder_(recoder) {}

  // The members into `columns` values (more when a member's column is beyond them); returns the
  // members that have no column.
  std::size_t take(std::span<const JsonMember> members, KeyColumns& key_columns, std::size_t columns) {
    values_.assign(columns, missing());
    kinds_.assign(columns, JsonKind::Null);
    recoded_.clear();
    recoded_at_.clear();
    unknown_key_ = false;
    std::size_t ignored = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const JsonMember& member = members[i];
      std::size_t column = key_columns.column(member.key, i);
      if (column == KeyColumns::kUnknown) {
        unknown_key_ = true;
        return ignored;
      }
      if (column == KeyColumns::kNone) {
        ++ignored;
        continue;
      }
      if (column >= values_.size()) {
        values_.resize(column + 1, missing());
        kinds_.resize(column + 1, JsonKind::Null);
      }
      kinds_[column] = member.kind;
      if (recoder_ && (member.kind == JsonKind::String || member.kind == JsonKind::Text)) {
        std::string_view text = recoder_->recode(member.text);
        recoded_at_.push_back({column, recoded_.size()});
        recoded_.append(text);
        values_[column] = std::string_view(nullptr, text.size());
      } else {
        values_[column] = member.text;
      }
    }
    recoded_.append(platform::TextInput::kReadSpare, '\0');  // readable beyond the last text
    for (auto [column, at] : recoded_at_) values_[column] = std::string_view(recoded_.data() + at, values_[column].size());
    return ignored;
  }

  std::span<const std::string_view> values() const { return values_; }
  std::span<const JsonKind> kinds() const { return kinds_; }
  // The last record had a key that its columns could not look up (KeyColumns::kUnknown).
  bool unknown_key() const { return unknown_key_; }

 private:
  // The value of a key that the record lacks: empty, and readable beyond its end as the others.
  static std::string_view missing() {
    static constexpr char kSpare[platform::TextInput::kReadSpare] = {};
    return std::string_view(kSpare, 0);
  }

  platform::LineRecoder* recoder_;
  std::vector<std::string_view> values_;
  std::vector<JsonKind> kinds_;
  std::string recoded_;
  std::vector<std::pair<std::size_t, std::size_t>> recoded_at_;  // column, offset in recoded_
  bool unknown_key_ = false;
};

std::string place_text(const JsonPlace& place) {
  return "byte " + std::to_string(place.byte) + ": " + place.reason;
}

void report_skipped(Run& run, const JsonPlace& place) {
  warn_about_input_line(run.console, place.line, place_text(place) + "; the line is skipped");
}

// The input of a capture for the JSON reader, a buffer of lines at a time, copied to `copy` as it
// goes; an inline block's lines one at a time, up to its "#END" line.
JsonInput input_chunks(platform::TextInput& input, CaptureKind kind, Spool* copy) {
  if (kind == CaptureKind::InlineBlock) {
    struct Block {
      std::string text;
      bool line_start = true;
    };
    auto block = std::make_shared<Block>();
    return [&input, copy, block](JsonChunk& chunk, JsonReadPoint) {
      platform::Line line;
      if (!input.read_line(line, kMaxLine)) return false;
      if (block->line_start && is_end_line(std::string_view(line.data, line.size))) {
        // The whole "#END" line ends the block, so that the script is read on from the next.
        while (!line.has_newline && input.read_line(line, kMaxLine)) {
        }
        return false;
      }
      if (copy) copy->write(line);
      block->text.assign(line.data, line.size);
      if (line.has_newline) block->text.push_back('\n');
      block->line_start = line.has_newline;
      chunk.bytes = platform::LineBytes{block->text.data(), block->text.size(), platform::BytesEnd::MoreToRead, false};
      return true;
    };
  }
  return [&input, copy](JsonChunk& chunk, JsonReadPoint) {
    if (!input.take_lines(chunk.bytes, kMaxLine)) return false;
    if (copy) copy->write_bytes(chunk.bytes.data, chunk.bytes.size);
    return true;
  };
}

// Reads the records of `chunks` through the JSON reader into `events`. The input refused is a
// fatal error, named by its place; so is a read that failed.
void read_records(Run& run, const platform::TextInput& input, const JsonInput& chunks, JsonEvents& events) {
  std::optional<JsonPlace> refused = read_json_records(chunks, events);
  check_input_end(run, input);  // an interrupt's cut is no fault of the input
  if (refused) {
    warn_about_input_line(run.console, refused->line, place_text(*refused));
    throw FatalError{ErrorCode::CantReadFile};
  }
}

// The conversion of the lines of JSON Lines that hold one object each, for the block ring: on
// worker threads, a block's lines from its start up to the first that holds anything else, or
// that goes on beyond the block, which it leaves to the reader on the writing thread. Its keys'
// columns are those known when the threads start; each block looks them up on its own.
class LinesConverter final : public RecordPlan::LineConverter {
 public:
  LinesConverter(const KeyColumns& columns, std::size_t fields) : columns_(columns), fields_(fields) {}

  std::size_t convert(const RecordPlan& plan, platform::LineBytes& lines, char* out, std::size_t max_records,
                      LossCounts& losses) const override {
    if (lines.within_line) return 0;
    KeyColumns columns = columns_.named_here();
    RecordValues values(nullptr);
    JsonLineRecord reader;
    const char* at = lines.data;
    const char* end = at + lines.size;
    std::size_t made = 0;
    while (at < end && made < max_records) {
      const char* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      if (!feed && lines.end != platform::BytesEnd::InputEnds) break;
      std::string_view line(at, static_cast<std::size_t>((feed ? feed : end) - at));
      if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
        std::span<const JsonMember> members;
        if (!reader.read(line, members)) break;
        std::size_t ignored = values.take(members, columns, fields_);
        if (values.unknown_key()) break;
        losses.values_ignored += ignored;
        convert_values(plan, values.values(), out + made * plan.record_length, losses);
        ++made;
      }
      at = feed ? feed + 1 : end;
    }
    if (at != lines.data) lines.within_line = false;
    lines.size -= static_cast<std::size_t>(at - lines.data);
    lines.data = at;
    return made;
  }

 private:
  const KeyColumns columns_;
  std::size_t fields_;
};

// The first pass: the values' kinds and texts, and the keys in the order first seen. With
// `report` the warnings about the input are given here, since no second pass follows.
class Guess final : public JsonEvents {
 public:
  Guess(Run& run, std::optional<DateOrder> date_order, bool report)
      : run_(run), date_order_(date_order), report_(report), values_(recoder(run, report)) {}

  void record(std::span<const JsonMember> members) override {
    values_.take(members, columns_, columns_.keys().size());
    guess_.add_record(values_.values(), values_.kinds());
  }
  void line_skipped(const JsonPlace& place) override {
    if (report_) report_skipped(run_, place);
  }

  InferredStructure structure() const {
    std::vector<std::string_view> keys(columns_.keys().begin(), columns_.keys().end());
    std::vector<std::string> names = names_from_header(keys);
    InferredStructure structure = guess_.infer(names, date_order_, run_.settings.memo);
    structure.dropped_columns = columns_.dropped();
    return structure;
  }
  KeyColumns& columns() { return columns_; }

 private:
  // A pass that another follows recodes with a recoder of its own, whose count is dropped, so
  // that what it cannot recode is counted once.
  platform::LineRecoder* recoder(Run& run, bool report) {
    if (!run.settings.encodings.recodes()) return nullptr;
    return report ? &run.recoder : &scratch_.emplace(run.text_converter);
  }

  Run& run_;
  std::optional<DateOrder> date_order_;  // given, or none: the values' own
  bool report_;
  std::optional<platform::LineRecoder> scratch_;
  RecordValues values_;
  KeyColumns columns_;
  JsonStructureGuess guess_;
};

// The pass that writes: every record into the open table. Read from standard input or a file,
// JSON Lines are converted on worker threads where there are more than one, once the first line
// has shown the form: the lines of one object each there, every other line here, in order.
class Write final : public JsonEvents {
 public:
  Write(Run& run, int threads, const RecordRules& rules, KeyColumns& columns)
      : run_(run),
        threads_(threads),
        rules_(rules),
        plan_(plan_record(rules)),
        sink_(record_sink(run)),
        columns_(columns),
        values_(run.settings.encodings.recodes() ? &run.recoder : nullptr) {}

  void read(platform::TextInput& input, CaptureKind kind) {
    JsonInput chunks = input_chunks(input, kind, nullptr);
    // Text recoded for the table is recoded here, by the one recoder that counts what it replaces.
    int threads = kind == CaptureKind::Input && !plan_.line_by_line && !run_.settings.safe_mode &&
                          !run_.settings.encodings.recodes()
                      ? threads_
                      : 1;
    std::optional<LinesConverter> converter;
    std::optional<RecordPlan> plan;
    std::optional<ConversionRing> ring;
    JsonInput in_parallel = [&](JsonChunk& chunk, JsonReadPoint point) {
      if (!ring && threads > 1 && point == JsonReadPoint::LineStart) {
        plan.emplace(plan_);
        plan->converter = &converter.emplace(columns_, run_.fields.count());
        if (!start_block_ring(ring, input, kMaxLine, threads, ConversionJob(*plan, kMaxLine)))
          threads = 1;  // the system starts no thread: this one reads on
      }
      if (!ring) return chunks(chunk, point);
      const ConversionRing::Block* block = ring->next();
      if (!block) return false;
      chunk.bytes = block->lines;
      if (point == JsonReadPoint::InValue) return true;  // inside a line of the block before: all of it here
      if (add_block(run_.table, *ring, *block, sink_.losses) != dbf::Status::Ok) fatal(run_.console, ErrorCode::CantWriteFile);
      chunk.taken = static_cast<std::size_t>(block->result.rest.data - block->lines.data);
      return true;
    };
    read_records(run_, input, in_parallel, *this);
  }

  void record(std::span<const JsonMember> members) override {
    sink_.losses.values_ignored += values_.take(members, columns_, run_.fields.count());
    if (plan_.line_by_line) {
      write_record(sink_, rules_, values_.values());
    } else {  // built in place by the plan
      convert_values(plan_, values_.values(), run_.table.records_room().data, sink_.losses);
      if (run_.table.commit_records(1) != dbf::Status::Ok) fatal(run_.console, ErrorCode::CantWriteFile);
    }
    if (run_.settings.safe_mode && run_.table.record_count() % 8 == 0) safe_flush(run_);
  }
  void line_skipped(const JsonPlace& place) override {
    ++sink_.losses.lines_skipped;
    if (!run_.settings.quiet) report_skipped(run_, place);
  }

 private:
  Run& run_;
  int threads_;  // the plan's
  const RecordRules& rules_;
  const RecordPlan plan_;
  const RecordSink sink_;
  KeyColumns& columns_;
  RecordValues values_;
};

}  // namespace

void json_capture(Run& run, const CapturePlan& capture, platform::TextInput& input, CaptureKind kind,
                  const std::string& reopen) {
  RecordRules rules = record_rules(run, capture);
  rules.years = TwoDigitYears::Posix;  // as delimited data reads them
  rules.empty_is_null = true;          // null and a missing key, as an empty value of delimited data
  rules.recoder = nullptr;             // the texts are recoded as they are read
  if (kind == CaptureKind::Input) skip_byte_order_mark(input, run.settings.encodings, true);
  if (!capture_makes_fields(run)) {
    finish_header(run);
    KeyColumns columns(run.fields);
    Write(run, capture.threads, rules, columns).read(input, kind);
  } else {
    TwoReadings readings(run, input, kind, reopen);
    Guess guess(run, capture.date_order, false);
    read_records(run, input, input_chunks(input, kind, readings.copy()), guess);
    InferredStructure structure = guess.structure();
    platform::TextInput& second = readings.second();  // before the table is made, as a failure of the first pass
    add_inferred_fields(run, structure);
    rules.date_order = structure.date_order;
    rules.memo = record_rules(run, capture).memo;  // a memo field inferred with --memo made the memo file
    Write(run, capture.threads, rules, guess.columns()).read(second, CaptureKind::Input);
  }
  run.state.capture_done = true;
}

void print_json_structure(Run& run, platform::TextInput& input) {
  RecodedCapture recoded(run);
  skip_byte_order_mark(input, run.settings.encodings, true);
  Guess guess(run, capture_plan(run).date_order, true);
  read_records(run, input, input_chunks(input, CaptureKind::Input, nullptr), guess);
  print_structure(run, guess.structure());
}

}  // namespace tabsnap
