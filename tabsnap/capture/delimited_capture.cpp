#include "tabsnap/capture/delimited_capture.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tabsnap/capture/capture_plan.h"
#include "tabsnap/capture/inferred_fields.h"
#include "tabsnap/capture/line_source.h"
#include "tabsnap/capture/parallel_capture.h"
#include "tabsnap/capture/spool.h"
#include "tabsnap/csv/csv_reader.h"
#include "tabsnap/csv/header_names.h"
#include "tabsnap/csv/record_splitter.h"
#include "tabsnap/csv/type_inference.h"
#include "tabsnap/messages.h"
#include "tabsnap/record/record_plan.h"
#include "tabsnap/run.h"
#include "tabsnap/table/record_sink.h"
#include "tabsnap/table/tables.h"
#include "tabsnap/text/characters.h"

namespace tabsnap {

namespace {

// The widest character field a table takes, as the inference of a column takes it.
constexpr std::size_t kMaxCharacterWidth = ColumnGuess::kMaxText;

// The capture loop's filters, line by line. With quotes, a line inside a quoted value is data:
// only the skipping by number applies to it. Lines are numbered as input lines: with quotes a
// line longer than one read counts once, as the record reader joins its pieces; split at the
// delimiters each piece is a line of its own, as in every other capture.
class LineFilter {
 public:
  enum class Verdict { Take, Drop, End };

  LineFilter(const RunSettings& settings, bool whole_lines, CaptureKind kind)
      : settings_(settings),
        whole_lines_(whole_lines),
        filtered_(kind == CaptureKind::InlineBlock || settings.trim_blank_lines || settings.detab || settings.verbose ||
                  settings.skip_lines || settings.safe_mode || settings.ignore_lines),
        skip_(settings.skip_lines && kind != CaptureKind::InlineBlock),
        skip_count_(kind == CaptureKind::InlineBlock ? 0 : settings.skip_count) {}

  Verdict check(const platform::Line& line, bool in_record) {
    if (!whole_lines_ || at_line_start_) ++number_;
    at_line_start_ = line.has_newline;
    if (!filtered_) return Verdict::Take;
    if (skip_ && number_ <= static_cast<long long>(skip_count_)) return Verdict::Drop;
    if (in_record) return Verdict::Take;
    std::string_view text(line.data, line.size);
    if (is_end_line(text)) return Verdict::End;
    if (settings_.trim_blank_lines && line.has_newline && text.empty()) return Verdict::Drop;
    if (settings_.ignore_lines && text.find(settings_.ignore_string) != std::string_view::npos) return Verdict::Drop;
    return Verdict::Take;
  }

  // Every line passes: no line is dropped, and none ends the capture.
  bool takes_all() const { return !filtered_; }
  // Lines taken whole without check, at a line's start: only when takes_all.
  void count_lines(std::size_t lines) { number_ += static_cast<long long>(lines); }

  long long line_number() const { return number_; }
  std::int16_t skip_count() const { return skip_count_; }

