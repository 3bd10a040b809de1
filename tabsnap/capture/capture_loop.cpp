#include "tabsnap/capture/capture_loop.h"

#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "platform/platform.h"
#include "tabsnap/capture/capture_plan.h"
#include "tabsnap/capture/delimited_capture.h"
#include "tabsnap/capture/filtered_conversion.h"
#include "tabsnap/capture/line_filter.h"
#include "tabsnap/capture/line_source.h"
#include "tabsnap/capture/conversion_job.h"
#include "tabsnap/json/json_capture.h"
#include "tabsnap/messages.h"
#include "tabsnap/record/record_plan.h"
#include "tabsnap/run.h"
#include "tabsnap/table/table_names.h"
#include "tabsnap/table/record_sink.h"
#include "tabsnap/table/tables.h"

namespace tabsnap {

namespace {

// The records of the lines converted on worker threads, written here in input order, as many
// at a time as the table's buffer takes. A write that fails is met at the same record as one at
// a time, and the losses counted are those of the records written. False, having read nothing,
// when the system starts no thread: the capture then takes one.
bool capture_in_parallel(const RecordSink& sink, const RecordPlan& plan, platform::TextInput& input,
                         std::size_t max_chars, int threads) {
  std::optional<ConversionRing> ring;
  if (!start_block_ring(ring, input, max_chars, threads, ConversionJob(plan, max_chars))) return false;
  while (const ConversionRing::Block* block = ring->next()) {
    if (add_block(sink.table, *ring, *block, sink.losses) != dbf::Status::Ok) fatal(sink.console, ErrorCode::CantWriteFile);
    platform::LineBytes rest = block->result.rest;
    write_records(sink, plan, rest, max_chars);
  }
  return true;
}

// The lines of a filtered capture after those that it skips by number, converted on worker
// threads where the filter judges each line by itself, and their records written here in input
// order with the echo; the lines that a block leaves are filtered here, and `keep` takes those
// kept. True when an "#END" line ended the capture. Nothing is read when the system starts no
// thread: `started` is then false, and the capture takes one.
template <class Keep>
bool filter_in_parallel(Run& run, const RecordPlan& plan, const LineFilter& filter, platform::TextInput& input,
                        std::size_t max_chars, bool between_utf8_characters, int threads, Keep&& keep, bool& started) {
  const RecordSink sink = record_sink(run);
  std::optional<FilteredRing> ring;
  started =
      start_block_ring(ring, input, max_chars, threads,
                       FilteredConversionJob(plan, filter, max_chars, between_utf8_characters, run.settings.verbose));
  if (!started) return false;
  while (const FilteredRing::Block* block = ring->next()) {
    if (add_filtered_block(sink.table, sink.console, *ring, *block, sink.losses) != dbf::Status::Ok)
      fatal(sink.console, ErrorCode::CantWriteFile);
    LinesOfBlock rest(block->result.rest, max_chars, between_utf8_characters);
    platform::Line line;
    bool ended = block->result.ended;
    while (!ended && rest.next(line)) {
      LineFilter::Verdict verdict = filter.verdict_on(line);
      if (verdict == LineFilter::Verdict::Take) keep(line);
      ended = verdict == LineFilter::Verdict::End;
    }
    sink.losses.lines_split += rest.lines_split();
    if (ended) return true;
  }
  return false;
}

}  // namespace

// The plain capture: each line a record, split at the delimiters.
void capture_lines(Run& run, const CapturePlan& capture, platform::TextInput& input, CaptureKind kind) {
  const RunSettings& settings = run.settings;
  const RecordRules rules = record_rules(run, capture);
  const RecordSink sink = record_sink(run);
  if (kind == CaptureKind::Input) skip_byte_order_mark(input, run.settings.encodings, false);
  LineCut cut(input, takes_whole_lines(run.fields), &run.state.losses);
  const std::size_t max_chars = cut.max_chars();
  CharacterPieces pieces(input, rules.recoder);
  platform::Line line;
  LineFilter filter(settings, false, kind);
  RecordPlan plan = plan_record(rules);
  if (filter.takes_all()) {
    // The plain path: a buffer of lines at a time, by the plan, on worker threads when there
    // are more than one; a line at a time where the plan says so.
    int threads = capture.threads;
    if (plan.line_by_line) {
      while (input.read_line(line, max_chars))
        write_record(sink, rules, std::string_view(line.data, line.size));
    } else if (threads < 2 || !capture_in_parallel(sink, plan, input, max_chars, threads)) {
      platform::LineBytes lines;
      while (input.take_lines(lines, max_chars)) write_records(sink, plan, lines, max_chars);
    }
    run.state.capture_done = true;
    check_input_end(run, input);
    return;
  }

  std::string expanded;
  RecordRules recoded_rules = rules;  // for lines that detab_line recoded already
  recoded_rules.recoder = nullptr;
  auto keep = [&](const platform::Line& kept) {
    std::string_view text(kept.data, kept.size);
    if (settings.verbose) {
      run.console.write(text);
      run.console.put('\n');
    }
    if (settings.detab) {
      // The expansion's limit counts the table's bytes: the line is recoded before it is cut.
      text = detab_line(text, settings.detab_width, rules.recoder, rules.whole_utf8_characters, expanded,
                        run.state.losses);
      write_record(sink, recoded_rules, text);
    } else {
      write_record(sink, rules, text);
    }
    if (settings.safe_mode && run.table.record_count() % 8 == 0) safe_flush(run);
  };
  // Past the lines skipped by number, at a line's start, the rest of an input that can be read
  // ahead without waiting (a regular file; reading past an "#END" line is then harmless) goes to
  // worker threads, unless the lines take steps that depend on the lines before them: safe mode's
  // flushes, the script's own lines up to its "#END", or a plan that takes a line at a time.
  // -B's expansion stays here too.
  bool parallel = capture.threads > 1 && kind == CaptureKind::Input && !settings.safe_mode && !settings.detab &&
                  !plan.line_by_line && input.reread_position() >= 0;
  // Reads the lines here to the end of the input or an "#END" line (true), or, `hand_over`, to
  // where the workers may take the rest.
  auto filter_here = [&](bool hand_over) {
    bool at_line_start = true;
    while (!(hand_over && at_line_start && filter.past_skipped_lines()) && input.read_line(line, max_chars)) {
      at_line_start = line.has_newline;
      LineFilter::Verdict verdict = filter.check(line, false);
      if (verdict == LineFilter::Verdict::Drop) continue;
      if (verdict == LineFilter::Verdict::End) {
        // The whole "#END" line ends the block, also when it is longer than one piece, so that
        // a script read on after it starts at the next line.
        while (!line.has_newline && input.read_line(line, max_chars)) {
        }
        return true;
      }
      keep(line);
    }
    return false;
  };
  bool ended_ahead = false;  // the workers found the "#END" line, and the input was read past it
  if (!filter_here(parallel) && parallel) {
    bool started = false;
    ended_ahead = filter_in_parallel(run, plan, filter, input, max_chars, rules.recoder && rules.recoder->reads_utf8(),
                                     capture.threads, keep, started);
    if (!started) filter_here(false);
  }
  run.state.capture_done = true;
  // What went wrong in reading past the "#END" line befell no line of the capture.
  if (!ended_ahead) check_input_end(run, input);
}

void refuse_file_of_table(Run& run, const platform::FileIdentity& input, const std::string& table,
                          const std::string& shown) {
  if (is_file_of_table(run.files, input, table, run.settings.encodings.table != nullptr, !run.settings.no_backup))
    fatal_about_file(run.console, ErrorCode::CantOpenInput, shown, kFileOfTableReason);
}

void capture(Run& run, platform::TextInput& input, CaptureKind kind, const std::string& reopen) {
  const CapturePlan plan = capture_plan(run);
  RecodedCapture recoded(run);
  switch (plan.records) {
    case CapturePlan::Records::Json: json_capture(run, plan, input, kind, reopen); return;
    case CapturePlan::Records::Delimited: delimited_capture(run, plan, input, kind, reopen); return;
    case CapturePlan::Records::Lines: capture_lines(run, plan, input, kind); return;
  }
}

void capture_loop(Run& run, platform::TextInput& input, CaptureKind kind) { capture(run, input, kind, std::string()); }

platform::TextInput& open_input_file(Run& run, const std::string& name, platform::TextInput& file,
                                     const std::string& table) {
  platform::TextInput& input = open_named_stream(run, name, file, ErrorCode::CantOpenInput);
  refuse_file_of_table(run, input.identity(), table, name);
  return input;
}

void capture_from_file(Run& run, const std::string& name) {
  if (!has_table(run)) fatal(run.console, ErrorCode::InputWithoutTable);
  platform::TextInput file;
  platform::TextInput& input = open_input_file(run, name, file, table_path(run));
  // A table waiting for its first capture is made once its input is open: an input that cannot
  // be opened leaves the old table as it was.
  if (!capture_makes_fields(run)) finish_header(run);
  capture_from_file(run, name, input);
}

void capture_from_file(Run& run, const std::string& name, platform::TextInput& input) {
  capture(run, input, CaptureKind::Input, names_standard_input(name) ? std::string() : name);
  input.close();
}

}  // namespace tabsnap
