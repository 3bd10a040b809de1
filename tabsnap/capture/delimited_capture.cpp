#include "tabsnap/capture/delimited_capture.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tabsnap/capture/capture_plan.h"
#include "tabsnap/capture/inferred_fields.h"
#include "tabsnap/capture/line_filter.h"
#include "tabsnap/capture/line_source.h"
#include "tabsnap/capture/block_ring.h"
#include "tabsnap/capture/conversion_job.h"
#include "tabsnap/capture/spool.h"
#include "tabsnap/csv/csv_blocks.h"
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
// A note made on a worker thread numbers its line from its block's start, after `lines_before`.
void report_note(Run& run, const RecordNote& note, bool unclosed_quote, std::size_t lines_before = 0) {
  std::size_t line = lines_before + note.line;
  if (note.extra_values)
    warn_about_input_line(run.console, line, "more values than the header names; the extra ones are ignored");
  if (unclosed_quote) warn_about_input_line(run.console, line, "quote not closed by the end of the input");
  if (note.cut) warn_about_input_line(run.console, line, "record longer than 1 MiB or 4096 values; the rest is dropped");
}

void report_record(Run& run, const RecordSplitter& record, std::size_t header_columns) {
  report_note(run, note_record(record, header_columns, run.settings.quiet), record.unclosed_quote());
}

// What one thread prints of the records of a block that a worker converted, from its record
// `first` (from 0) up to the record `last` (not included): each record's echo, then its warnings.
void report_block(Run& run, const ConversionJob::Result& result, std::size_t lines_before, std::size_t first,
                  std::size_t last) {
  std::string_view echo = result.echo;
  std::size_t echoed = first > 0 && first <= result.echo_ends.size() ? result.echo_ends[first - 1] : 0;
  auto echo_up_to = [&](std::size_t records) {  // the lines of the records before the record `records`
    if (records == 0 || records > result.echo_ends.size()) return;
    run.console.write(echo.substr(echoed, result.echo_ends[records - 1] - echoed));
    echoed = result.echo_ends[records - 1];
  };
  for (std::size_t i = 0; i < result.notes.size(); ++i) {
    std::size_t record = result.note_records[i];
    if (record < first) continue;
    if (record >= last) break;
    echo_up_to(record + 1);
    report_note(run, result.notes[i], false, lines_before);
  }
  echo_up_to(last);
}

// One reading of the input's records: where they come from and what the reading does beside
// handing them on.
struct RecordReading {
  platform::TextInput& input;
  CaptureKind kind;
  bool writes = false;       // the pass that writes: it echoes lines under -v and counts what -B cuts
  bool header_line = false;  // the first record is a header line, whose lines are not echoed
  Spool* copy = nullptr;     // where the lines read are copied, as they are read
  LossCounts* line_losses = nullptr;         // where the lines cut are counted, when given
  platform::LineRecoder* recoder = nullptr;  // recodes the lines before they are split
};

// Whether worker threads may filter the lines of a capture read with quotes, where no record is
// open (LineFilter::verdict_on: -T's blank lines, the "#END" line; the lines that -K skips are
// read first on the capture's thread): not where a step depends on more than the line (safe
// mode's flushes, -B's expansion, the script's own inline block), nor on an input that is no
// regular file, where reading ahead past an "#END" line would wait for input. Nor with -G or -V:
// one thread judges and echoes a line longer than a piece piece by piece, each piece also split
// at its carriage returns alone, so what -G drops and where -V's echo breaks a line depend on
// where the pieces are cut, which a worker, a block or a buffer that begins inside such a line
// does not know.
bool filters_on_workers(const Run& run, const CapturePlan& capture, const RecordReading& reading) {
  const RunSettings& settings = run.settings;
  return capture.quote_separator && capture.threads > 1 && reading.kind == CaptureKind::Input && !settings.safe_mode &&
         !settings.detab && !settings.ignore_lines && !settings.verbose && reading.input.reread_position() >= 0;
}