 private:
  const RunSettings& settings_;
  bool whole_lines_;
  bool filtered_;
  bool skip_;
  std::int16_t skip_count_;
  long long number_ = 0;
  bool at_line_start_ = true;
};

// The columns that a header record names: none for a line with no text.
std::size_t header_columns(std::span<const std::string_view> values) {
  if (values.empty() || (values.size() == 1 && skip_blanks(values[0]).empty())) return 0;
  return values.size();
}

void report_header(Run& run, const RecordSplitter& record, std::size_t columns) {
  if (columns == 0) warn_about_input_line(run.console, record.first_line(), "the header names no columns");
}

// The warnings about one record; the record is stored all the same, at the table's length. A
// quote left open happens once; the others can repeat for every record, and --quiet drops them.
void report_record(Run& run, const RecordSplitter& record, std::size_t header_columns) {
  bool quiet = run.options.quiet;
  if (!quiet && header_columns > 0 && record.values().size() > header_columns)
    warn_about_input_line(run.console, record.first_line(),
                          "more values than the header names; the extra ones are ignored");
  if (record.unclosed_quote())
    warn_about_input_line(run.console, record.first_line(), "quote not closed by the end of the input");
  if (!quiet && record.cut())
    warn_about_input_line(run.console, record.first_line(),
                          "record longer than 1 MiB or 4096 values; the rest is dropped");
}

// Reads the input's records through the filters and hands each to on_record with the line that
// ended it (the whole record when it is split at the delimiters). Lines are echoed, unless
// `quiet` is set, and copied to `copy` as they are read; with `recoder` they are recoded before
// they are split (quotes and separators are ASCII), so that values and widths are the table's.
// Split at the delimiters, lines are read whole, as in every table of several fields, and the
// lines cut are counted in `line_losses` when it is given; with quotes the reader joins the
// pieces of a long line again.
//
// With quotes, and no filter, echo or recoding to apply, the input is taken a buffer of lines at
// a time from `source`, which copies it: source(lines, in_record, lines_done) puts the next lines
// in `lines` and the number of lines before them that it took as records itself in `lines_done`,
// false at the end of the input; `in_record` tells it that a record is open. While none is
// open, `quick` takes the lines that it can from the buffer's `at` on (see quick_records); the
// others go to on_record as before.
template <class OnRecord, class Quick, class Source>
void read_records(Run& run, platform::TextInput& input, CaptureKind kind, bool echo, const bool& quiet, Spool* copy,
                  LossCounts* line_losses, platform::LineRecoder* recoder, OnRecord&& on_record, Quick&& quick,
                  Source&& source) {
  const RunSettings& settings = run.settings;
  LineCut cut(input, !run.options.csv, run.options.csv ? nullptr : line_losses);
  std::optional<char> separator;
  if (run.options.csv) separator = run.options.csv_separator;
  RecordSplitter splitter(separator, run.delimiters.separators());
  if (run.options.rest_of_line) splitter.take_rest_of_line();
  LineFilter filter(settings, run.options.csv, kind);
  std::string expanded;
  LossCounts not_counted;  // the pass that writes, which echoes, counts what -B cuts
  LossCounts& detab_losses = echo ? run.state.losses : not_counted;
  // False for the line that ends an inline block.
  auto take_line = [&](const platform::Line& line) {
    LineFilter::Verdict verdict = filter.check(line, splitter.in_record());
    if (verdict == LineFilter::Verdict::Drop) return true;
    if (verdict == LineFilter::Verdict::End) {
      run.state.inline_line_count = static_cast<std::int16_t>(filter.line_number() - 1 - filter.skip_count());
      return false;
    }
    std::string_view text(line.data, line.size);
    if (echo && settings.verbose && !quiet) {
      run.console.write(text);
      run.console.put('\n');
    }
    if (settings.detab)
      text =
          detab_line(text, settings.detab_width, recoder, run.options.encodings.keeps_utf8(), expanded, detab_losses);
    else if (recoder)
      text = recoder->recode(text);
    if (splitter.feed(text, line.has_newline, static_cast<std::size_t>(filter.line_number())))
      on_record(splitter, text);
    return true;
  };
  // With quotes a carriage return alone ends a line too, as in old Mac and spreadsheet exports:
  // the line is taken as the lines it holds. One that ends a piece of a longer line ends it.
  auto take = [&](const platform::Line& line) {
    if (!run.options.csv) return take_line(line);
    platform::Line rest = line;
    while (rest.size > 0) {
      const auto* cr = static_cast<const char*>(std::memchr(rest.data, '\r', rest.size));
      if (!cr) break;
      auto size = static_cast<std::size_t>(cr - rest.data);
      if (!take_line(platform::Line{rest.data, size, true})) return false;
      rest = platform::Line{cr + 1, rest.size - size - 1, line.has_newline};
      if (rest.size == 0 && !line.has_newline) return true;
    }
    return take_line(rest);
  };
  if (run.options.csv && filter.takes_all() && !recoder) {
    platform::LineBytes lines;
    std::size_t lines_done = 0;
    while (source(lines, splitter.in_record(), lines_done)) {
      filter.count_lines(lines_done);
      const char* at = lines.data;
      const char* end = at + lines.size;
      while (at < end) {
        if (!splitter.in_record()) {
          filter.count_lines(quick(at, end));
          if (at == end) break;
        }
        platform::LineExtent extent = platform::line_extent(at, static_cast<std::size_t>(end - at), kMaxLine, lines.end);
        take(platform::Line{at, extent.chars, extent.has_newline});
        at += extent.taken;
      }
    }
  } else {
    platform::Line line;
    while (read_line_whole_characters(input, line, recoder, cut.max_chars())) {
      if (copy) copy->write(line);
      if (!take(line)) {
        // The whole line ends the block, also when it is longer than one piece.
        while (!line.has_newline && input.read_line(line, cut.max_chars())) {
        }
        break;
      }
    }
  }
  if (splitter.finish()) on_record(splitter, std::string_view());
  if (input.failed()) fatal(run.console, ErrorCode::CantReadFile);
}

// The input's next buffer of lines, copied to `copy`; false at the end of the input.
bool take_lines(platform::TextInput& input, Spool* copy, platform::LineBytes& lines) {
  if (!input.take_lines(lines, kMaxLine)) return false;
  if (copy) copy->write_bytes(lines.data, lines.size);
  return true;
}

// The lines of a buffer that CsvLineSplitter splits, one after the other from `at` while it
// splits them and each has no more values than the header names (`columns`, 0 for no header):
// each record goes to `on_values`, which is false when it takes no more after it. Moves `at` past the
// lines taken and returns their number. Such a record needs no warning.
template <class OnValues>
std::size_t quick_records(const CsvLineSplitter& splitter, std::size_t columns, const char*& at, const char* end,
                          OnValues&& on_values) {
  std::string_view values[CsvLineSplitter::kMaxValues];
  std::size_t lines = 0;
  for (;;) {
    std::size_t count = 0;
    std::size_t taken = splitter.split(at, static_cast<std::size_t>(end - at), values, count);
    if (taken == 0 || (columns > 0 && count > columns)) return lines;
    bool more = on_values(std::span<const std::string_view>(values, count));
    at += taken;
    ++lines;
    if (!more) return lines;
  }
}

// The first pass on worker threads: this thread reads the input a buffer at a time (copying it
// as it goes) and hands the buffers out; a worker guesses the quick records of its block from
// the block's first line on, on the chance that no record is open there, and the blocks come
// back in input order. At most workers + 2 blocks are in flight, so memory stays the same
// whatever the input's size.
class ParallelGuess {
 public:
  struct Block {
    StructureGuess guess;       // of the quick records from the block's start, a line each
    platform::LineBytes rest;   // the lines after them
    platform::LineBytes lines;  // all of the block's lines
  };

