/*
 * Turns loosely written field definitions into entries of a table's field list. An argument is
 * split into a raw definition; validation then settles its name, type, width and decimals in place
 * and either appends it or refuses it. Changes to the name and refusals come back as a verdict,
 * which a separate step prints. Repairs to type, width and decimals leave no trace in the verdict.
 */
#include "tabsnap/fields/fields.h"

#include <cstdio>

#include "dbf/layout.h"
#include "platform/platform.h"
#include "tabsnap/messages.h"
#include "tabsnap/text/characters.h"
#include "tabsnap/text/numbers.h"

namespace tabsnap {

namespace {

// A single letter from A to J is refused: dBase reads those as work-area names.
bool is_valid_name(const std::string& name) {
  if (name.empty() || !is_letter(name[0])) return false;
  for (char c : name)
    if (!dbf::is_name_character(c)) return false;
  return !is_work_area_name(name);
}

void validate_width_and_decimals(FieldDef& field) {
  switch (field.type) {
    case 'N':
      if (field.width < 1 || field.width > 19) field.width = 18;
      if (field.decimals < 0 || field.decimals > field.width || field.decimals > 15) {
        // The width is already in range here, so N,8,10 gets 8 - 2 = 6 decimals, and widths 2 to 4
        // get 2. Decimals equal to the width, as in N,5,5, are accepted and never come here.
        field.decimals = field.width > 4 ? static_cast<std::int16_t>(field.width - 2) : 2;
        // The rule above would break its own bounds for the narrowest and widest fields.
        if (field.width == 1) field.decimals = 0;
        // Matters for widths 18 and 19, which gave 16 and 17.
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

// Changes `field` even when it refuses it: at the field limit only the name has been settled, on a
// duplicate the type, width and decimals too.
FieldVerdict validate_field(PendingField& field, FieldTable& fields, std::string_view table_name) {
  FieldVerdict verdict;
  if (field.name.empty()) {
    // Only the file's own name: a folder's separator is never valid in a field name.
    std::string table = platform::file_name_part(std::string(table_name));
    field.name = table.substr(0, table.find('.'));
  }
  if (field.name.size() > dbf::kMaxNameLength) {
    field.name.resize(dbf::kMaxNameLength);
    verdict.name_truncated = true;
  }
  platform::ascii_upper(field.name);
  if (!is_valid_name(field.name)) {
    field.name = "LINE";
    verdict.name_illegal = true;
  }
  if (fields.count() >= kMaxFields) {
    verdict.refusal = FieldVerdict::Refusal::TooManyFields;
    return verdict;
  }
  switch (field.type) {
    case 'C': case 'D': case 'L': case 'M': case 'N': break;
    default: field.type = 'C';
  }
  validate_width_and_decimals(field);
  for (const FieldDef& entry : fields.entries) {
    // An exact comparison is enough, as names are put in upper case before they are entered. LINE
    // is no exception, so a second illegal name is refused here.
    if (entry.name == field.name) {
      verdict.refusal = FieldVerdict::Refusal::DuplicateName;
      return verdict;
    }
  }
  fields.entries.push_back(field);
  return verdict;
}

void report_verdict(Console& console, std::int16_t script_line, const FieldVerdict& verdict) {
  if (verdict.name_truncated) warn(console, ErrorCode::FieldNameTruncated);
  if (verdict.name_illegal) warn(console, ErrorCode::IllegalFieldName);
  switch (verdict.refusal) {
    case FieldVerdict::Refusal::None: break;
    case FieldVerdict::Refusal::TooManyFields: syntax_error(console, script_line, ErrorCode::TooManyFields); break;
    case FieldVerdict::Refusal::DuplicateName: syntax_error(console, script_line, ErrorCode::DuplicateName); break;
  }
}

PendingField read_field_spec(std::string_view argument) {
  std::vector<std::string_view> parts;
  std::string_view rest = argument;
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string_view part = rest.substr(0, comma);
    // Empty parts are dropped, so later ones move up: in memo2,,8 the 8 is taken as the type.
    if (!part.empty()) parts.push_back(part);
    // npos + 1 wraps to 0, so without this stop the last part would be read again forever.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  PendingField field;
  field.name = parts.size() > 0 ? std::string(parts[0]) : std::string();
  field.type = parts.size() > 1 ? platform::ascii_upper(parts[1][0]) : 0;
  // A missing width is 0, not the struct's 78, so that validation picks the default by type: 18
  // for N, 78 for C.
  field.width = parts.size() > 2 ? read_int16(parts[2]) : 0;
  field.decimals = parts.size() > 3 ? read_int16(parts[3]) : 0;
  return field;
}

std::string field_listing(const FieldDef& field) {
  char line[64];
  int type = field.type;
  if (field.type == 'N')
    std::snprintf(line, sizeof line, "%s%c%s%d%s%d\n", "\t\t", type, "\t\t", field.width, "\t\t", field.decimals);
  else
    std::snprintf(line, sizeof line, "%s%c%s%d\n", "\t\t", type, "\t\t", field.width);
  return field.name + line;
}

}  // namespace tabsnap
