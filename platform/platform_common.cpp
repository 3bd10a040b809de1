// File-system services that the standard library gives alike on every system.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace platform {

namespace fs = std::filesystem;

bool file_exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::path(path), error);
}

bool name_taken(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(fs::path(path), error).type() != fs::file_type::not_found;
}

bool is_directory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(fs::path(path), error);
}

bool is_regular_file(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(fs::path(path), error);
}

void remove_file(const std::string& path) { std::remove(path.c_str()); }

void rename_file(const std::string& from, const std::string& to) { std::rename(from.c_str(), to.c_str()); }

std::string file_name_part(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !is_path_separator(path[start - 1])) --start;
  return path.substr(start);
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.file == b.file;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string find_ignoring_case(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return {};
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : fs::path(folder), error);
  if (error) return {};
  // The first match in name order, so that the choice does not depend on the directory's order.
  std::string found;
  for (const auto& entry : entries) {
    std::string candidate = entry.path().filename().string();
    if (same_ignoring_case(candidate, name) && (found.empty() || candidate < found)) found = candidate;
  }
  return found.empty() ? std::string() : folder + found;
}

}  // namespace platform
