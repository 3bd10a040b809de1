#include "tabsnap/fields/fields.h"

#include <cstdio>

#include "platform/platform.h"
#include "tabsnap/command_line.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/table/dbf_layout.h"
#include "tabsnap/table/memo_file.h"
#include "tabsnap/table/table_file.h"

namespace tabsnap {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A single letter from A to J is refused: dBase reads those as work-area names.
bool is_valid_name(const std::string& name) {
  if (name.empty() || !is_letter(name[0])) return false;
  for (char c : name)
    if (!is_letter(c) && !is_digit(c) && c != '_') return false;
  return !(name.size() == 1 && name[0] >= 'A' && name[0] <= 'J');
}

void validate_width_and_decimals(FieldDef& field) {
  switch (field.type) {
    case 'N':
      if (field.width < 1 || field.width > 19) field.width = 18;
      if (field.decimals < 0 || field.decimals > field.width || field.decimals > 15) {
        field.decimals = field.width > 4 ? static_cast<std::int16_t>(field.width - 2) : 2;
        // The rule above would break its own bounds for the narrowest and widest fields.
        if (field.width == 1) field.decimals = 0;
        if (field.decimals > 15) field.decimals = 15;
      }
      break;
    case 'C':
      field.decimals = 0;
      if (field.width < 1 || field.width > 253) field.width = 78;
      break;
    case 'D': field.decimals = 0; field.width = 8; break;
    case 'L': field.decimals = 0; field.width = 1; break;
    case 'M': field.decimals = 0; field.width = 10; break;
  }
}

}  // namespace

bool validate_field(Run& run) {
  PendingField& field = run.pending;
  if (field.name.empty()) {
    // Only the file's own name: a folder's separator is never valid in a field name.
    std::string table = platform::file_name_part(run.settings.table_name);
    field.name = table.substr(0, table.find('.'));
  }
  if (field.name.size() > dbf::kMaxNameLength) {
    field.name.resize(dbf::kMaxNameLength);
    report_error(run, ErrorCode::FieldNameTruncated);
  }
  for (char& c : field.name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (!is_valid_name(field.name)) {
    field.name = "LINE";
    report_error(run, ErrorCode::IllegalFieldName);
  }
  if (run.fields.count() >= kMaxFields) {
    require(run, false, ErrorCode::TooManyFields);
    return false;
  }
  switch (field.type) {
    case 'C': case 'D': case 'L': case 'M': case 'N': break;
    default: field.type = 'C';
  }
  validate_width_and_decimals(field);
  for (const FieldDef& entry : run.fields.entries) {
    if (entry.name == field.name) {
      require(run, false, ErrorCode::DuplicateName);
      return false;
    }
  }
  run.fields.entries.push_back(field);
  if (field.type == 'M' && run.settings.memo_pending) create_memo_file(run);
  return true;
}

void read_field_specs(Run& run, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.find(',') == std::string::npos) continue;
    std::vector<std::string_view> parts;
    std::string_view rest = argument;
    while (!rest.empty()) {
      std::size_t comma = rest.find(',');
      std::string_view part = rest.substr(0, comma);
      if (!part.empty()) parts.push_back(part);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    PendingField& field = run.pending;
    field.name = parts.size() > 0 ? std::string(parts[0]) : std::string();
    if (parts.size() > 1) {
      char type = parts[1][0];
      field.type = (type >= 'a' && type <= 'z') ? static_cast<char>(type - 'a' + 'A') : type;
    } else {
      field.type = 0;
    }
    field.width = parts.size() > 2 ? read_int16(parts[2]) : 0;
    field.decimals = parts.size() > 3 ? read_int16(parts[3]) : 0;
    add_field(run);
  }
}

void list_field(Run& run, std::size_t number) {
  const FieldDef& field = run.fields.entries[number - 1];
  char line[64];
  int type = field.type;
  if (field.type == 'N')
    std::snprintf(line, sizeof line, "%s%c%s%d%s%d\n", "\t\t", type, "\t\t", field.width, "\t\t", field.decimals);
  else
    std::snprintf(line, sizeof line, "%s%c%s%d\n", "\t\t", type, "\t\t", field.width);
  run.console.write(field.name);
  run.console.write(line);
}

}  // namespace tabsnap
