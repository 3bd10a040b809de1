// Lines of text as a capture takes them: how long one may be, the expansion of its tabs, and the
// line that ends a script's inline block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabsnap {

// A line as read is at most this long, its line feed included; longer lines come in pieces.
inline constexpr std::size_t kMaxLine = 511;
// A line read whole (into a table of several fields, or of one that is not C) keeps at most this
// many characters; the rest of a longer line is cut.
inline constexpr std::size_t kMaxWholeLine = std::size_t{1} << 20;
// A line whose tabs are expanded keeps this many bytes of the table's text.
inline constexpr std::size_t kMaxExpandedLine = 255;

// The line with every tab made `width` spaces wherever it stands (no tab stops); the line itself
// when it holds no tab, else `expanded`. Building stops, between UTF-8 characters, once it holds
// more than any recoding brings down to kMaxExpandedLine bytes, so that a line of many tabs
// takes no more memory than that.
std::string_view expand_tabs(std::string_view line, int width, std::string& expanded);

// The bytes at the start of an expanded line, as the table gets it, that the table keeps: at most
// kMaxExpandedLine, cut between UTF-8 characters with `utf8_characters`.
std::size_t expanded_line_fit(std::string_view text, bool utf8_characters);

// A line that ends an inline block: "#END" in any case, then a blank, a line end or nothing.
bool is_end_line(std::string_view line);

// What a capture's line filter makes of a line: it becomes (part of) a record, it is dropped, or
// it ends the capture.
enum class LineVerdict { Take, Drop, End };

}  // namespace tabsnap
