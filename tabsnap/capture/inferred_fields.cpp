/*
 * Puts an inferred structure into the open table as its fields, or prints it as a listing without
 * touching the table. Both ways start with the field arguments when verbose is set and end with
 * the same warnings, first for dropped columns, then for cut values.
 */
#include "tabsnap/capture/inferred_fields.h"

#include <algorithm>
#include <string>

#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/table/tables.h"

namespace tabsnap {

namespace {

// One warning for all the values together, worded by their number: 1 gives "1 value longer than"
// and "is cut", 2 gives "2 values longer than" and "are cut".
void report_cut_values(Run& run, std::size_t cut_values) {
  if (cut_values == 0) return;
  std::string text = std::to_string(cut_values);
  text += cut_values == 1 ? " value longer than " : " values longer than ";
  text += std::to_string(ColumnGuess::kMaxText);
  text += cut_values == 1 ? " characters is cut" : " characters are cut";
  warn_about_input(run.console, text);
}

// The one warning for the columns that the data has beyond the fields a table holds.
void report_dropped_columns(Run& run, std::size_t dropped) {
  if (dropped == 0) return;
  std::string text = std::to_string(dropped);
  text += dropped == 1 ? " column beyond " : " columns beyond ";
  text += std::to_string(kMaxFields);
  text += dropped == 1 ? " is dropped" : " are dropped";
  warn_about_input(run.console, text);
}

// The arguments that make the same table: with dates in another order than month first, the
// option that reads them so comes first.
void print_field_arguments(Run& run, const InferredStructure& structure) {
  const std::vector<FieldDef>& fields = structure.fields;
  // An empty structure prints no arguments, even where add_inferred_fields then adds a field in
  // its place.
  if (!run.settings.verbose || fields.empty()) return;
  bool dates = std::any_of(fields.begin(), fields.end(), [](const FieldDef& field) { return field.type == 'D'; });
  // The order matters only if some field is a date, and month first needs no option.
  if (dates && structure.date_order != DateOrder::MonthDayYear) {
    run.console.write("--date-order=");
    run.console.write(date_order_name(structure.date_order));
    run.console.put(' ');
  }
  run.console.write(field_arguments_text(fields));
  run.console.put('\n');
}

}  // namespace

void add_inferred_fields(Run& run, const InferredStructure& structure) {
  print_field_arguments(run, structure);
  for (const FieldDef& field : structure.fields) add_field(run, field);
  // Keeps the header from being finished without a field. This has to come before finish_header,
  // as do the inferred fields.
  if (structure.fields.empty()) add_field(run, PendingField{});
  finish_header(run);
  report_dropped_columns(run, structure.dropped_columns);
  report_cut_values(run, structure.cut_values);
}

void print_structure(Run& run, const InferredStructure& structure) {
  print_field_arguments(run, structure);
  for (const FieldDef& field : structure.fields) run.console.write(field_listing(field));
  report_dropped_columns(run, structure.dropped_columns);
  report_cut_values(run, structure.cut_values);
}

}  // namespace tabsnap
