#include "tabsnap/table/table_names.h"

#include "dbf/table_writer.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace tabsnap {

std::string table_file_name(const std::string& name) {
  // A dot in a folder's name ("./dotted", "a.b/c") is no extension.
  return platform::file_name_part(name).find('.') == std::string::npos ? name + ".DBF" : name;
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

std::vector<std::string> files_of_table(const std::string& table_file, bool code_page, bool backups) {
  std::vector<std::string> files = {table_file, memo_file_name(table_file)};
  if (code_page) files.push_back(dbf::code_page_file_name(table_file));
  if (backups) {
    files.push_back(backup_name(table_file, BackupKind::Table));
    files.push_back(backup_name(memo_file_name(table_file), BackupKind::Memo));
    if (code_page) files.push_back(backup_name(dbf::code_page_file_name(table_file), BackupKind::CodePage));
  }
  return files;
}

bool is_file_of_table(platform::FileSystem& files, const platform::FileIdentity& file, const std::string& table_file,
                      bool code_page, bool backups) {
  for (const std::string& name : files_of_table(table_file, code_page, backups))
    if (platform::same_file(file, files.identity(name))) return true;
  return false;
}

bool backup_existing(platform::FileSystem& files, const std::string& name, BackupKind kind) {
  // A folder of that name is no file to keep: it stays, and creating the file then fails.
  if (files.kind(name) != platform::FileKind::Regular) return true;
  // rename refuses a folder, a device or a pipe in the backup's place, which stays as it is.
  return files.rename(name, backup_name(name, kind));
}

}  // namespace tabsnap