  // Throws std::system_error, having read nothing, when the system starts no thread.
  ParallelGuess(platform::TextInput& input, Spool* copy, char separator, std::size_t columns, int workers)
      : input_(input), copy_(copy), splitter_(separator), columns_(columns),
        slots_(static_cast<std::size_t>(workers) + 2) {
    try {
      for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      if (workers_.empty()) throw;  // the ones there do
    }
  }
  ParallelGuess(const ParallelGuess&) = delete;
  ParallelGuess& operator=(const ParallelGuess&) = delete;
  ~ParallelGuess() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    block_read_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  // The next block in input order, valid until the next call; null at the end of the input.
  // Rethrows what a worker met (no memory).
  const Block* next() {
    // The block handed out before is done with: its slot, and every free one, takes a buffer.
    while (more_ && read_ - handed_ < slots_.size()) {
      Slot& slot = slots_[read_ % slots_.size()];
      platform::LineBytes lines;
      more_ = take_lines(input_, copy_, lines);
      if (!more_) break;
      std::size_t needed = lines.size + platform::TextInput::kReadSpare;
      if (slot.capacity < needed) {
        slot.text.reset(new char[needed]);
        slot.capacity = needed;
      }
      std::memcpy(slot.text.get(), lines.data, lines.size);
      std::memset(slot.text.get() + lines.size, 0, platform::TextInput::kReadSpare);
      slot.block.lines = lines;
      slot.block.lines.data = slot.text.get();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.done = false;
        ++read_;
      }
      block_read_.notify_one();
    }
    if (handed_ == read_) return nullptr;
    Slot& slot = slots_[handed_ % slots_.size()];
    std::unique_lock<std::mutex> lock(mutex_);
    block_done_.wait(lock, [&] { return failure_ || slot.done; });
    if (failure_) std::rethrow_exception(failure_);
    ++handed_;
    return &slot.block;
  }

