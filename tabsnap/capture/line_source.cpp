#include "tabsnap/capture/line_source.h"

namespace tabsnap {

bool read_line_whole_characters(platform::TextInput& input, platform::Line& line,
                                const platform::LineRecoder* recoder) {
  if (!input.read_line(line, kMaxLine)) return false;
  if (recoder && !line.has_newline) {
    std::size_t held = recoder->unfinished(std::string_view(line.data, line.size));
    if (held > 0 && input.give_back(held, line)) line.size -= held;
  }
  return true;
}

void skip_byte_order_mark(platform::TextInput& input, const platform::TextEncodings& encodings, bool delimited) {
  if ((delimited || encodings.recodes()) && (!encodings.input || encodings.input->is_utf8())) input.skip_utf8_mark();
}

}  // namespace tabsnap
