// The parts of the platform layer that are written alike for every system.
#include "platform/platform.h"

namespace platform {

std::string file_name_part(const std::string& path) {
  // Walks back from the end to just behind the last separator: for "a/b.txt" start goes from 7 to
  // 2. A path that ends in a separator gives an empty name, one without any gives itself.
  std::size_t start = path.size();
  while (start > 0 && !is_path_separator(path[start - 1])) --start;
  return path.substr(start);
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  // Two unknown identities hold equal zeros, so without the known flags two missing files would
  // count as one.
  return a.known && b.known && a.device == b.device && a.file == b.file;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace platform
