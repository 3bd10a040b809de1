// The memo companion (.DBT) of a table that has a memo field. tabsnap stores no memo text, so
// the companion is always the empty memo file.
#pragma once

#include <string>

namespace tabsnap {

struct Run;

// The table's name with its last character replaced by "T": X.DBF gets X.DBT.
std::string memo_file_name(const std::string& table_name);

// Marks the open table as having memos (version 0x83) and creates its empty memo file.
void create_memo_file(Run& run);

}  // namespace tabsnap
