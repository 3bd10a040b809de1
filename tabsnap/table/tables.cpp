#include "tabsnap/table/tables.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "dbf/table_reader.h"
#include "platform/platform.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/table/appending.h"
#include "tabsnap/table/table_names.h"

namespace tabsnap {

namespace {

// A status other than Ok is fatal; `cant_create` names the file that could not be made.
void check(Run& run, dbf::Status status, ErrorCode cant_create = ErrorCode::CantCreateFile) {
  switch (status) {
    case dbf::Status::Ok: return;
    case dbf::Status::CantCreate: fatal(run.console, cant_create);
    case dbf::Status::NoMemory: fatal(run.console, ErrorCode::InsufficientMemory);
    case dbf::Status::WriteFailed: fatal(run.console, ErrorCode::CantWriteFile);
    case dbf::Status::FieldDiffers: fatal(run.console, ErrorCode::CantCreateFile);
  }
}

// A table being added to whose fields are not those given: closed untouched, and the run ends
// naming the first field that differs (`given`, or none where fewer were given).
[[noreturn]] void refuse_fields(Run& run, const FieldDef* given) {
  const dbf::TableWriter& table = run.table;
  std::string text =
      cant_append_text(table.path(), field_difference(table.existing_fields(), table.fields_given(), given));
  run.table.close_as_it_stands();
  fatal_about(run.console, text);
}

// --append onto the table `name` when it is there: opened after its last record, or refused
// untouched when it is no whole table or its code page is not the run's. False when there is no
// table of that name to add to (none, or a device): it is then made as usual.
bool open_to_append(Run& run, const std::string& name, dbf::Buffering buffering) {
  dbf::TableStructure existing;
  dbf::ReadStatus read = dbf::read_structure(name, existing, run.files);
  if (read == dbf::ReadStatus::Missing || read == dbf::ReadStatus::NotRegular) return false;
  if (read != dbf::ReadStatus::Ok) fatal_about(run.console, cant_append_text(name, dbf::refusal_reason(read)));
  std::string code_page = code_page_difference(existing.header.code_page_mark, run.settings.encodings.table);
  if (!code_page.empty()) fatal_about(run.console, cant_append_text(name, code_page));
  std::string memo = memo_file_name(name);
  std::uint32_t next_block = 0;
  if (run.settings.memo && existing.header.version == dbf::kVersionWithMemo) {
    dbf::ReadStatus memo_read = dbf::read_next_memo_block(memo, next_block, run.files);
    if (memo_read != dbf::ReadStatus::Ok)
      fatal_about(run.console, cant_append_text(name, "its memo file " + memo + ": " + std::string(dbf::memo_refusal_reason(memo_read))));
  }
  check(run, run.table.append_to(name, existing, run.services.today(), buffering, run.table_files()));
  if (next_block > 0) check(run, run.table.memo().extend(memo, next_block, run.table_files()), ErrorCode::CantCreateMemo);
  return true;
}

// Whether the backup that an existing file `name` becomes would replace the table `table`: the
// two names are one, or lead to one file.
bool backup_lands_on(Run& run, const std::string& name, BackupKind kind, const std::string& table) {
  if (run.files.kind(name) != platform::FileKind::Regular) return false;  // nothing to back up
  std::string backup = backup_name(name, kind);
  return backup == table || platform::same_file(run.files.identity(backup), run.files.identity(table));
}

// Whether a backup that making the table `name` makes would replace the table itself: its own
// backup (x.BAK), with a code page the .CPG file's (x.BGK), with a memo field the memo file's
// (x.BTK).
bool is_its_own_backup(Run& run, const std::string& name, bool memo) {
  return backup_lands_on(run, name, BackupKind::Table, name) ||
         (run.settings.encodings.table &&
          backup_lands_on(run, dbf::code_page_file_name(name), BackupKind::CodePage, name)) ||
         (memo && backup_lands_on(run, memo_file_name(name), BackupKind::Memo, name));
}

// A companion file of the open table, `write` making it, backed up first unless -U. A table
// named like its own companion (x.T or x.dbt where the file system ignores case, x.CPG) would be
// destroyed by the backup or the write: refused, as a companion that cannot be made is.
// So is a table whose name is the companion's backup's (x.BTK for the memo file x.BTT), which the
// backup would replace.
template <class Write>
void create_companion(Run& run, const std::string& name, BackupKind kind, ErrorCode cant_create, Write&& write) {
  if (run.table.is_file(name)) fatal_about_file(run.console, cant_create, name, "is the table itself");
  if (!run.settings.no_backup) {
    if (backup_lands_on(run, name, kind, run.table.path()))
      fatal_about_file(run.console, cant_create, run.table.path(), "is where the backup of " + name + " goes");
    if (!backup_existing(run.table_files(), name, kind)) fatal(run.console, cant_create);
  }
  check(run, write(name), cant_create);
}

// The memo file: empty, or with --memo open for the text of the memo fields.
void create_memo_file(Run& run) {
  check(run, run.table.mark_memo());
  create_companion(run, memo_file_name(run.table.path()), BackupKind::Memo, ErrorCode::CantCreateMemo,
                   [&](const std::string& name) {
                     if (run.settings.memo) return run.table.memo().create(name, run.table_files());
                     return dbf::write_empty_memo(name, run.table_files(), run.settings.sync);
                   });
}

// The companion that names the table's code page, backed up like the memo file.
void create_code_page_file(Run& run, const platform::Encoding& encoding) {
  create_companion(run, dbf::code_page_file_name(run.table.path()), BackupKind::CodePage, ErrorCode::CantCreateFile,
                   [&](const std::string& name) {
                     return dbf::write_code_page_file(name, encoding.cpg_text, run.table_files(), run.settings.sync);
                   });
}

// The line for --summary of the table just closed, kept for the end of the run.
void keep_summary(Run& run) {
  const LossCounts& losses = run.state.losses;
  options::TableCounts counts;
  counts.records = run.table.record_count() - run.table.records_before();  // this run's
  counts.values_cut = losses.values_cut;
  counts.numbers_not_read = losses.numbers_not_read;
  counts.numbers_too_wide = losses.numbers_too_wide;
  counts.dates_empty = losses.dates_empty;
  counts.lines_split = losses.lines_split;
  counts.values_ignored = losses.values_ignored;
  counts.records_merged = losses.records_merged;
  counts.values_cut_by_detab = losses.values_cut_by_detab;
  counts.numbers_zeroed = losses.numbers_zeroed;
  counts.lines_skipped = losses.lines_skipped;
  run.state.closed_tables.push_back({run.table.path(), counts});
  run.state.losses = LossCounts{};
}

// One writer per table: a table that another run writes is left to it, backup and all.
void refuse_if_written_elsewhere(Run& run, const std::string& name) {
  if (run.files.in_use(name))
    fatal_about_file(run.console, ErrorCode::CantCreateFile, name, platform::kHeldByAnotherRunReason);
}

// The field's descriptor into the open table, or for a table added to compared with its own.
// The first memo field makes the memo companion.
void write_descriptor(Run& run, const FieldDef& field) {
  dbf::TableWriter& table = run.table;
  if (field.type == 'M' && !table.has_memo() && !table.appending()) create_memo_file(run);
  dbf::Status added = table.add_field(field.name, static_cast<char>(field.type), static_cast<std::uint8_t>(field.width),
                                      static_cast<std::uint8_t>(field.decimals));
  if (added == dbf::Status::FieldDiffers) refuse_fields(run, &field);
  check(run, added);
}

// The table named to be made, made now with the fields given so far; `memo_field_given`: a memo
// field is to come too.
void make_named_table(Run& run, bool memo_field_given = false) {
  if (run.state.table_to_make.empty()) return;
  const RunSettings& settings = run.settings;
  std::string name = std::move(run.state.table_to_make);
  run.state.table_to_make.clear();
  // The script being read is no file that making its table replaces (or with -U overwrites).
  if (settings.script_mode && is_file_of_table(run.files, run.script.identity, name,
                                               run.settings.encodings.table != nullptr, !settings.no_backup))
    fatal_about_file(run.console, ErrorCode::CantOpenDefinition, run.script.name, kFileOfTableReason);
  // In safe mode the table keeps the stream's own buffer, which a short memory can refuse too.
  dbf::Buffering buffering = settings.safe_mode ? dbf::Buffering::Default : dbf::Buffering::Large;
  refuse_if_written_elsewhere(run, name);
  run.table.sync_to_disk(run.settings.sync);
  const std::vector<FieldDef>& fields = run.fields.entries;
  if (!run.settings.append || !open_to_append(run, name, buffering)) {
    // A table that cannot be kept is not replaced, nor one that its own backups would replace.
    bool memo = memo_field_given ||
                std::any_of(fields.begin(), fields.end(), [](const FieldDef& field) { return field.type == 'M'; });
    if (!settings.no_backup && is_its_own_backup(run, name, memo))
      fatal_about_file(run.console, ErrorCode::CantCreateFile, name, "is where one of its own backups goes");
    if (!settings.no_backup && !backup_existing(run.table_files(), name, BackupKind::Table))
      fatal(run.console, ErrorCode::CantCreateFile);
    const platform::Encoding* encoding = run.settings.encodings.table;
    check(run, run.table.create(name, run.services.today(), buffering, run.table_files(),
                                encoding ? encoding->header_mark : 0));
    if (encoding) create_code_page_file(run, *encoding);
  }
  for (const FieldDef& field : fields) write_descriptor(run, field);
}

}  // namespace

void open_table(Run& run, bool memo_field_given) {
  run.state.table_to_make = table_file_name(run.settings.table_name);
  run.fields.clear();  // the last table's, which making this one would write
  run.state.losses = LossCounts{};
  run.state.header_line_read = false;
  // Asked now too when the table waits for its structure: the inferring pass writes a copy of
  // its input beside the table.
  refuse_if_written_elsewhere(run, run.state.table_to_make);
  // A table added to keeps its structure, and nothing of it is replaced: it is opened now, to
  // check each field given against its own (one that is not there is made as any other). The
  // command line's table has its fields and its input known already: made now, what refuses it
  // comes before the messages of its fields.
  bool adds_to_table =
      run.settings.append && run.files.kind(run.state.table_to_make) == platform::FileKind::Regular;
  bool fields_known = !run.settings.script_mode && !infers_structure(run.settings);
  if (adds_to_table || fields_known) make_named_table(run, memo_field_given);
}

bool has_table(const Run& run) { return run.table.is_open() || !run.state.table_to_make.empty(); }

void refuse_input_after_script(Run& run, const std::string& table) {
  const RunSettings& settings = run.settings;
  bool from_file = settings.input_from_file;
  platform::FileIdentity input = from_file ? input_identity(run, settings.input_name) : run.standard_input.identity();
  if (is_file_of_table(run.files, input, table, run.settings.encodings.table != nullptr, !settings.no_backup))
    fatal_about_file(run.console, ErrorCode::CantOpenInput, from_file ? settings.input_name : "standard input",
                     kFileOfTableReason);
}

std::string table_path(const Run& run) {
  return run.table.is_open() ? run.table.path() : run.state.table_to_make;
}

bool is_table_file(const Run& run, const std::string& path) {
  if (run.table.is_open()) return run.table.is_file(path);
  // A table named to be made may not be there yet: its name counts too.
  const std::string& named = run.state.table_to_make;
  return !named.empty() && (path == named || platform::same_file(run.files.identity(path), run.files.identity(named)));
}

void add_field(Run& run, PendingField definition) {
  // A descriptor written once records follow would land among them. (A table named to be made
  // has no header yet; the writer may still hold the last table's state.)
  if (!has_table(run) || (run.table.is_open() && run.table.header_finished())) {
    warn(run.console, ErrorCode::FieldsWithoutTable);
    run.state.previous_field = std::move(definition);
    return;
  }
  FieldVerdict verdict = validate_field(definition, run.fields, run.settings.table_name);
  run.state.previous_field = std::move(definition);
  report_verdict(run.console, run.state.script_line, verdict);
  if (!verdict.accepted()) return;
  const FieldDef& field = run.fields.entries.back();
  if (run.table.is_open()) write_descriptor(run, field);  // made before its fields came
  if (run.settings.verbose) run.console.write(field_listing(field));
}

bool gives_memo_field(const std::vector<std::string>& arguments) {
  return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
    return argument.find(',') != std::string::npos && read_field_spec(argument).type == 'M';
  });
}

