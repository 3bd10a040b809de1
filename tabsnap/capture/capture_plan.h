// What a capture reads from the run's settings, once, where it begins: the form of its records,
// which picks its pipeline, how it runs, the rules that convert its records and the sink they
// go to; and what it hands back to the run at its end, the count of what its recoding replaced.
#pragma once

#include <optional>

#include "tabsnap/record/record.h"
#include "tabsnap/table/record_sink.h"

namespace tabsnap {

struct Run;

struct CapturePlan {
  enum class Records {
    Lines,      // each line a record, split at the delimiters (or whole, for one character field)
    Delimited,  // records with quotes, under a header line, or whose structure is inferred
    Json,       // JSON objects
  };
  Records records = Records::Lines;
  // Delimited records with quotes are split at this separator (--csv); without one, at the
  // delimiters, one line a record.
  std::optional<char> quote_separator;
  bool header_line = false;  // the first line names the fields, or is skipped
  bool infers = false;       // the structure comes from the data, for a table with no fields yet
  int threads = 1;           // converting threads
  // Given (--date-order, #DATE): dates are read so alone. Otherwise month first, or the order
  // that an inferred structure agrees on.
  std::optional<DateOrder> date_order;
};

CapturePlan capture_plan(const Run& run);

// The rules and the sink of a capture into the open table, from the run's settings and the plan.
RecordRules record_rules(Run& run, const CapturePlan& plan);
RecordSink record_sink(Run& run);

// For the length of a capture, or of a dry run's look at the input: at its end, a fatal error's
// too, the '?' that its recoding wrote are added once to the run's count, those of the run's
// recoder (the capture's own thread) and those that its conversions counted in the open table's
// losses (on worker threads too).
class RecodedCapture {
 public:
  explicit RecodedCapture(Run& run) : run_(run) {}
  RecodedCapture(const RecodedCapture&) = delete;
  RecodedCapture& operator=(const RecodedCapture&) = delete;
  ~RecodedCapture();

 private:
  Run& run_;
};

}  // namespace tabsnap