 private:
  struct Slot {
    std::unique_ptr<char[]> text;
    std::size_t capacity = 0;
    Block block;
    bool done = false;
  };

  void work() {
    try {
      for (;;) {
        Slot* slot = nullptr;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          block_read_.wait(lock, [this] { return stopping_ || taken_ < read_; });
          if (stopping_) return;
          slot = &slots_[taken_++ % slots_.size()];
        }
        Block& block = slot->block;
        block.guess = StructureGuess();
        const char* at = block.lines.data;
        const char* end = at + block.lines.size;
        quick_records(splitter_, columns_, at, end, [&](std::span<const std::string_view> values) {
          block.guess.add_record(values, true);  // in the block, with its spare bytes
          return true;
        });
        block.rest = block.lines;
        block.rest.data = at;
        block.rest.size = static_cast<std::size_t>(end - at);
        if (block.guess.records() > 0) block.rest.within_line = false;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          slot->done = true;
        }
        block_done_.notify_one();  // only the reading thread waits for this
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
      block_done_.notify_all();
    }
  }

  platform::TextInput& input_;
  Spool* copy_;
  CsvLineSplitter splitter_;
  std::size_t columns_;
  std::vector<Slot> slots_;  // block n in slots_[n % size]
  bool more_ = true;         // the input has not ended
  std::size_t read_ = 0;     // blocks read
  std::size_t taken_ = 0;    // blocks a worker has begun
  std::size_t handed_ = 0;   // blocks handed out
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable block_read_;  // the workers wait for a block
  std::condition_variable block_done_;  // the reading thread waits for its next block
  std::vector<std::thread> workers_;
};

// The conversion of the records that the quick split takes, for convert_lines, and so also on
// worker threads.
class QuickConverter final : public RecordPlan::LineConverter {
 public:
  QuickConverter(char separator, std::size_t columns) : splitter_(separator), columns_(columns) {}

  std::size_t convert(const RecordPlan& plan, platform::LineBytes& lines, char* out, std::size_t max_records,
                      LossCounts& losses) const override {
    const char* at = lines.data;
    const char* end = at + lines.size;
    std::size_t made = 0;
    if (max_records > 0)
      quick_records(splitter_, columns_, at, end, [&](std::span<const std::string_view> values) {
        convert_values(plan, values, out + made * plan.record_length, losses);
        return ++made < max_records;
      });
    if (made > 0) lines.within_line = false;
    lines.data = at;
    lines.size = static_cast<std::size_t>(end - at);
    return made;
  }

 private:
  CsvLineSplitter splitter_;
  std::size_t columns_;
};