// Reads the input's records through the filters and hands each to on_record with the line that
// ended it (the whole record when it is split at the delimiters). With a recoder the lines are
// recoded before they are split (quotes and separators are ASCII), so that values and widths are
// the table's. Split at the delimiters, lines are read whole, as in every table of several
// fields; with quotes the reader joins the pieces of a long line again.
//
// With quotes, and no filter to apply or one that workers may apply (filters_on_workers), the
// input is taken a buffer of lines at a time from `source`, which copies it: source(lines,
// in_record, lines_before, lines_done) puts the next lines in `lines` and the number of lines
// before them that it took as records itself in `lines_done`, false at the end of the input;
// `in_record` tells it that the lines must be read here (a record is open, or -K still skips
// lines), `lines_before` how many input lines came before. While none is open, quick(at, end,
// splits) takes the lines that it can from the buffer's `at` on (see quick_records; only ASCII
// ones where lines are recoded, and only lines that the filter takes as they are, see
// judged_lines_end), at every line's start, also after a carriage return alone; `splits` is
// false where the line there is one that no quick record is (a carriage return alone ends it
// too, or the lines there are pieces). The others go to on_record as before.
template <class OnRecord, class Quick, class Source>
void read_records(Run& run, const CapturePlan& capture, RecordReading reading, OnRecord&& on_record, Quick&& quick,
                  Source&& source) {
  platform::TextInput& input = reading.input;
  platform::LineRecoder* recoder = reading.recoder;
  CharacterPieces pieces(input, recoder);
  const RunSettings& settings = run.settings;
  const bool quotes = capture.quote_separator.has_value();
  LineCut cut(input, !quotes, quotes ? nullptr : reading.line_losses);
  RecordSplitter splitter(capture.quote_separator, run.settings.delimiters.separators());
  if (run.settings.rest_of_line) splitter.take_rest_of_line();
  LineFilter filter(settings, quotes, reading.kind);
  std::string expanded;
  // The pass that writes, which echoes, counts what -B cuts and the records a quote runs together.
  LossCounts not_counted;
  LossCounts& pass_losses = reading.writes ? run.state.losses : not_counted;
  // False for the line that ends an inline block.
  auto take_line = [&](const platform::Line& line) {
    LineFilter::Verdict verdict = filter.check(line, splitter.in_record());
    if (verdict == LineFilter::Verdict::Drop) return true;
    if (verdict == LineFilter::Verdict::End) {
      return false;
    }
    std::string_view text(line.data, line.size);
    if (reading.writes && settings.verbose && !reading.header_line) {
      run.console.write(text);
      run.console.put('\n');
    }
    if (settings.detab)
      text =
          detab_line(text, settings.detab_width, recoder, run.settings.encodings.keeps_utf8(), expanded, pass_losses);
    else if (recoder)
      text = recoder->recode(text);
    if (splitter.feed(text, line.has_newline, static_cast<std::size_t>(filter.line_number()))) {
      on_record(splitter, text);
      reading.header_line = false;  // read: the lines that follow are echoed
    }
    return true;
  };
  auto take = [&](const platform::Line& line) {
    return quotes ? take_csv_line(line, take_line) : take_line(line);
  };
  if (quotes && (filter.takes_all() || filters_on_workers(run, capture, reading))) {
    platform::LineBytes lines;
    std::size_t lines_done = 0;
    bool ended = false;
    while (!ended && source(lines, splitter.in_record() || !filter.past_skipped_lines(),
                            static_cast<std::size_t>(filter.line_number()), lines_done)) {
      filter.count_lines(lines_done);
      const char* at = lines.data;
      const char* end = at + lines.size;
      while (at < end && !ended) {
        if (!splitter.in_record() && filter.past_skipped_lines()) {
          filter.count_lines(quick(at, end, true));
          if (at == end) break;
        }
        platform::LineExtent extent = platform::line_extent(at, static_cast<std::size_t>(end - at), kMaxLine, lines.end,
                                                            recoder && recoder->reads_utf8());
        const char* line_end = at + extent.chars;
        // A carriage return alone ends a line too, as take_csv_line reads them; where it ends a
        // record, the next may be taken here as at a line's start.
        auto next_cr = [&] {
          return static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(line_end - at)));
        };
        bool split = false, moved = false;
        for (const char* cr = next_cr(); cr;) {
          split = true;
          ended = !take_line(platform::Line{at, static_cast<std::size_t>(cr - at), true});
          at = cr + 1;
          if (ended) break;
          cr = next_cr();
          if (!splitter.in_record() && filter.past_skipped_lines()) {
            const char* from = at;
            filter.count_lines(quick(at, end, !cr && extent.has_newline));
            if ((moved = at != from)) break;
          }
        }
        if (ended || moved) continue;
        // The rest of the line, but for nothing after a carriage return that ends a piece.
        if (!split || at < line_end || extent.has_newline)
          ended = !take_line(platform::Line{at, static_cast<std::size_t>(line_end - at), extent.has_newline});
        at = line_end + (extent.taken - extent.chars);
      }
    }
    // The blocks read ahead past the "#END" line are no lines of the capture, nor is what their
    // reading met.
    if (ended) return;
  } else {
    platform::Line line;
    while (input.read_line(line, cut.max_chars())) {
      if (reading.copy) reading.copy->write(line);
      if (!take(line)) {
        // The whole line ends the block, also when it is longer than one piece.
        while (!line.has_newline && input.read_line(line, cut.max_chars())) {
        }
        break;
      }
    }
  }
  // A record that an interrupt left open is not the input's.
  if (input.interrupted()) throw Interrupted{};
  if (splitter.finish()) {
    // A quote that nothing closed ran the lines after its own into its record.
    if (splitter.unclosed_quote())
      pass_losses.records_merged += static_cast<std::uint64_t>(filter.line_number()) - splitter.first_line();
    on_record(splitter, std::string_view());
  }
  check_input_end(run, input);
}

