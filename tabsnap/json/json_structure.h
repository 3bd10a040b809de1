// The structure of a table inferred from JSON records: a field per key, in the order the keys
// are first seen, named by the header rule, with the type that the JSON values give and, where
// they leave room, the one that --infer's rules find in their texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabsnap/csv/type_inference.h"
#include "tabsnap/json/json_records.h"

namespace tabsnap {

// What the values of the keys seen so far allow: the guess of their texts, as --infer makes it,
// and the kinds of JSON value each key has had.
class JsonStructureGuess {
 public:
  // One record, its values by column (empty for a column the record lacks) and their kinds.
  void add_record(std::span<const std::string_view> values, std::span<const JsonKind> kinds);

  // A field per column, named by `names`: a key of numbers alone is N as --infer sizes it,
  // of true and false alone L, of strings alone D when --infer finds every one a date and C
  // otherwise; a key of mixed kinds, arrays or deeper objects is C as wide as its longest text.
  // Null and missing values allow every type. With `long_text_as_memo`, text longer than a
  // character field holds is M, as --infer makes it.
  InferredStructure infer(std::span<const std::string> names, std::optional<DateOrder> given_order,
                          bool long_text_as_memo = false) const;

 private:
  StructureGuess texts_;
  std::vector<std::uint8_t> kinds_;  // bit 1 << JsonKind of every kind met, null aside
};

}  // namespace tabsnap
