// The lines of a capture as they are read: which lines a capture takes, and the reading of a
// line that keeps a character whole for its recoding.
#pragma once

#include "platform/files.h"
#include "platform/text_encoding.h"
#include "tabsnap/record/record.h"
#include "tabsnap/text/lines.h"

namespace tabsnap {

// Which lines a capture takes.
enum class CaptureKind {
  Input,        // every line, unless a filter (or an "#END" line, once a filter is on) says otherwise
  InlineBlock,  // the script's own lines up to "#END", none of them skipped
};

// The next line as TextInput::read_line gives it; with a recoder that reads UTF-8, a piece of a
// long line ends before a character that it would cut, so that the character is recoded whole
// with the next piece.
bool read_line_whole_characters(platform::TextInput& input, platform::Line& line, const platform::LineRecoder* recoder);

// At the start of an input read as UTF-8 text (the default input encoding): passes over a byte
// order mark there in a delimited capture (`delimited`), whose first line names the columns,
// and wherever the text is recoded. Other captures store every byte as read.
void skip_byte_order_mark(platform::TextInput& input, const platform::TextEncodings& encodings, bool delimited);

// -B: the line with its tabs expanded, as the table gets it (recoded first with `recoder`), and
// cut to kMaxExpandedLine bytes between characters (UTF-8 ones with `utf8_characters`); a cut
// that drops more than spaces is counted in `losses`. A line without a tab is recoded alone.
std::string_view detab_line(std::string_view line, int width, platform::LineRecoder* recoder, bool utf8_characters,
                            std::string& expanded, LossCounts& losses);

}  // namespace tabsnap