// A block of the ring that began inside a record, which this thread reads from its start, as
// the lines after the record before it, until it meets the worker's reading at one of the
// block's marks: from there on the worker's records are this thread's.
template <class Block>
class OpenBlock {
 public:
  // After `lines_before` input lines; `after_cr` when the lines before ended with a carriage
  // return, which ended a line. A block that begins inside a line is read from the line's end
  // (see read_csv_block), so after such a carriage return, from its second line.
  void open(const Block& block, std::size_t lines_before, bool after_cr) {
    block_ = &block, lines_before_ = lines_before;
    if (block.lines.within_line && after_cr) ++lines_before_;
  }
  void close() { block_ = nullptr; }

  // The records that quick(at, end) takes at `at`, where no record is open (see quick_records),
  // when `splits` (no carriage return alone ends the line there); in the open block, those up to
  // the first of its marks that this thread reaches, and where it stands at one, the block's
  // records after it, which take(block, lines_before, mark) takes, giving the lines they took:
  // `at` moves past them.
  template <class Quick, class Take>
  std::size_t quick(const char*& at, const char* end, bool splits, Quick&& quick, Take&& take) {
    auto quick_here = [&](const char*& from, const char* to) { return splits ? quick(from, to) : std::size_t{0}; };
    if (!block_) return quick_here(at, end);
    std::size_t lines = 0;
    if (const CsvBlockMark* mark = quick_records_to_mark(block_->result.marks, at, end, lines, quick_here)) {
      lines += take(*block_, lines_before_, mark);
      at = block_->result.rest.data;
      block_ = nullptr;
    }
    return lines;
  }

 private:
  const Block* block_ = nullptr;
  std::size_t lines_before_ = 0;  // the input lines before the block's
};

// The input's next buffer of lines, copied to `copy`; false at the end of the input.
bool take_copied_lines(platform::TextInput& input, Spool* copy, platform::LineBytes& lines) {
  if (!input.take_lines(lines, kMaxLine)) return false;
  if (copy) copy->write_bytes(lines.data, lines.size);
  return true;
}

// The first pass's job on worker threads: the records of a block guessed from the block's
// first line on, on the chance that no record is open there, and with `report` the notes that
// they need.
class GuessJob {
 public:
  struct Result {
    // The guess of the records from the block's start, in parts: the first up to the record
    // after which the first of `marks` stands, each of the others from there up to the next
    // mark's record (or the last record), so that the records after any mark can be taken.
    std::vector<StructureGuess> parts;
    CsvBlockMarks marks;
    std::size_t lines = 0;     // the input lines that they took
    std::vector<RecordNote> notes;
    std::uint64_t replaced = 0;  // '?' written for them, with a converter
    platform::LineBytes rest;  // the lines after them
  };

