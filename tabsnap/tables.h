// The table steps of a tabsnap run: each calls the table writer with what the run's settings
// say, and turns a status other than Ok into the run's message. Only the drivers call these.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table_writer.h"
#include "platform/files.h"
#include "tabsnap/capture/record.h"
#include "tabsnap/console.h"
#include "tabsnap/messages.h"

namespace tabsnap {

struct Run;

// Creates the table named by the settings (".DBF" added when the name holds no dot), backing
// up a file of that name unless no_backup is set. When the capture may infer the structure, the
// table is only named: it is made once a field is added or its header finished, so that a first
// pass that fails or is interrupted leaves the old table and its backup as they were.
void open_table(Run& run);
// A table is open or named to be made.
bool has_table(const Run& run);
// The file name of the open table or of the one named to be made; empty for none.
std::string table_path(const Run& run);
// Whether `path` names that file, by whatever name.
bool is_table_file(const Run& run, const std::string& path);
// The pending field, validated, into the open table; refused with a message when no table is
// open or its header is finished. The first memo field makes the memo companion.
void add_field(Run& run);
// Every argument holding a comma becomes one field, in command-line order.
void add_field_specs(Run& run, const std::vector<std::string>& arguments);
void finish_header(Run& run);
// Where a capture's records go: the open table, the console of the warnings that come with a
// record (none when quiet), and the counts of what the table could not hold.
struct RecordSink {
  dbf::TableWriter& table;
  Console& console;
  LossCounts& losses;
  bool quiet = false;
};

// One record for the line (without its line end), counted in the header. Inline: it is the
// body of every capture's loop.
inline void write_record(const RecordSink& sink, const RecordRules& rules, std::string_view line) {
  int memo_fields = build_record(rules, line, sink.table.record_room(), sink.losses);
  if (!sink.quiet)
    for (int i = 0; i < memo_fields; ++i) warn(sink.console, ErrorCode::MemoInput);
  if (sink.table.commit_record() != dbf::Status::Ok) fatal(sink.console, ErrorCode::CantWriteFile);
}
// The same for a record already split into its values.
inline void write_record(const RecordSink& sink, const RecordRules& rules, std::span<const std::string_view> values) {
  int memo_fields = build_record(rules, values, sink.table.record_room(), sink.losses);
  if (!sink.quiet)
    for (int i = 0; i < memo_fields; ++i) warn(sink.console, ErrorCode::MemoInput);
  if (sink.table.commit_record() != dbf::Status::Ok) fatal(sink.console, ErrorCode::CantWriteFile);
}
// One record for each of the lines, built in place by the plan (which has no memo field), as
// many at a time as the table's buffer takes; `lines` keeps what the plan leaves (nothing, for a
// plan without a converter of its own). Returns the records made.
inline std::size_t write_records(const RecordSink& sink, const RecordPlan& plan, platform::LineBytes& lines,
                                 std::size_t max_chars) {
  std::size_t records = 0;
  while (lines.size > 0) {
    dbf::TableWriter::RecordRoom room = sink.table.records_room();
    std::size_t made = convert_lines(plan, lines, max_chars, room.data, room.count, sink.losses);
    if (sink.table.commit_records(made) != dbf::Status::Ok) fatal(sink.console, ErrorCode::CantWriteFile);
    records += made;
    if (made < room.count) break;  // the plan takes no more of these lines
  }
  return records;
}
// The safe-mode flush: the table made complete on disk while it stays open for more records.
void safe_flush(Run& run);
void close_table(Run& run);
// Finishes and closes the open table, if any.
void finish_and_close(Run& run);
// The same after a fatal error: whatever fails now is not reported, and a table that a failed
// write left short is cut back to its whole records.
void finish_and_close_quietly(Run& run);

}  // namespace tabsnap
