// A structure inferred from the data, into the open table or printed by --dry-run.
#pragma once

#include "tabsnap/csv/type_inference.h"

namespace tabsnap {

struct Run;

// The fields into the open table, with -v first as command-line field arguments to copy; with no
// fields at all, the one character field named after the table. Then the warnings for the columns
// dropped beyond the fields a table holds and for the values that the fields will cut.
void add_inferred_fields(Run& run, const InferredStructure& structure);

// The structure as the field listing, with -v first as command-line field arguments; then the
// warnings for the columns it drops and the values that its fields would cut.
void print_structure(Run& run, const InferredStructure& structure);

}  // namespace tabsnap