  // With `converter`, the lines are recoded before they are read, as the capture's thread
  // recodes them; with `filter`, the capture's line filter judges the lines at which no record is
  // open.
  GuessJob(char separator, std::size_t columns, bool report, bool quiet, const platform::TextConverter* converter,
           const LineFilter* filter)
      : splitter_(separator),
        separator_(separator),
        columns_(columns),
        report_(report),
        quiet_(quiet),
        converter_(converter),
        filter_(filter) {}

  void work(const platform::LineBytes& lines, Result& result) const {
    result.parts.assign(1, StructureGuess());
    result.notes.clear();
    result.replaced = 0;
    std::size_t records = 0;
    auto add_record = [&](std::span<const std::string_view> values, bool padded) {
      result.parts.back().add_record(values, padded);
      if (CsvBlockMarks::slot(++records) < CsvBlockMarks::kMarks) result.parts.emplace_back();
      return true;
    };
    // A block of more than ASCII is read recoded; its records end where a piece of it ends, or
    // the capture's thread reads the block.
    platform::LineBytes read_lines = lines;
    std::optional<RecodedBlock> recoded;
    if (converter_ && platform::ascii_length(lines.data, lines.size) < lines.size)
      read_lines = recoded.emplace(*converter_).recode(lines);
    RecordSplitter reader(separator_, no_delimiters_);
    auto read_block = [&](auto&& judge) {
      return read_csv_block(
          splitter_, columns_, reader, read_lines,
          [&](std::span<const std::string_view> values) {
            return add_record(values, true);  // in the block, with its spare bytes
          },
          [&](const RecordSplitter& record) {
            RecordNote note = note_record(record, columns_, quiet_);
            if (report_ && note.any()) result.notes.push_back(note);
            std::span<const std::string_view> values = record.values();
            if (columns_ > 0 && values.size() > columns_) values = values.first(columns_);
            return add_record(values, false);
          },
          judge);
    };
    CsvBlockRead read = filter_ ? read_block(FilterJudge{*filter_}) : read_block(TakeEveryLine{});
    const char* stop = read.end;
    if (recoded && !recoded->original(read.end, stop, result.replaced)) {
      result.parts.assign(1, StructureGuess()), result.notes.clear(), result.replaced = 0;
      read.lines = 0, read.marks.clear();
    }
    result.marks = recoded ? recoded->original(read.marks) : read.marks;
    result.lines = read.lines;
    result.rest = lines;
    result.rest.data = stop;
    result.rest.size = lines.size - static_cast<std::size_t>(stop - lines.data);
    if (stop != lines.data) result.rest.within_line = false;
  }

