// Where a capture's records go: the open table, with the warnings that come with a record and
// the counts of what the table could not hold. The writing steps are inline: they are the body of
// every capture's loop.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "dbf/table_writer.h"
#include "platform/files.h"
#include "tabsnap/console.h"
#include "tabsnap/messages.h"
#include "tabsnap/record/record.h"
#include "tabsnap/record/record_plan.h"

namespace tabsnap {

// Where a capture's records go: the open table, the console of the warnings that come with a
// record (none when quiet), and the counts of what the table could not hold.
struct RecordSink {
  dbf::TableWriter& table;
  Console& console;
  LossCounts& losses;
  bool quiet = false;
};

// The record just built counted in the header; not the one whose memo text failed to reach its
// file, which the run ends before.
inline void commit_record(const RecordSink& sink) {
  if (sink.table.memo().failed() || sink.table.commit_record() != dbf::Status::Ok)
    fatal(sink.console, ErrorCode::CantWriteFile);
}

// One record for the line (without its line end), counted in the header. Inline: it is the
// body of every capture's loop.
inline void write_record(const RecordSink& sink, const RecordRules& rules, std::string_view line) {
  int memo_fields = build_record(rules, line, sink.table.record_room(), sink.losses);
  if (!sink.quiet)
    for (int i = 0; i < memo_fields; ++i) warn(sink.console, ErrorCode::MemoInput);
  commit_record(sink);
}
// The same for a record already split into its values.
inline void write_record(const RecordSink& sink, const RecordRules& rules, std::span<const std::string_view> values) {
  int memo_fields = build_record(rules, values, sink.table.record_room(), sink.losses);
  if (!sink.quiet)
    for (int i = 0; i < memo_fields; ++i) warn(sink.console, ErrorCode::MemoInput);
  commit_record(sink);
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

}  // namespace tabsnap
