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

// Creates the table named by the settings (".DBF" added when the name holds no dot), backing
// up a file of that name unless no_backup is set. With --append an existing table is opened
// instead, to add records after its own, and no backup is made. When the capture may infer the
// structure, the table is only named: it is made once a field is added or its header finished,
// so that a first pass that fails or is interrupted leaves the old table and its backup as they
// were.
void open_table(Run& run);
// A table is open or named to be made.
bool has_table(const Run& run);
// The file name of the open table or of the one named to be made; empty for none.
std::string table_path(const Run& run);
// Whether `path` names that file, by whatever name.
bool is_table_file(const Run& run, const std::string& path);
// The field definition, validated, into the open table; refused with a message when no table is
// open or its header is finished. The first memo field makes the memo companion. The definition
// as validation left it is the run's previous field, where a script's next field line starts.
void add_field(Run& run, PendingField definition);
// Every argument holding a comma becomes one field, in command-line order.
void add_field_specs(Run& run, const std::vector<std::string>& arguments);
// The header finished; for a table being added to, the fields given checked against its own,
// or its own taken when none were given.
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