 private:
  CsvLineSplitter splitter_;
  char separator_;
  std::size_t columns_;
  bool report_;
  bool quiet_;
  const platform::TextConverter* converter_;
  const LineFilter* filter_;
  Separators no_delimiters_;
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
InferredStructure infer_from(Run& run, const CapturePlan& capture, platform::TextInput& input, CaptureKind kind,
                             bool header_line, Spool* copy,
                             bool report) {
  StructureGuess guess;
  std::vector<std::string> names;
  bool header_pending = header_line;
  std::size_t columns = 0;
  std::size_t longest_line = 0, long_lines = 0;
  // A pass that another follows recodes with a recoder of its own, whose count is dropped, so
  // that what it cannot recode is counted once.
  std::optional<platform::LineRecoder> scratch;
  platform::LineRecoder* recoder = nullptr;
  if (run.settings.encodings.recodes()) recoder = report ? &run.recoder : &scratch.emplace(run.text_converter);
  const char separator = capture.quote_separator.value_or(',');
  CsvLineSplitter splitter(separator);
  // Once the header is read, the rest of the input is guessed on worker threads, block by block,
  // where there are more than one: each block's records there, up to a record that runs on past
  // the block's end. A block that begins inside a record or a line is read here up to the first
  // of the block's marks that this thread reaches (see OpenBlock).
  int threads = capture.threads;
  using GuessRing = BlockRing<GuessJob>;
  std::optional<GuessRing> ring;
  OpenBlock<GuessRing::Block> open_block;
  // The block's records, after `from` (one of its marks) when given, with their warnings, and
  // the input lines that they took.
  auto take_block = [&](const GuessRing::Block& block, std::size_t lines_before, const CsvBlockMark* from) {
    const GuessJob::Result& result = block.result;
    for (std::size_t part = from ? CsvBlockMarks::slot(from->records) + 1 : 0; part < result.parts.size(); ++part)
      guess.merge(result.parts[part]);
    if (report) run.state.characters_replaced += result.replaced - (from ? from->replaced : 0);
    std::size_t lines_from = from ? from->lines : 0;
    for (const RecordNote& note : result.notes)
      if (note.line > lines_from) report_note(run, note, false, lines_before);
    return result.lines - lines_from;
  };
  // The lines that the capture's filter drops or must look at are left to it.
  LineFilter line_filter(run.settings, true, kind);
  const LineFilter* filter = line_filter.takes_all() ? nullptr : &line_filter;
  JudgedLines judged;  // forgotten at each buffer
  auto quick_lines = [&](const char*& at, const char* end) -> std::size_t {
    if (recoder) end = ascii_lines_end(at, end);  // other lines are split as they are recoded
    if (filter) end = judged.end(at, end, FilterJudge{*filter});
    return quick_records(splitter, columns, at, end, [&](std::span<const std::string_view> values) {
      guess.add_record(values, true);  // in the input's buffer, with its spare bytes
      return true;
    });
  };
  auto quick = [&](const char*& at, const char* end, bool splits) -> std::size_t {
    if (header_pending) return 0;
    return open_block.quick(at, end, splits, quick_lines, take_block);
  };
  auto source = [&](platform::LineBytes& lines, bool in_record, std::size_t lines_before, std::size_t& lines_done) {
    const bool after_cr = lines.size > 0 && lines.data[lines.size - 1] == '\r';  // before the next are taken
    lines_done = 0;
    open_block.close();
    judged.forget();
    if (!ring && threads > 1 && !header_pending) {
      auto copy_block = [copy](const platform::LineBytes& block) {
        if (copy) copy->write_bytes(block.data, block.size);
      };
      if (!start_block_ring(
              ring, input, kMaxLine, threads,
              GuessJob(separator, columns, report, run.settings.quiet, recoder ? &run.text_converter : nullptr, filter),
              copy_block))
        threads = 1;  // the system starts no thread: this one reads on
    }
    if (!ring) return take_copied_lines(input, copy, lines);
    const GuessRing::Block* block = ring->next();
    if (!block) return false;
    if (in_record || block->lines.within_line) {  // its reading began elsewhere (see read_csv_block)
      lines = block->lines;
      open_block.open(*block, lines_before, after_cr);
      return true;
    }
    lines_done = take_block(*block, lines_before, nullptr);
    lines = block->result.rest;
    return true;
  };
  // A capture counts its cut lines here, where it first reads them: the copy for the second pass
  // holds them cut.
  LossCounts* line_losses = report ? nullptr : &run.state.losses;
  RecordReading reading{.input = input, .kind = kind, .header_line = header_line, .copy = copy,
                        .line_losses = line_losses, .recoder = recoder};
  read_records(run, capture, reading, [&](const RecordSplitter& record, std::string_view line) {
    std::span<const std::string_view> values = record.values();
    if (header_pending) {
      header_pending = false;
      columns = header_columns(values);
      if (report) report_header(run, record, columns);
      if (columns > 0) names = names_from_header(values, run.settings.encodings.table);
      return;
    }
    if (report) report_record(run, record, columns);
    if (columns > 0 && values.size() > columns) values = values.first(columns);
    guess.add_record(values);
    longest_line = std::max(longest_line, line.size());
    if (line.size() > kMaxCharacterWidth) ++long_lines;
  }, quick, source);
  guess.add_columns(names.size());
  InferredStructure structure = infer_structure(guess, names, capture.date_order, run.settings.memo);
  std::size_t columns_seen = std::max(names.size(), guess.widest_record());
  if (columns_seen > kMaxFields) structure.dropped_columns = columns_seen - kMaxFields;
  // Split at the delimiters, a table of one character field stores each line whole; with --memo,
  // lines longer than a character field holds make it a memo field, which stores them whole too.
  if (!capture.quote_separator && structure.fields.size() == 1 &&
      (structure.fields[0].type == 'C' || structure.fields[0].type == 'M')) {
    FieldDef& field = structure.fields[0];
    if (run.settings.memo && longest_line > kMaxCharacterWidth) {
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
void write_pass(Run& run, const CapturePlan& capture, platform::TextInput& input, CaptureKind kind,
                const RecordRules& rules, bool header_line, bool name_fields, LossCounts* line_losses) {
  const RunSettings& settings = run.settings;
  const RecordSink sink = record_sink(run);
  bool header_pending = header_line;
  bool fields_pending = name_fields;
  auto name_the_fields = [&](std::span<const std::string_view> names) {
    InferredStructure named;
    std::size_t kept = std::min(names.size(), kMaxFields);
    named.dropped_columns = names.size() - kept;
    for (std::string& name : names_from_header(names.first(kept), run.settings.encodings.table))
      named.fields.push_back(FieldDef{std::move(name), 'C', 78, 0});
    add_inferred_fields(run, named);
    fields_pending = false;
  };
  std::size_t columns = 0;
  // The quick records are converted by a plan, made once the header line has named the fields
  // and told their number.
  std::optional<QuickConverter> converter;
  std::optional<RecordPlan> plan;
  const bool recodes = run.settings.encodings.recodes();
  // Once the plan is made, the rest of the input is converted on worker threads, block by
  // block, where there are more than one: each block's records are converted there, up to a
  // record that runs on past the block's end, and their warnings given here in their place. A
  // block that begins inside a record or a line is read here up to the first of the block's
  // marks that this thread reaches (see OpenBlock).
  int threads = capture.threads;
  std::optional<ConversionRing> ring;
  OpenBlock<ConversionRing::Block> open_block;
  // The block's records, after `from` (one of its marks) when given, with their warnings, and
  // the input lines that they took.
  auto take_block = [&](const ConversionRing::Block& block, std::size_t lines_before, const CsvBlockMark* from) {
    std::size_t first = from ? from->records : 0;
    std::uint32_t records_before = run.table.record_count();
    dbf::Status added = add_block(run.table, *ring, block, sink.losses, from);
    // A write that failed: up to the record that met it, which one thread echoes and warns about
    // before it writes it.
    std::size_t taken =
        added == dbf::Status::Ok ? block.result.count : first + (run.table.record_count() - records_before);
    report_block(run, block.result, lines_before, first, taken);
    if (added != dbf::Status::Ok) fatal(run.console, ErrorCode::CantWriteFile);
    return block.result.lines - (from ? from->lines : 0);
  };
  // The lines that the capture's filter drops or must look at are left to it.
  LineFilter line_filter(run.settings, true, kind);
  const LineFilter* filter = line_filter.takes_all() ? nullptr : &line_filter;
  JudgedLines judged;  // forgotten at each buffer
  auto quick_lines = [&](const char*& at, const char* end) -> std::size_t {
    // -V echoes each line before its record is written, on this thread one at a time.
    if (settings.verbose) return std::size_t{0};
    if (recodes) end = ascii_lines_end(at, end);  // other lines are split as they are recoded
    if (filter) end = judged.end(at, end, FilterJudge{*filter});
    platform::LineBytes part{at, static_cast<std::size_t>(end - at)};
    std::size_t lines = write_records(sink, *plan, part, kMaxLine);
    at = part.data;
    return lines;
  };
  auto quick = [&](const char*& at, const char* end, bool splits) -> std::size_t {
    if (header_pending || fields_pending) return 0;
    if (!plan) {
      plan.emplace(plan_record(rules));
      plan->converter = &converter.emplace(capture.quote_separator.value_or(','), columns);
    }
    if (plan->line_by_line) return 0;
    return open_block.quick(at, end, splits, quick_lines, take_block);
  };
  auto source = [&](platform::LineBytes& lines, bool in_record, std::size_t lines_before, std::size_t& lines_done) {
    const bool after_cr = lines.size > 0 && lines.data[lines.size - 1] == '\r';  // before the next are taken
    lines_done = 0;
    open_block.close();
    judged.forget();
    if (!ring && threads > 1 && plan && !plan->line_by_line &&
        !start_block_ring(ring, input, kMaxLine, threads,
                          ConversionJob(*plan, kMaxLine,
                                        ConversionJob::CsvRecords{
                                            capture.quote_separator.value_or(','), columns, run.settings.quiet,
                                            recodes ? &run.text_converter : nullptr, filter, run.settings.verbose})))
      threads = 1;  // the system starts no thread: this one reads on
    if (!ring) return input.take_lines(lines, kMaxLine);
    const ConversionRing::Block* block = ring->next();
    if (!block) return false;
    if (in_record || block->lines.within_line) {  // its reading began elsewhere (see read_csv_block)
      lines = block->lines;
      open_block.open(*block, lines_before, after_cr);
      return true;
    }
    lines_done = take_block(*block, lines_before, nullptr);
    lines = block->result.rest;
    return true;
  };
  RecordReading reading{.input = input, .kind = kind, .writes = true, .header_line = header_line,
                        .line_losses = line_losses, .recoder = recodes ? &run.recoder : nullptr};
  read_records(run, capture, reading,
               [&](const RecordSplitter& record, std::string_view line) {
                 std::span<const std::string_view> values = record.values();
                 if (header_pending) {
                   header_pending = false;
                   columns = header_columns(values);
                   report_header(run, record, columns);
                   if (name_fields) {
                     if (columns > 0) name_the_fields(values);
                   } else if (run.table.appending()) {
                     match_header_line(run, columns > 0 ? names_from_header(values, run.settings.encodings.table)
                                                        : std::vector<std::string>{});
                   }
                   return;
                 }
                 if (fields_pending) name_the_fields(std::vector<std::string_view>(values.size()));
                 report_record(run, record, columns);
                 if (capture.quote_separator)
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
  // A table named to be made has no header yet; the writer may still hold the last table's state.
  bool header_open = run.table.is_open() ? !run.table.header_finished() : has_table(run);
  if (!header_open || run.fields.count() != 0) return false;
  // A table added to has its fields: a header line is matched against them, and a structure
  // is inferred only when asked for, to be checked against them.
  if (run.table.appending()) return run.settings.inference == OptionSettings::Inference::On;
  return run.settings.header_line || infers_structure(run.settings);
}

void delimited_capture(Run& run, const CapturePlan& capture, platform::TextInput& input, CaptureKind kind,
                       const std::string& reopen) {
  if (kind == CaptureKind::Input) skip_byte_order_mark(input, run.settings.encodings, true);
  bool makes_fields = capture_makes_fields(run);
  // The header line is the first line of the table's first capture: a script's later captures
  // into the same table are records from their first line on.
  bool header_line = capture.header_line && !run.state.header_line_read;
  run.state.header_line_read = true;
  RecordRules rules = record_rules(run, capture);
  rules.years = TwoDigitYears::Posix;
  rules.empty_is_null = true;
  rules.recoder = nullptr;  // the records are recoded as they are read
  if (!makes_fields || !capture.infers) {
    if (!makes_fields) finish_header(run);
    write_pass(run, capture, input, kind, rules, header_line, makes_fields, &run.state.losses);
    run.state.capture_done = true;
    return;
  }

  if (run.settings.dry_run) {
    // A dry run's script: the structure is all it shows, read in one pass with its warnings.
    add_inferred_fields(run, infer_from(run, capture, input, kind, header_line, nullptr, true));
    run.state.capture_done = true;
    return;
  }
  // The structure from a first pass, then the records from a second one.
  TwoReadings readings(run, input, kind, reopen);
  InferredStructure structure = infer_from(run, capture, input, kind, header_line, readings.copy(), false);
  // The second reading is ready before the table is made: a first pass that fails, the copy's
  // writes included, leaves the old table as it was.
  platform::TextInput& second = readings.second();
  add_inferred_fields(run, structure);
  rules.date_order = structure.date_order;
  rules.memo = record_rules(run, capture).memo;  // a memo field inferred with --memo made the memo file
  write_pass(run, capture, second, kind, rules, header_line, false, nullptr);
  run.state.capture_done = true;
}

void print_inferred_structure(Run& run, platform::TextInput& input) {
  RecodedCapture recoded(run);
  skip_byte_order_mark(input, run.settings.encodings, true);
  const CapturePlan capture = capture_plan(run);
  print_structure(run, infer_from(run, capture, input, CaptureKind::Input, capture.header_line, nullptr, true));
}

}  // namespace tabsnap
