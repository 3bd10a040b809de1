#include "tabsnap/text/lines.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "platform/text_encoding.h"

namespace tabsnap {

namespace {
// Four bytes of UTF-8 can become one byte of a code page: this many bytes of the line make at
// least kMaxExpandedLine of the table's, whatever the recoding.
constexpr std::size_t kExpansionBound = 4 * kMaxExpandedLine + 4;
}  // namespace

std::string_view expand_tabs(std::string_view line, int width, std::string& expanded) {
  if (std::memchr(line.data(), '\t', line.size()) == nullptr) return line;
  expanded.clear();
  for (char c : line) {
    if (c == '\t')
      expanded.append(std::min(static_cast<std::size_t>(std::max(width, 0)), kExpansionBound - expanded.size()), ' ');
    else
      expanded.push_back(c);
    if (expanded.size() >= kExpansionBound) {
      expanded.resize(platform::utf8_fit(expanded.data(), expanded.size(), kExpansionBound));
      break;
    }
  }
  return expanded;
}

std::size_t expanded_line_fit(std::string_view text, bool utf8_characters) {
  if (text.size() <= kMaxExpandedLine) return text.size();
  return utf8_characters ? platform::utf8_fit(text.data(), text.size(), kMaxExpandedLine) : kMaxExpandedLine;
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
