/*
 * Settles how a capture cuts its lines and readies their text: whole or in pieces, past a byte
 * order mark, with tabs expanded.
 */
#include "tabsnap/capture/line_source.h"

namespace tabsnap {

bool takes_whole_lines(const FieldTable& fields) {
  return fields.count() != 1 || fields.entries[0].type != 'C';
}

// The input's counts run on from earlier reads, so their values now are kept and the destructor
// adds only the growth: 5 before and 8 at the end add 3.
LineCut::LineCut(platform::TextInput& input, bool whole_lines, LossCounts* losses)
    : input_(input),
      whole_lines_(whole_lines),
      losses_(losses),
      split_before_(input.lines_split()),
      cut_before_(input.lines_cut()) {
  if (whole_lines_) input_.cut_lines_beyond(kMaxWholeLine);
}

LineCut::~LineCut() {
  if (whole_lines_) input_.cut_lines_beyond(0);
  if (losses_) losses_->lines_split += input_.lines_split() - split_before_ + input_.lines_cut() - cut_before_;
}

void skip_byte_order_mark(platform::TextInput& input, const platform::TextEncodings& encodings, bool delimited) {
  // With no input encoding given, the input counts as UTF-8.
  if ((delimited || encodings.recodes()) && (!encodings.input || encodings.input->is_utf8())) input.skip_utf8_mark();
}

std::string_view detab_line(std::string_view line, int width, platform::LineRecoder* recoder, bool utf8_characters,
                            std::string& expanded, LossCounts& losses) {
  if (line.find('\t') == std::string_view::npos) return recoder ? recoder->recode(line) : line;
  std::string_view text = expand_tabs(line, width, expanded);
  if (recoder) text = recoder->recode(text);
  // Measured after recoding, which can change the number of bytes.
  std::size_t kept = expanded_line_fit(text, utf8_characters);
  if (text.find_first_not_of(' ', kept) != std::string_view::npos) ++losses.values_cut_by_detab;
  return text.substr(0, kept);
}

}  // namespace tabsnap
