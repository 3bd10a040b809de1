#include "tabsnap/capture/capture_loop.h"

#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "platform/platform.h"
#include "tabsnap/capture/capture_plan.h"
#include "tabsnap/capture/delimited_capture.h"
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

// The '?' that the plan's conversion counted with the losses, handed to the recoder, which
// counts those of the whole run for its one warning, also when the capture ends with a fatal
// error.
class RecodedCapture {
 public:
  RecodedCapture(LossCounts& losses, platform::LineRecoder& recoder) : losses_(losses), recoder_(recoder) {}
  RecodedCapture(const RecodedCapture&) = delete;
  RecodedCapture& operator=(const RecodedCapture&) = delete;
  ~RecodedCapture() {
    recoder_.add_replaced(losses_.characters_replaced);
    losses_.characters_replaced = 0;
  }

 private:
  LossCounts& losses_;
  platform::LineRecoder& recoder_;
};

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

}  // namespace

// The plain capture: each line a record, split at the delimiters.
void capture_lines(Run& run, const CapturePlan& capture, platform::TextInput& input, CaptureKind kind) {
  const RunSettings& settings = run.settings;
  const RecordRules rules = record_rules(run);
  const RecordSink sink = record_sink(run);
  if (kind == CaptureKind::Input) skip_byte_order_mark(input, run.settings.encodings, false);
  LineCut cut(input, takes_whole_lines(run.fields), &run.state.losses);
  const std::size_t max_chars = cut.max_chars();
  CharacterPieces pieces(input, rules.recoder);
  platform::Line line;
  LineFilter filter(settings, false, kind);
  if (filter.takes_all()) {
    // The plain path: a buffer of lines at a time, by the plan, on worker threads when there
    // are more than one; a line at a time where the plan says so.
    RecordPlan plan = plan_record(rules);
    RecodedCapture recoded(run.state.losses, run.recoder);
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
  while (input.read_line(line, max_chars)) {
    LineFilter::Verdict verdict = filter.check(line, false);
    if (verdict == LineFilter::Verdict::Drop) continue;
    if (verdict == LineFilter::Verdict::End) {
      // The whole "#END" line ends the block, also when it is longer than one piece, so that
      // a script read on after it starts at the next line.
      while (!line.has_newline && input.read_line(line, max_chars)) {
      }
      break;
    }
    std::string_view text(line.data, line.size);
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
  }
  run.state.capture_done = true;
  check_input_end(run, input);
}

void refuse_file_of_table(Run& run, const platform::FileIdentity& input, const std::string& table,
                          const std::string& shown) {
  for (const std::string& name :
       files_of_table(table, run.settings.encodings.table != nullptr, !run.settings.no_backup))
    if (platform::same_file(input, run.files.identity(name)))
      fatal_about_file(run.console, ErrorCode::CantOpenInput, shown,
                       "is the table, a companion of it or a backup of either");
}

platform::FileIdentity input_identity(Run& run, const std::string& name) {
  return names_standard_input(name) ? run.standard_input.identity() : run.files.identity(name);
}

void capture(Run& run, platform::TextInput& input, CaptureKind kind, const std::string& reopen) {
  const CapturePlan plan = capture_plan(run);
  switch (plan.records) {
    case CapturePlan::Records::Json: json_capture(run, input, kind, reopen); return;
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
  capture_from_file(run, name, open_input_file(run, name, file, table_path(run)));
}

void capture_from_file(Run& run, const std::string& name, platform::TextInput& input) {
  capture(run, input, CaptureKind::Input, names_standard_input(name) ? std::string() : name);
  input.close();
}

}  // namespace tabsnap
