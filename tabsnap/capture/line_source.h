// The lines of a capture as they are read: which lines a capture takes, where a long line's
// pieces are cut, and the steps that a capture applies to a line before it is split.
#pragma once

#include "platform/files.h"
#include "platform/text_encoding.h"
#include "tabsnap/fields/fields.h"
#include "tabsnap/record/record.h"
#include "tabsnap/text/lines.h"

namespace tabsnap {

// Which lines a capture takes.
enum class CaptureKind {
  Input,        // every line, unless a filter (or an "#END" line, once a filter is on) says otherwise
  InlineBlock,  // the script's own lines up to "#END", none of them skipped
};

// For the length of a capture that recodes UTF-8 text (`recoder` reads UTF-8): the input cuts
// the pieces of a long line between characters, by line_extent's rule, so that each character
// is recoded whole with its piece. Without such a recoder pieces are cut at the limit.
class CharacterPieces {
 public:
  CharacterPieces(platform::TextInput& input, const platform::LineRecoder* recoder) : input_(input) {
    input_.cut_pieces_between_utf8_characters(recoder && recoder->reads_utf8());
  }
  CharacterPieces(const CharacterPieces&) = delete;
  CharacterPieces& operator=(const CharacterPieces&) = delete;
  ~CharacterPieces() { input_.cut_pieces_between_utf8_characters(false); }

 private:
  platform::TextInput& input_;
};

// A table of one character field takes its lines in pieces, each a record of its own; any other
// table takes every line whole.
bool takes_whole_lines(const FieldTable& fields);

// Lines that the input handed out together (a block of the ring, or what a worker left of one),
// one by one as read_line would hand them out: in pieces of max_chars characters, cut between
// UTF-8 characters with `between_utf8_characters` as CharacterPieces has the input cut them; the
// lines split into pieces counted once each, as the input counts them.
class LinesOfBlock {
 public:
  LinesOfBlock(const platform::LineBytes& lines, std::size_t max_chars, bool between_utf8_characters)
      : lines_(lines), max_chars_(max_chars), between_utf8_characters_(between_utf8_characters) {}

  // The next line; false after the last.
  bool next(platform::Line& line) {
    if (lines_.size == 0) return false;
    platform::LineExtent extent =
        platform::line_extent(lines_.data, lines_.size, max_chars_, lines_.end, between_utf8_characters_);
    if (!extent.whole && !lines_.within_line) ++lines_split_;
    line = platform::Line{lines_.data, extent.chars, extent.has_newline};
    lines_.data += extent.taken;
    lines_.size -= extent.taken;
    lines_.within_line = !extent.whole;
    return true;
  }

  // The lines not yet handed out.
  const platform::LineBytes& rest() const { return lines_; }
  std::uint64_t lines_split() const { return lines_split_; }

 private:
  platform::LineBytes lines_;
  std::size_t max_chars_;
  bool between_utf8_characters_;
  std::uint64_t lines_split_ = 0;
};

// How a capture cuts its input into lines: in pieces of kMaxLine characters (the line feed
// counted), or whole, up to kMaxWholeLine characters, the rest of a longer line cut and the input
// going on at its end. While it lives the input cuts lines so; at its end the lines split into
// pieces or cut are added to `losses` as lines split, when it is given, also when a fatal error
// ends the capture.
class LineCut {
 public:
  LineCut(platform::TextInput& input, bool whole_lines, LossCounts* losses);
  LineCut(const LineCut&) = delete;
  LineCut& operator=(const LineCut&) = delete;
  ~LineCut();

  // The limit for the input's reads, its line feed counted.
  std::size_t max_chars() const { return whole_lines_ ? kMaxWholeLine + 1 : kMaxLine; }

 private:
  platform::TextInput& input_;
  bool whole_lines_;
  LossCounts* losses_;
  std::uint64_t split_before_;
  std::uint64_t cut_before_;
};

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
