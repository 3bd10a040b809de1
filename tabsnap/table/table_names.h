// The names of the files that belong to a tabsnap table: the table's own, its memo companion's,
// and the backups that a file about to be recreated becomes.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace tabsnap {

// The name as given, with ".DBF" added when its file-name part holds no dot.
std::string table_file_name(const std::string& name);

// The table's name with its last character replaced by "T": X.DBF gets X.DBT.
std::string memo_file_name(const std::string& table_name);

enum class BackupKind { Table, Memo, CodePage };

// The name a backup of `name` gets: the folder stays, and in the last component the part
// before its first "." is followed by ".BAK", ".BTK" or ".BGK". A companion's backup keeps the
// last letter of the companion's extension between B and K: .DBT gives .BTK, .CPG gives .BGK.
std::string backup_name(const std::string& name, BackupKind kind);

// The files that making the table `table_file` writes or replaces, the table first: its memo
// companion, the .CPG companion when the table names a code page, and with `backups` (no -U)
// the backup of each of them.
std::vector<std::string> files_of_table(const std::string& table_file, bool code_page, bool backups);

// Whether the file `file` (an input, the script) is one of those files, by identity.
bool is_file_of_table(platform::FileSystem& files, const platform::FileIdentity& file, const std::string& table_file,
                      bool code_page, bool backups);

// What a file that making the table would replace is, for the line about a refused input.
inline constexpr const char* kFileOfTableReason = "is the table, a companion of it or a backup of either";

// An existing file `name` becomes its backup, replacing an older backup. False when a file
// stays unkept: its backup's name is a folder (or anything else that is no regular file), or
// the rename failed.
bool backup_existing(platform::FileSystem& files, const std::string& name, BackupKind kind);

}  // namespace tabsnap
