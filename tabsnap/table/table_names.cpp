/*
 * Works out the names of a table's files by plain string edits; only backup_existing touches the
 * disk, moving a file to the name that backup_name gives.
 */
#include "tabsnap/table/table_names.h"

#include "platform/platform.h"

namespace tabsnap {

std::string table_file_name(const std::string& name) {
  return name.find('.') == std::string::npos ? name + ".DBF" : name;
}

std::string memo_file_name(const std::string& table_name) {
  std::string name = table_name;
  // back() needs at least one character, so an empty name is returned empty.
  if (!name.empty()) name.back() = 'T';
  return name;
}

std::string backup_name(const std::string& name, BackupKind kind) {
  std::size_t folder_end = name.find_last_of("/\\");
  std::size_t base = folder_end == std::string::npos ? 0 : folder_end + 1;
  // Searching from the last component passes over folder dots: a.b/x.y.z gives a.b/x. Without a
  // dot, npos makes substr keep the whole name.
  std::size_t dot = name.find('.', base);
  switch (kind) {
    case BackupKind::Table: return name.substr(0, dot) + ".BAK";
    case BackupKind::Memo: return name.substr(0, dot) + ".BTK";
    case BackupKind::CodePage: return name.substr(0, dot) + ".BGK";
  }
  return name;
}

void backup_existing(const std::string& name, BackupKind kind) {
  // A folder of that name is no file to keep: it stays, and creating the file then fails.
  if (!platform::file_exists(name) || platform::is_directory(name)) return;
  std::string backup = backup_name(name, kind);
  if (platform::file_exists(backup)) platform::remove_file(backup);
  platform::rename_file(name, backup);
}

}  // namespace tabsnap
