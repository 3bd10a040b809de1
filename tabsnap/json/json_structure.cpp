/*
 * Collects two views of each JSON key, its texts and the kinds of value it has had, and settles
 * its field from both. add_record feeds the two in step by column; infer starts from what the text
 * rules make of the texts and overrules them where the kinds disagree. infer changes nothing, so
 * it sees just the records added before it.
 */
#include "tabsnap/json/json_structure.h"

#include <algorithm>

namespace tabsnap {

namespace {

constexpr std::uint8_t bit(JsonKind kind) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind)); }

}  // namespace

void JsonStructureGuess::add_record(std::span<const std::string_view> values, std::span<const JsonKind> kinds) {
  texts_.add_record(values);
  if (kinds_.size() < kinds.size()) kinds_.resize(kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] != JsonKind::Null) kinds_[i] |= bit(kinds[i]);
}

InferredStructure JsonStructureGuess::infer(std::span<const std::string> names, std::optional<DateOrder> given_order,
                                            bool long_text_as_memo) const {
  InferredStructure structure = infer_structure(texts_, names, given_order, long_text_as_memo);
  const std::vector<ColumnGuess>& columns = texts_.columns();
  for (std::size_t i = 0; i < structure.fields.size() && i < kinds_.size(); ++i) {
    FieldDef& field = structure.fields[i];
    std::uint8_t kinds = kinds_[i];
    // Equality with one bit means that kind alone: numbers mixed with strings have two bits set
    // and fall through.
    if (kinds == 0 || (kinds == bit(JsonKind::Number) && field.type == 'N') ||
        (kinds == bit(JsonKind::String) && field.type == 'D'))
      continue;  // what --infer makes of the texts
    if (kinds == bit(JsonKind::Boolean)) {
      field.type = 'L', field.width = 1, field.decimals = 0;
      continue;
    }
    // Strings that read as numbers or logical words, numbers that no N field holds, and mixed
    // kinds: their texts as they are.
    if (field.type == 'C' || field.type == 'M') continue;
    // Saved first, since the next assignment replaces the whole field, name included.
    std::string name = std::move(field.name);
    field = character_field(columns[i]);
    field.name = std::move(name);
    structure.cut_values += columns[i].too_long();
  }
  return structure;
}

}  // namespace tabsnap