// The first pass: the structure that holds every record (the header's names, if any, naming the
// columns). With `report` the warnings about the input are given here, since no second pass
// follows.
InferredStructure infer_from(Run& run, platform::TextInput& input, CaptureKind kind, bool header_line, Spool* copy,
                             bool report) {
  StructureGuess guess;
  std::vector<std::string> names;
  bool header_pending = header_line;
  std::size_t columns = 0;
  std::size_t longest_line = 0, long_lines = 0;
  const bool quiet = true;
  // A pass that another follows recodes with a copy, so that what it cannot recode is counted once.
  std::optional<platform::LineRecoder> scratch;
  platform::LineRecoder* recoder = nullptr;
  if (run.options.encodings.recodes()) recoder = report ? &run.recoder : &scratch.emplace(run.recoder);
  CsvLineSplitter splitter(run.options.csv_separator);
  auto quick = [&](const char*& at, const char* end) -> std::size_t {
    if (header_pending) return 0;
    return quick_records(splitter, columns, at, end, [&](std::span<const std::string_view> values) {
      guess.add_record(values, true);  // in the input's buffer, with its spare bytes
      return true;
    });
  };
  // Once the header is read and no record is open, the rest of the input is guessed on worker
  // threads, block by block, where there are more than one: each block's quick records there,
  // and its other lines here as one thread reads them. A block that begins inside an open record
  // is read here whole.
  int threads = capture_threads(run.options.threads);
  std::optional<ParallelGuess> parallel;
  auto source = [&](platform::LineBytes& lines, bool in_record, std::size_t& lines_done) {
    lines_done = 0;
    if (!parallel && threads > 1 && !header_pending && !in_record) {
      try {
        parallel.emplace(input, copy, run.options.csv_separator, columns, threads);
      } catch (const std::system_error&) {
        threads = 1;
      }
    }
    if (!parallel) return take_lines(input, copy, lines);
    const ParallelGuess::Block* block = parallel->next();
    if (!block) return false;
    if (in_record) {
      lines = block->lines;
      return true;
    }
    guess.merge(block->guess);
    lines_done = block->guess.records();
    lines = block->rest;
    return true;
  };
  // A capture counts its cut lines here, where it first reads them: the copy for the second pass
  // holds them cut.
  LossCounts* line_losses = report ? nullptr : &run.state.losses;
  read_records(run, input, kind, false, quiet, copy, line_losses, recoder,
               [&](const RecordSplitter& record, std::string_view line) {
    std::span<const std::string_view> values = record.values();
    if (header_pending) {
      header_pending = false;
      columns = header_columns(values);
      if (report) report_header(run, record, columns);
      if (columns > 0) names = names_from_header(values);
      return;
    }
    if (report) report_record(run, record, columns);
    if (columns > 0 && values.size() > columns) values = values.first(columns);
    guess.add_record(values);
    longest_line = std::max(longest_line, line.size());
    if (line.size() > kMaxCharacterWidth) ++long_lines;
  }, quick, source);
  guess.add_columns(names.size());
  std::optional<DateOrder> given;
  if (run.date_order_given || run.options.date_order) given = run.date_order;
  InferredStructure structure = infer_structure(guess, names, given, run.options.memo);
  std::size_t columns_seen = std::max(names.size(), guess.widest_record());
  if (columns_seen > kMaxFields) structure.dropped_columns = columns_seen - kMaxFields;
  // Split at the delimiters, a table of one character field stores each line whole; with --memo,
  // lines longer than a character field holds make it a memo field, which stores them whole too.
  if (!run.options.csv && structure.fields.size() == 1 &&
      (structure.fields[0].type == 'C' || structure.fields[0].type == 'M')) {
    FieldDef& field = structure.fields[0];
    if (run.options.memo && longest_line > kMaxCharacterWidth) {
      field.type = 'M', field.width = 10;
      structure.cut_values = 0;
    } else {
      field.type = 'C';
      field.width = static_cast<std::int16_t>(std::clamp<std::size_t>(longest_line, 1, kMaxCharacterWidth));
      structure.cut_values = long_lines;
    }
  }
  return structure;
}

