// The capture of delimited data: records read with quotes (or split at the delimiters), a header
// line that names the fields or is skipped, and a structure inferred from the data, which reads
// the input twice. The capture loop hands a capture here when the settings ask for any of it.
#pragma once

#include <string>

#include "platform/files.h"
#include "tabsnap/capture/capture_plan.h"
#include "tabsnap/capture/line_source.h"

namespace tabsnap {

struct Run;

// The capture makes the open table's fields: the table has none yet, its header is unfinished,
// and a header line or the data is to give them.
bool capture_makes_fields(const Run& run);

// Captures the input into the open table. `reopen` names the file that the input was opened from,
// to be read a second time when the structure is inferred; empty for an input that can be read
// only once (standard input, a script's inline block). Such an input, and a named one that is no
// regular file (a pipe), is copied as it is read into a file beside the table and read back from
// there.
void delimited_capture(Run& run, const CapturePlan& capture, platform::TextInput& input, CaptureKind kind,
                       const std::string& reopen);

// Reads the input once and prints the structure that a capture would infer from it, as the
// field listing (with -v first as command-line field arguments); writes no file.
void print_inferred_structure(Run& run, platform::TextInput& input);

}  // namespace tabsnap
