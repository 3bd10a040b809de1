// The entry of every capture: the capture plan, read once from the settings, picks the pipeline
// (JSON, delimited records, or plain lines); the plain one reads a capture's lines, drops those
// that its filters reject and makes a record of each other. Also the capture from a named input
// file.
#pragma once

#include <string>

#include "platform/files.h"
#include "tabsnap/capture/line_source.h"

namespace tabsnap {

struct Run;

// Captures the input into the open table by the capture plan. `reopen` names the file that the
// input was opened from, for a capture that reads it twice; empty for an input read once.
void capture(Run& run, platform::TextInput& input, CaptureKind kind, const std::string& reopen);
// The same for an input that is read once (standard input, a script's inline block).
void capture_loop(Run& run, platform::TextInput& input, CaptureKind kind = CaptureKind::Input);
// The capture from the file `name` (-I's, or #INPUT's; standard input for "CON" and "STDIN"),
// opened before a table that waits for its header is made.
void capture_from_file(Run& run, const std::string& name);

// Refuses ("Can't open input file", naming it `shown`) an input that is the table named `table`
// (the one the capture writes, or that making the table would replace) or a file that making it
// writes or replaces: a companion, or a backup of either. A capture of such a file would read its
// own records, or an input the backups destroy: it is refused before the table is made.
void refuse_file_of_table(Run& run, const platform::FileIdentity& input, const std::string& table,
                          const std::string& shown);
// Opens the input file `name` for a capture ("CON" and "STDIN" give standard input). Fatal
// "Can't open input file" when it cannot be opened, and when it is a file of the table `table`.
platform::TextInput& open_input_file(Run& run, const std::string& name, platform::TextInput& file,
                                     const std::string& table);
// Captures an input that open_input_file opened from `name`, then closes it.
void capture_from_file(Run& run, const std::string& name, platform::TextInput& input);

}  // namespace tabsnap
