// The input line loop: reads a capture's lines, drops those that its filters reject, and hands
// each remaining line to build_record. Also the capture from a named input file.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace tabsnap {

struct Run;

// A line as read is at most this long, its line feed included; longer lines come in pieces.
inline constexpr std::size_t kMaxLine = 511;
// Tab expansion stops when the expanded line holds this many characters.
inline constexpr std::size_t kMaxExpandedLine = 255;

// Which lines a capture takes.
enum class CaptureKind {
  Input,        // every line, unless a filter (or an "#END" line, once a filter is on) says otherwise
  InlineBlock,  // the script's own lines up to "#END", none of them skipped
};

void capture_loop(Run& run, platform::TextInput& input, CaptureKind kind = CaptureKind::Input);
// The capture from the file named by input_name (or standard input for "CON" and "STDIN").
void capture_from_file(Run& run);

// Opens input_name for a capture ("CON" and "STDIN" give standard input). Fatal "Can't open
// input file" when it cannot be opened, and when it is the file `table` (the table that the
// capture writes, or that opening the table would replace): it would read its own records.
platform::TextInput& open_input_file(Run& run, platform::TextInput& file, const platform::FileIdentity& table);
// Captures an input that open_input_file opened, then closes it.
void capture_from_file(Run& run, platform::TextInput& input);

// The line with every tab made `width` spaces wherever it stands (no tab stops), at most
// kMaxExpandedLine characters; the line itself when it holds no tab, else `expanded`.
std::string_view expand_tabs(std::string_view line, int width, std::string& expanded);

// The next line as TextInput::read_line gives it; with a recoder that reads UTF-8, a piece of a
// long line ends before a character that it would cut, so that the character is recoded whole
// with the next piece.
bool read_line_whole_characters(platform::TextInput& input, platform::Line& line,
                                const platform::LineRecoder* recoder);

// At the start of an input read as UTF-8 text (the default input encoding): passes over a byte
// order mark there in a delimited capture (`delimited`), whose first line names the columns,
// and wherever the text is recoded. Other captures store every byte as read.
void skip_byte_order_mark(const Run& run, platform::TextInput& input, bool delimited);

// A line that ends an inline block: "#END" in any case, then a blank, a line end or nothing.
bool is_end_line(std::string_view line);

}  // namespace tabsnap
