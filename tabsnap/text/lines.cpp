#include "tabsnap/text/lines.h"

#include <cstring>

#include "platform/platform.h"

namespace tabsnap {

// Every tab becomes detab_width spaces wherever it stands (no tab stops); the result is cut
// when it is full, also in the middle of a tab's spaces.
std::string_view expand_tabs(std::string_view line, int width, std::string& expanded) {
  if (std::memchr(line.data(), '\t', line.size()) == nullptr) return line;
  expanded.clear();
  for (char c : line) {
    if (c == '\t') {
      for (int i = 0; i < width && expanded.size() < kMaxExpandedLine; ++i) expanded.push_back(' ');
    } else if (expanded.size() < kMaxExpandedLine) {
      expanded.push_back(c);
    }
    if (expanded.size() >= kMaxExpandedLine) break;
  }
  return expanded;
}

bool is_end_line(std::string_view line) {
  if (line.size() < 4 || line[0] != '#' || platform::ascii_upper(line[1]) != 'E' ||
      platform::ascii_upper(line[2]) != 'N' || platform::ascii_upper(line[3]) != 'D')
    return false;
  if (line.size() == 4) return true;
  char fifth = line[4];
  return fifth == '\t' || fifth == '\r' || fifth == '\n' || fifth == ' ';
}

}  // namespace tabsnap