// The pass that writes: the header line (with `header_line`) names the fields (when
// `name_fields`, C 78 each) or is skipped, and every other record is stored. A header line that
// names no columns leaves them to the first record, FIELD1 and on; an input with no record gives
// the one character field named after the table. The lines cut are counted in `line_losses`
// when it is given: a second pass reads what the first one counted.
void write_records(Run& run, platform::TextInput& input, CaptureKind kind, const RecordRules& rules, bool header_line,
                   bool name_fields, LossCounts* line_losses) {
  const RunSettings& settings = run.settings;
  const RecordSink sink = record_sink(run);
  bool header_pending = header_line;
  bool fields_pending = name_fields;
  auto name_the_fields = [&](std::span<const std::string_view> names) {
    InferredStructure named;
    std::size_t kept = std::min(names.size(), kMaxFields);
    named.dropped_columns = names.size() - kept;
    for (std::string& name : names_from_header(names.first(kept)))
      named.fields.push_back(FieldDef{std::move(name), 'C', 78, 0});
    add_inferred_fields(run, named);
    fields_pending = false;
  };
  std::size_t columns = 0;
  // The quick records are converted by a plan, made once the header line has named the fields
  // and told their number.
  std::optional<QuickConverter> converter;
  std::optional<RecordPlan> plan;
  auto quick = [&](const char*& at, const char* end) -> std::size_t {
    if (header_pending || fields_pending) return 0;
    if (!plan) {
      plan.emplace(plan_record(rules));
      plan->converter = &converter.emplace(run.options.csv_separator, columns);
    }
    if (plan->line_by_line) return 0;
    platform::LineBytes part{at, static_cast<std::size_t>(end - at)};
    std::size_t lines = write_records(sink, *plan, part, kMaxLine);
    at = part.data;
    return lines;
  };
  // Once the plan is made and no record is open, the rest of the input is converted on worker
  // threads, block by block, where there are more than one: each block's quick records are
  // converted there, and its other lines here, as the single thread reads them. A block that
  // begins inside an open record is read here whole.
  int threads = capture_threads(run.options.threads);
  std::optional<ParallelConverter> parallel;
  auto source = [&](platform::LineBytes& lines, bool in_record, std::size_t& lines_done) {
    lines_done = 0;
    if (!parallel && threads > 1 && plan && !plan->line_by_line && !in_record) {
      try {
        parallel.emplace(*plan, input, kMaxLine, threads);
      } catch (const std::system_error&) {
        threads = 1;  // the system starts no thread: this one reads on
      }
    }
    if (!parallel) return input.take_lines(lines, kMaxLine);
    ParallelConverter::Block block;
    if (!parallel->next(block)) return false;
    if (in_record) {
      lines = block.lines;
      return true;
    }
    if (parallel->add_to(run.table, block, sink.losses) != dbf::Status::Ok) fatal(run.console, ErrorCode::CantWriteFile);
    lines_done = block.count;
    lines = block.rest;
    return true;
  };
  read_records(run, input, kind, true, header_pending, nullptr, line_losses,
               run.options.encodings.recodes() ? &run.recoder : nullptr,
               [&](const RecordSplitter& record, std::string_view line) {
                 std::span<const std::string_view> values = record.values();
                 if (header_pending) {
                   header_pending = false;
                   columns = header_columns(values);
                   report_header(run, record, columns);
                   if (name_fields) {
                     if (columns > 0) name_the_fields(values);
                   } else if (run.table.appending()) {
                     match_header_line(run, columns > 0 ? names_from_header(values) : std::vector<std::string>{});
                   }
                   return;
                 }
                 if (fields_pending) name_the_fields(std::vector<std::string_view>(values.size()));
                 report_record(run, record, columns);
                 if (run.options.csv)
                   write_record(sink, rules, values);
                 else
                   write_record(sink, rules, line);
                 if (settings.safe_mode && run.table.record_count() % 8 == 0) safe_flush(run);
               },
               quick, source);
  if (fields_pending) name_the_fields({});
}

}  // namespace

bool capture_makes_fields(const Run& run) {
  if (!run.table.is_open() || run.table.header_finished() || run.fields.count() != 0) return false;
  // A table added to has its fields: a header line is matched against them, and a structure
  // is inferred only when asked for, to be checked against them.
  if (run.table.appending()) return run.options.inference == OptionSettings::Inference::On;
  return run.options.header_line || infers_structure(run.options);
}

void delimited_capture(Run& run, platform::TextInput& input, CaptureKind kind, const std::string& reopen) {
  if (kind == CaptureKind::Input) skip_byte_order_mark(input, run.options.encodings, true);
  bool makes_fields = capture_makes_fields(run);
  // The header line is the first line of the table's first capture: a script's later captures
  // into the same table are records from their first line on.
  bool header_line = run.options.header_line && !run.state.header_line_read;
  run.state.header_line_read = true;
  RecordRules rules = record_rules(run);
  rules.years = TwoDigitYears::Posix;
  rules.empty_is_null = true;
  rules.recoder = nullptr;  // the records are recoded as they are read
  if (!makes_fields || !infers_structure(run.options)) {
    if (!makes_fields) finish_header(run);
    write_records(run, input, kind, rules, header_line, makes_fields, &run.state.losses);
    run.state.capture_done = true;
    return;
  }

  // The structure from a first pass, then the records from a second one.
  TwoReadings readings(run, input, kind, reopen);
  InferredStructure structure = infer_from(run, input, kind, header_line, readings.copy(), false);
  add_inferred_fields(run, structure);
  rules.date_order = structure.date_order;
  rules.memo = record_rules(run).memo;  // a memo field inferred with --memo made the memo file
  write_records(run, readings.second(), kind, rules, header_line, false, nullptr);
  run.state.capture_done = true;
}

void print_inferred_structure(Run& run, platform::TextInput& input) {
  skip_byte_order_mark(input, run.options.encodings, true);
  print_structure(run, infer_from(run, input, CaptureKind::Input, run.options.header_line, nullptr, true));
}

}  // namespace tabsnap
