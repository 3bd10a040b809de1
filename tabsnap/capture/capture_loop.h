// The input line loop: reads a capture's lines, drops those that its filters reject, and hands
// each remaining line to build_record, or the capture to delimited_capture when the settings ask
// for delimited data. Also the capture from a named input file.
#pragma once

#include <string>

#include "platform/files.h"
#include "tabsnap/capture/line_source.h"

namespace tabsnap {

struct Run;

void capture_loop(Run& run, platform::TextInput& input, CaptureKind kind = CaptureKind::Input);
// The capture from the file named by input_name (or standard input for "CON" and "STDIN").
void capture_from_file(Run& run);

// Opens input_name for a capture ("CON" and "STDIN" give standard input). Fatal "Can't open
// input file" when it cannot be opened, and when it is the file `table` (the table that the
// capture writes, or that opening the table would replace): it would read its own records.
platform::TextInput& open_input_file(Run& run, platform::TextInput& file, const platform::FileIdentity& table);
// Captures an input that open_input_file opened, then closes it.
void capture_from_file(Run& run, platform::TextInput& input);

}  // namespace tabsnap