void add_field_specs(Run& run, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.find(',') == std::string::npos) continue;
    add_field(run, read_field_spec(argument));
  }
}

void finish_header(Run& run) {
  make_named_table(run);
  dbf::TableWriter& table = run.table;
  dbf::Status finished = table.finish_header(run.settings.dbase3_header);
  if (finished == dbf::Status::FieldDiffers) refuse_fields(run, nullptr);
  check(run, finished);
  // A table added to with no fields given keeps its own.
  if (table.appending() && table.is_open() && run.fields.count() == 0)
    run.fields.entries = fields_of(table.existing_fields());
}

void match_header_line(Run& run, const std::vector<std::string>& names) {
  std::string difference = header_difference(run.fields.entries, names);
  if (difference.empty()) return;
  std::string text = cant_append_text(run.table.path(), difference);
  run.table.close_as_it_stands();
  fatal_about(run.console, text);
}

void safe_flush(Run& run) {
  dbf::Status flushed = run.table.checkpoint(dbf::OnFailure::KeepWholeRecords);
  if (!run.table.is_open()) keep_summary(run);  // a failed flush closed the table
  check(run, flushed);
  if (run.settings.verbose) {
    char line[32];
    std::snprintf(line, sizeof line, "%lu records added\n", static_cast<unsigned long>(run.table.record_count()));
    run.console.write(line);
  }
}

void close_table(Run& run) {
  bool was_open = run.table.is_open();
  if (was_open && run.settings.dry_run) {
    // A dry run's table, written nowhere: its name and fields are what it shows.
    run.console.write(run.table.path() + "\n");
    for (const FieldDef& field : run.fields.entries) run.console.write(field_listing(field));
  }
  dbf::Status closed = run.table.close(dbf::OnFailure::KeepWholeRecords);
  if (was_open) keep_summary(run);
  check(run, closed);
}

void finish_and_close(Run& run) {
  finish_header(run);
  close_table(run);
}

void finish_and_close_quietly(Run& run) {
  run.state.table_to_make.clear();  // its structure never came: the old table stays
  bool was_open = run.table.is_open();
  run.table.finish_header(run.settings.dbase3_header);
  run.table.close(dbf::OnFailure::KeepWholeRecords);
  if (was_open) keep_summary(run);
}

}  // namespace tabsnap
