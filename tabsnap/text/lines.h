// Lines of text as a capture takes them: how long one may be, the expansion of its tabs, and the
// line that ends a script's inline block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabsnap {

// A line as read is at most this long, its line feed included; longer lines come in pieces.
inline constexpr std::size_t kMaxLine = 511;
// Tab expansion stops when the expanded line holds this many characters.
inline constexpr std::size_t kMaxExpandedLine = 255;

// The line with every tab made `width` spaces wherever it stands (no tab stops), at most
// kMaxExpandedLine characters; the line itself when it holds no tab, else `expanded`.
std::string_view expand_tabs(std::string_view line, int width, std::string& expanded);

// A line that ends an inline block: "#END" in any case, then a blank, a line end or nothing.
bool is_end_line(std::string_view line);

}  // namespace tabsnap
