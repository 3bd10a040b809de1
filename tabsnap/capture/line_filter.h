#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "tabsnap/capture/line_source.h"
#include "tabsnap/command_line.h"
#include "tabsnap/text/lines.h"

namespace tabsnap {

// The filters of a capture's lines (-K, -T, -G, and the "#END" line of an inline block), line by
// line, for every capture. With quotes, a line inside a quoted value is data: only the skipping
// by number applies to it. Lines are numbered as input lines: with quotes a
// line longer than one read counts once, as the record reader joins its pieces; split at the
// delimiters each piece is a line of its own, as in every other capture.
class LineFilter {
 public:
  using Verdict = LineVerdict;

  LineFilter(const RunSettings& settings, bool whole_lines, CaptureKind kind)
      : settings_(settings),
        whole_lines_(whole_lines),
        filtered_(kind == CaptureKind::InlineBlock || settings.trim_blank_lines || settings.detab || settings.verbose ||
                  settings.skip_lines || settings.safe_mode || settings.ignore_lines),
        skip_(settings.skip_lines && kind != CaptureKind::InlineBlock),
        skip_count_(kind == CaptureKind::InlineBlock ? 0 : settings.skip_count) {}

  Verdict check(const platform::Line& line, bool in_record) {
    if (!whole_lines_ || at_line_start_) ++number_;
    at_line_start_ = line.has_newline;
    if (!filtered_) return Verdict::Take;
    if (skip_ && number_ <= static_cast<long long>(skip_count_)) return Verdict::Drop;
    if (in_record) return Verdict::Take;
    return verdict_on(line);
  }

  // What the filter makes of a line outside the leading lines it skips, from the line alone: so
  // any thread may ask, for lines in any order.
  Verdict verdict_on(const platform::Line& line) const {
    std::string_view text(line.data, line.size);
    if (is_end_line(text)) return Verdict::End;
    if (settings_.trim_blank_lines && line.has_newline && text.empty()) return Verdict::Drop;
    if (settings_.ignore_lines && text.find(settings_.ignore_string) != std::string_view::npos) return Verdict::Drop;
    return Verdict::Take;
  }
  // Whether the lines from here on are past those that the filter skips by number.
  bool past_skipped_lines() const { return !skip_ || number_ >= static_cast<long long>(skip_count_); }

  // Every line passes: no line is dropped, and none ends the capture.
  bool takes_all() const { return !filtered_; }
  // Lines taken whole without check, at a line's start: when the filter takes all, or past the
  // lines it skips by number, lines that verdict_on takes.
  void count_lines(std::size_t lines) { number_ += static_cast<long long>(lines); }

  long long line_number() const { return number_; }

 private:
  const RunSettings& settings_;
  bool whole_lines_;
  bool filtered_;
  bool skip_;
  std::int16_t skip_count_;
  long long number_ = 0;
  bool at_line_start_ = true;
};

// A capture's line filter as the judge of the lines that a worker reads (see TakeEveryLine,
// csv_blocks.h); with `echo`, the lines taken are echoed there, each followed by a line feed.
struct FilterJudge {
  const LineFilter& filter;
  std::string* echo = nullptr;

  LineVerdict verdict(const platform::Line& line) const { return filter.verdict_on(line); }
  void taken(const platform::Line& line) const {
    if (echo) echo->append(line.data, line.size).push_back('\n');
  }
};

}  // namespace tabsnap
