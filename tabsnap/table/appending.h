// The words of a run that adds records to an existing table (--append) and cannot: the table is
// no whole table, its code page or its fields are not those of the run. Each text names the
// table first and what differs after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/structure.h"
#include "platform/text_encoding.h"
#include "tabsnap/fields/fields.h"

namespace tabsnap {

// "can't append to T.DBF: " and the reason.
std::string cant_append_text(const std::string& table, std::string_view reason);

// The table's code page mark against the one that the run's encoding (or none) writes; empty
// when they agree.
std::string code_page_difference(std::uint8_t table_mark, const platform::Encoding* encoding);

// The table's field `index` (from 0) against the field given there, or none given (fewer given
// than the table has); as field arguments, "SIZE,N,8".
std::string field_difference(const std::vector<dbf::FieldDescriptor>& table_fields, std::size_t index,
                             const FieldDef* given);

// The names that a header line gives against the table's fields, in order; empty when every
// column names its field.
std::string header_difference(const std::vector<FieldDef>& fields, const std::vector<std::string>& names);

// The table's fields as the run's field table holds them.
std::vector<FieldDef> fields_of(const std::vector<dbf::FieldDescriptor>& descriptors);

}  // namespace tabsnap
