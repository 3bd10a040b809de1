// The capture of JSON records (--json): the records that json_records reads, each stored by the
// record conversion of delimited values, its members' keys naming the fields. Without fields, the
// keys make them and the values their types, from a first pass over the input (read twice, as
// --infer reads it); with fields, each takes the key of its name.
#pragma once

#include <string>

#include "platform/files.h"
#include "tabsnap/capture/capture_plan.h"
#include "tabsnap/capture/line_source.h"

namespace tabsnap {

struct Run;

// Captures the input into the open table. `reopen` names the file that the input was opened
// from, to be read a second time when the fields come from the keys; empty for an input that can
// be read only once (standard input, a script's inline block). The plan gives the threads and the
// date order.
void json_capture(Run& run, const CapturePlan& capture, platform::TextInput& input, CaptureKind kind,
                  const std::string& reopen);

// Reads the input once and prints the fields that a capture would make of it, as the field
// listing (with -v first as command-line field arguments); writes no file.
void print_json_structure(Run& run, platform::TextInput& input);

}  // namespace tabsnap
