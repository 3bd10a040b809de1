/*
 * Derives what a capture works with from the run's settings: the plan, then the conversion rules
 * and the sink. The rules hold pointers into the run, which must outlive them.
 */
#include "tabsnap/capture/capture_plan.h"

#include <utility>

#include "tabsnap/capture/block_ring.h"
#include "tabsnap/run.h"

namespace tabsnap {

CapturePlan capture_plan(const Run& run) {
  const OptionSettings& options = run.settings;
  CapturePlan plan;
  // JSON is tested first, so it wins when both conditions hold; with neither, the records stay
  // Lines.
  if (options.json)
    plan.records = CapturePlan::Records::Json;
  else if (reads_delimited(options))
    plan.records = CapturePlan::Records::Delimited;
  if (options.csv) plan.quote_separator = options.csv_separator;
  plan.header_line = options.header_line;
  plan.infers = infers_structure(options);
  plan.threads = capture_threads(options.threads);
  plan.date_order = options.date_order;
  return plan;
}

RecordRules record_rules(Run& run, const CapturePlan& plan) {
  RecordRules rules{run.fields, run.settings.delimiters, plan.date_order.value_or(DateOrder::MonthDayYear),
                    run.settings.empty_numeric_not_zero, run.settings.rest_of_line};
  if (run.settings.encodings.recodes()) rules.recoder = &run.recoder;
  rules.whole_utf8_characters = run.settings.encodings.keeps_utf8();
  // Looked up at this call: rules made before the memo file is open carry no memo, so
  // delimited_capture asks again after adding inferred fields.
  if (run.table.memo().is_open()) rules.memo = &run.table.memo();  // --memo
  return rules;
}

RecordSink record_sink(Run& run) { return RecordSink{run.table, run.console, run.state.losses, run.settings.quiet}; }

RecodedCapture::~RecodedCapture() {
  RunState& state = run_.state;
  // The exchange zeroes the table's count, so a later capture into the same table doesn't add it
  // again.
  state.characters_replaced += run_.recoder.take_replaced() + std::exchange(state.losses.characters_replaced, 0);
}

}  // namespace tabsnap
