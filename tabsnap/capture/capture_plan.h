// What a capture reads from the run's settings: the rules that convert its records and the
// sink they go to.
#pragma once

#include "tabsnap/record/record.h"
#include "tabsnap/table/record_sink.h"

namespace tabsnap {

struct Run;

// The rules and the sink of a capture into the open table, from the run's settings.
RecordRules record_rules(Run& run);
RecordSink record_sink(Run& run);

}  // namespace tabsnap
