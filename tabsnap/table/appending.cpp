/*
 * Builds the texts that tell why records cannot be added to an existing table, and turns the
 * table's descriptors into field definitions. The functions keep no state and print nothing; they
 * only return values. An empty text from code_page_difference or header_difference means
 * agreement, while field_difference does not compare and is for fields already known to differ.
 */
#include "tabsnap/table/appending.h"

#include <cstdio>

namespace tabsnap {

namespace {

// A field as a field argument of the command line: NAME,T,width and ",decimals" for N.
std::string field_argument(std::string_view name, char type, int width, int decimals) {
  // Decimals are added for N only: "NAME,C,20" but "COST,N,10,2".
  std::string text(name);
  text += ',';
  text += type;
  text += ',';
  text += std::to_string(width);
  if (type == 'N') text += ',' + std::to_string(decimals);
  return text;
}

// "1 field", "2 fields".
std::string counted(std::size_t count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Two hex digits at least, so 3 gives "0x03"; a byte never needs more, and the buffer has room to
// spare.
std::string mark_text(std::uint8_t mark) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", mark);
  return text;
}

}  // namespace

std::string cant_append_text(const std::string& table, std::string_view reason) {
  std::string text = "can't append to " + table + ": ";
  text += reason;
  return text;
}

std::string code_page_difference(std::uint8_t table_mark, const platform::Encoding* encoding) {
  // No encoding counts as mark 0, so a table whose mark is 0 agrees with a run that was given
  // none.
  std::uint8_t run_mark = encoding ? encoding->header_mark : 0;
  if (table_mark == run_mark) return {};
  std::string text = "its code page mark is " + mark_text(table_mark) + ", ";
  if (encoding)
    text += "--encoding=" + std::string(encoding->name) + " writes " + mark_text(run_mark);
  else
    text += "and no --encoding was given";
  return text;
}

std::string field_difference(const std::vector<dbf::FieldDescriptor>& table_fields, std::size_t index,
                             const FieldDef* given) {
  // `index` counts from 0, the text from 1.
  std::string number = std::to_string(index + 1);
  // A null `given` stands for a field that the table has and the run was not given.
  std::string mine = given ? field_argument(given->name, static_cast<char>(given->type), given->width, given->decimals)
                           : std::string("none");
  // Has to come before the table's field is looked up, which would otherwise read past the end.
  // With two fields in the table and index 2 the text says "it has 2 fields, and field 3 given is"
  // and the argument.
  if (index >= table_fields.size())
    return "it has " + counted(table_fields.size(), "field") + ", and field " + number + " given is " + mine;
  const dbf::FieldDescriptor& theirs = table_fields[index];
  return "its field " + number + " is " + field_argument(theirs.name, theirs.type, theirs.width, theirs.decimals) +
         ", the field given is " + mine;
}

std::string header_difference(const std::vector<FieldDef>& fields, const std::vector<std::string>& names) {
  // Compares as far as the shorter list goes, so a wrong name is reported ahead of a wrong count.
  // Names must match exactly, case included.
  for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i)
    if (names[i] != fields[i].name)
      return "the header line's column " + std::to_string(i + 1) + " is " + names[i] + " where its field " +
             std::to_string(i + 1) + " is " + fields[i].name;
  // Reached when all the shared names agree: columns A, B, C against fields A, B are reported as 3
  // columns and 2 fields.
  if (names.size() != fields.size())
    return "the header line has " + counted(names.size(), "column") + " where the table has " +
           counted(fields.size(), "field");
  return {};
}

// Keeps the descriptors' order, so a position means the same field in both lists. The casts bring
// each value to the 16 bits that FieldDef is given here.
std::vector<FieldDef> fields_of(const std::vector<dbf::FieldDescriptor>& descriptors) {
  std::vector<FieldDef> fields;
  for (const dbf::FieldDescriptor& descriptor : descriptors)
    fields.push_back(FieldDef{descriptor.name, static_cast<std::int16_t>(descriptor.type),
                              static_cast<std::int16_t>(descriptor.width),
                              static_cast<std::int16_t>(descriptor.decimals)});
  return fields;
}

}  // namespace tabsnap
