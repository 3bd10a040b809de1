// The field model: FieldDef, the open table's FieldTable, the PendingField that a field
// definition is (from the command line, a script or the data) before validation, and the
// validation that turns a loosely written definition into a field a dBase III table can hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tabsnap/console.h"

namespace tabsnap {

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

// What validation made of a field definition.
struct FieldVerdict {
  bool name_truncated = false;  // the name was longer than ten characters
  bool name_illegal = false;    // the name was replaced by LINE
  enum class Refusal { None, TooManyFields, DuplicateName } refusal = Refusal::None;
  bool accepted() const { return refusal == Refusal::None; }
};

// Normalises the field definition (a missing name is the table's name up to its first dot) and,
// unless it is refused, enters it into the field table.
FieldVerdict validate_field(PendingField& field, FieldTable& fields, std::string_view table_name);

// The verdict's warnings, then its refusal as a syntax error at `script_line`.
void report_verdict(Console& console, std::int16_t script_line, const FieldVerdict& verdict);

// One field argument of the command line, name,type,width,decimals, as a field definition.
PendingField read_field_spec(std::string_view argument);

// One line: name, type and width (and decimals for N), separated by two tabs.
std::string field_listing(const FieldDef& field);

}  // namespace tabsnap
