// The table steps of a tabsnap run: each calls the table writer with what the run's settings
// say, and turns a status other than Ok into the run's message. Only the drivers call these.
#pragma once

#include <string>
#include <vector>

#include "dbf/table_writer.h"
#include "tabsnap/console.h"
#include "tabsnap/fields/fields.h"
#include "tabsnap/messages.h"

namespace tabsnap {

struct Run;

// Names the table of the settings (".DBF" added when the name holds no dot), to be made, a
// file of that name backed up first unless no_backup is set. The command line's table (no
// script, no structure to infer) is made at once: its fields and its input are known, and what
// refuses it comes before the messages of its fields; `memo_field_given` tells that one of them
// is a memo field. A script's table, and one whose structure is inferred, is made once its
// header is finished: its fields are then all known, and so is what its capture reads, so that
// a refused input or name, or a first pass that fails or is interrupted, leaves the old table,
// its companions and their backups as they were. With --append an existing table is opened at
// once instead, to add records after its own, and no backup is made.
void open_table(Run& run, bool memo_field_given = false);
// A table is open or named to be made.
bool has_table(const Run& run);
// The input of the capture after a script (-I's file, or standard input), when it is the table
// `table`, a companion or a backup of either: refused ("Can't open input file"). Asked before
// that capture, and before a table of the script that no capture made yet is closed (and so
// made) while that capture may still come: its backups would replace that input too.
void refuse_input_after_script(Run& run, const std::string& table);
// The file name of the open table or of the one named to be made; empty for none.
std::string table_path(const Run& run);
// Whether `path` names that file, by whatever name.
bool is_table_file(const Run& run, const std::string& path);
// The field definition, validated, into the fields of the table; refused with a message when no
// table is open or named, or its header is finished. Its descriptor is written when the table is
// made, or at once into a table made already (for one added to, compared with its own). The
// definition as validation left it is the run's previous field, where a script's next field line
// starts.
void add_field(Run& run, PendingField definition);
// Whether an argument holding a comma gives a memo field.
bool gives_memo_field(const std::vector<std::string>& arguments);
// Every argument holding a comma becomes one field, in command-line order.
void add_field_specs(Run& run, const std::vector<std::string>& arguments);
// The header finished, the table named made first with its fields (the first memo field making
// the memo companion); for a table being added to, the fields given checked against its own, or
// its own taken when none were given.
void finish_header(Run& run);
// A header line's names against the fields of a table being added to: the run ends, the table
// untouched, when they differ.
void match_header_line(Run& run, const std::vector<std::string>& names);
// The safe-mode flush: the table made complete on disk while it stays open for more records.
void safe_flush(Run& run);
void close_table(Run& run);
// Finishes and closes the open table, if any.
void finish_and_close(Run& run);
// The same after a fatal error: whatever fails now is not reported, and a table that a failed
// write left short is cut back to its whole records.
void finish_and_close_quietly(Run& run);

}  // namespace tabsnap
