// The field model: FieldDef, the open table's FieldTable, the PendingField that every field
// definition fills (from the command line or a script), and the validation that turns a loosely
// written definition into a field a dBase III table can hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tabsnap {

struct Run;

struct FieldDef {
  std::string name;
  std::int16_t type = 'C';  // a character code; 0 while the definition gives none
  std::int16_t width = 78;
  std::int16_t decimals = 0;
};

// Before validation its name may be empty or of any length and its type any character.
using PendingField = FieldDef;

inline constexpr std::size_t kMaxFields = 128;

struct FieldTable {
  std::vector<FieldDef> entries;  // in the order accepted; field n is entries[n - 1]

  std::size_t count() const { return entries.size(); }
  void clear() { entries.clear(); }
};

// Normalises run.pending and enters it into run.fields; false when the field is refused (a
// duplicate name, or the table already holds 128 fields). The refusal has been reported.
bool validate_field(Run& run);

// Every argument holding a comma becomes one field, in command-line order.
void read_field_specs(Run& run, const std::vector<std::string>& arguments);

// One line: name, type and width (and decimals for N), separated by two tabs.
void list_field(Run& run, std::size_t number);

}  // namespace tabsnap
