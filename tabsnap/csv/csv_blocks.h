// The records of a block of delimited lines with quotes, read where the lines lie: the quick
// split for the lines that it takes, CsvReader (through a RecordSplitter) for the others, as the
// capture reads them on one thread, line numbers and warnings included. A block that begins at
// a record's start can so be read on any thread; only where a record runs on past the block's
// end does the rest wait for the lines before it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/files.h"
#include "platform/line_recoder.h"
#include "platform/text_encoding.h"
#include "tabsnap/csv/csv_reader.h"
#include "tabsnap/csv/record_splitter.h"
#include "tabsnap/text/lines.h"

namespace tabsnap {

// The lines of a buffer that CsvLineSplitter splits, one after the other from `at` while it
// splits them and each has no more values than the header names (`columns`, 0 for no header):
// each record goes to `on_values`, which is false when it takes no more after it. Moves `at` past the
// lines taken (past each before its record goes to on_values) and returns their number. Such a
// record needs no warning.
template <class OnValues>
std::size_t quick_records(const CsvLineSplitter& splitter, std::size_t columns, const char*& at, const char* end,
                          OnValues&& on_values) {
  std::string_view values[CsvLineSplitter::kMaxValues];
  char scratch[CsvLineSplitter::kScratch];
  std::size_t lines = 0;
  for (;;) {
    std::size_t count = 0;
    std::size_t taken = splitter.split(at, static_cast<std::size_t>(end - at), values, count, scratch);
    if (taken == 0 || (columns > 0 && count > columns)) return lines;
    at += taken;  // past the line when on_values sees it
    ++lines;
    if (!on_values(std::span<const std::string_view>(values, count))) return lines;
  }
}

// The end of the lines from `at` on that hold only ASCII, which every encoding keeps as it is, so
// that they need no recoding: looked for in the first few KiB, since a caller asks again after
// each line that it reads otherwise.
inline const char* ascii_lines_end(const char* at, const char* end) {
  constexpr std::size_t kWindow = 4096;
  auto size = std::min(static_cast<std::size_t>(end - at), kWindow);
  std::size_t ascii = platform::ascii_length(at, size);
  if (ascii == static_cast<std::size_t>(end - at)) return end;
  while (ascii > 0 && at[ascii - 1] != '\n') --ascii;
  return at + ascii;
}

// With quotes a carriage return alone ends a line too, as in old Mac and spreadsheet exports:
// the line goes to take_line as the lines it holds. One that ends a piece of a longer line ends
// it. False when take_line is false for one of them, which takes no more.
template <class TakeLine>
bool take_csv_line(const platform::Line& line, TakeLine&& take_line) {
  platform::Line rest = line;
  while (rest.size > 0) {
    const auto* cr = static_cast<const char*>(std::memchr(rest.data, '\r', rest.size));
    if (!cr) break;
    auto size = static_cast<std::size_t>(cr - rest.data);
    if (!take_line(platform::Line{rest.data, size, true})) return false;
    rest = platform::Line{cr + 1, rest.size - size - 1, line.has_newline};
    if (rest.size == 0 && !line.has_newline) return true;
  }
  return take_line(rest);
}

// The warnings that a record needs where it is stored, besides a quote left open at the input's
// end: more values than the header names (`columns`), and a record cut to what a record keeps.
// --quiet drops both.
struct RecordNote {
  std::size_t line = 0;  // the input line on which the record began
  bool extra_values = false;
  bool cut = false;

  bool any() const { return extra_values || cut; }
};

inline RecordNote note_record(const RecordSplitter& record, std::size_t columns, bool quiet) {
  RecordNote note;
  note.line = record.first_line();
  note.extra_values = !quiet && columns > 0 && record.values().size() > columns;
  note.cut = !quiet && record.cut();
  return note;
}

// Where the reading of a block stood after some of its records: the record's end, the input
// lines up to it and the records up to it. A reader of all the lines that stands at one of these
// places with no record open goes on as the block's reading goes on, since both read the same
// lines from there from a record's start: it may take the block's later records as they are.
struct CsvBlockMark {
  const char* at = nullptr;
  std::size_t lines = 0;
  std::size_t records = 0;
  std::uint64_t replaced = 0;  // in a block read recoded, the '?' written up to there
};

// The places after the block's first kFirst records, and after every record whose number is a
// power of two: a reader that meets the block's reading at a record soon meets it at a place,
// and reads no more than as many records again as it read up to the meeting.
class CsvBlockMarks {
 public:
  static constexpr std::size_t kFirst = 8;
  static constexpr std::size_t kMarks = 40;

  // Where the place after the record of that number is kept, or kMarks for none: the places
  // kept are numbered 0, 1, 2 and on in the order of their records.
  static std::size_t slot(std::size_t records) {
    if (records == 0) return kMarks;
    if (records <= kFirst) return records - 1;
    if (!std::has_single_bit(records)) return kMarks;
    auto slot = kFirst - 1 + static_cast<std::size_t>(std::countr_zero(records) - std::countr_zero(kFirst));
    return slot < kMarks ? slot : kMarks;
  }

  void clear() { count_ = 0; }
  // A place after a record: kept when slot() keeps it.
  void add(const CsvBlockMark& mark) {
    if (count_ < kMarks && slot(mark.records) < kMarks) marks_[count_++] = mark;
  }
  std::span<const CsvBlockMark> marks() const { return {marks_, count_}; }

  // The first place at or after `at`, or null when none is.
  const CsvBlockMark* next(const char* at) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (marks_[i].at >= at) return &marks_[i];
    return nullptr;
  }

 private:
  CsvBlockMark marks_[kMarks];
  std::size_t count_ = 0;
};

// For a reader of all the lines that stands at `at` inside a block, with no record open: takes
// the records that quick(at, end) takes (as quick_records does, returning the lines), up to the
// first of the block's marks that it reaches, and returns that mark, from which the block's
// records are the reader's; null where it reaches none. The lines it took are added to `lines`.
template <class Quick>
const CsvBlockMark* quick_records_to_mark(const CsvBlockMarks& marks, const char*& at, const char* end,
                                          std::size_t& lines, Quick&& quick) {
  for (const CsvBlockMark* mark = marks.next(at); mark; mark = marks.next(at)) {
    if (mark->at == at) return mark;
    lines += quick(at, mark->at);
    if (at != mark->at) return nullptr;
  }
  lines += quick(at, end);
  return nullptr;
}

// The judge of the lines of a reading, after a capture's line filter: verdict(line) on a line at
// which no record is open, and taken(line) for each line that the reading takes, in its order
// (to echo it). This one, for a reading that no filter drops lines from, takes every line.
struct TakeEveryLine {
  LineVerdict verdict(const platform::Line&) const { return LineVerdict::Take; }
  void taken(const platform::Line&) const {}
};
template <class Judge>
inline constexpr bool kTakesEveryLine = std::is_same_v<std::remove_cvref_t<Judge>, TakeEveryLine>;

// The end of the lines from `at` on that `judge` (a capture's line filter) takes as they are,
// each ended by a line feed within a piece and holding no carriage return but one before it: the
// quick split may take those, the others are judged one by one, where no record is open.
template <class Judge>
const char* judged_lines_end(const char* at, const char* end, Judge&& judge) {
  if constexpr (kTakesEveryLine<Judge>) return end;
  while (at < end) {
    auto available = static_cast<std::size_t>(end - at);
    const auto* line_feed = static_cast<const char*>(std::memchr(at, '\n', std::min(available, kMaxLine)));
    if (!line_feed) return at;
    auto chars = static_cast<std::size_t>(line_feed - at);
    if (chars > 0 && at[chars - 1] == '\r') --chars;
    if (std::memchr(at, '\r', chars) || judge.verdict(platform::Line{at, chars, true}) != LineVerdict::Take) return at;
    at = line_feed + 1;
  }
  return at;
}

// judged_lines_end kept for a reading that asks it again and again in the same lines (after
// each record that the quick split refuses): the lines from `from_` up to `judged_` are whole
// lines that the judge takes, so a later position among them is answered without judging them
// again. forget() before the lines are others (a new buffer).
class JudgedLines {
 public:
  template <class Judge>
  const char* end(const char* at, const char* end, Judge&& judge) {
    if (!(from_ <= at && at < judged_ && end <= end_)) {
      from_ = at, end_ = end;
      judged_ = judged_lines_end(at, end, judge);
    }
    return std::min(judged_, end);
  }
  void forget() { from_ = end_ = judged_ = nullptr; }

 private:
  const char* from_ = nullptr;
  const char* end_ = nullptr;
  const char* judged_ = nullptr;
};

// How far read_csv_block came: the records that ended in the block from its start, and where
// the lines after them begin.
struct CsvBlockRead {
  std::size_t lines = 0;  // the input lines that those records took
  const char* end = nullptr;
  CsvBlockMarks marks;  // after some of those records
};

// Reads the records of `lines`, a block that begins at a record's start, as the capture reads
// them on one thread: the quick records go to on_quick(values), whose values are readable
// platform::TextInput::kReadSpare bytes beyond their end, the others are fed to `reader`, an
// empty RecordSplitter with quotes, and go to on_record(reader), numbered from 1 at the block's
// first line. Each is false when it takes no more records. Stops there, or at the end of the
// last record that ends in the block: a record that runs on is left to the caller with the
// lines that follow. A block that begins inside a line is read from that line's end on (its
// lines numbered from there): its records are a reader's only from one of its marks on. Where
// no record is open, `judge` (see TakeEveryLine) tells the lines that are dropped, and the "#END"
// line, where the reading stops: the caller reads on after the record before it.
template <class OnQuick, class OnRecord, class Judge = TakeEveryLine>
CsvBlockRead read_csv_block(const CsvLineSplitter& splitter, std::size_t columns, RecordSplitter& reader,
                            const platform::LineBytes& lines, OnQuick&& on_quick, OnRecord&& on_record,
                            Judge&& judge = TakeEveryLine{}) {
  CsvBlockRead read{0, lines.data, {}};
  const char* at = lines.data;
  const char* end = at + lines.size;
  if (lines.within_line) {
    // The line's end, as take_csv_line finds it in the pieces: a line feed, or a carriage return.
    for (bool ended = false; at < end && !ended;) {
      platform::LineExtent extent = platform::line_extent(at, static_cast<std::size_t>(end - at), kMaxLine, lines.end);
      const auto* cr = static_cast<const char*>(std::memchr(at, '\r', extent.chars));
      ended = cr || extent.has_newline;
      at = cr ? cr + 1 : at + extent.taken;
    }
  }
  std::size_t number = 0;  // of the input line read last
  std::size_t records = 0;
  bool at_line_start = true;
  bool more = true;
  JudgedLines judged;
  while (at < end && more) {
    if (!reader.in_record()) {
      const char* line = at;
      quick_records(splitter, columns, at, judged.end(at, end, judge), [&](std::span<const std::string_view> values) {
        if constexpr (!kTakesEveryLine<Judge>) {
          // A line that judged_lines_end let through: its line feed ends it.
          auto chars = static_cast<std::size_t>(at - line) - 1;
          if (chars > 0 && line[chars - 1] == '\r') --chars;
          judge.taken(platform::Line{line, chars, true});
          line = at;
        }
        read.marks.add(CsvBlockMark{at, ++number, ++records, 0});
        return more = on_quick(values);
      });
      read.end = at, read.lines = number;
      if (!more || at == end) break;
    }
    platform::LineExtent extent = platform::line_extent(at, static_cast<std::size_t>(end - at), kMaxLine, lines.end);
    const char* line_end = at + extent.chars;
    const char* next = at + extent.taken;
    take_csv_line(platform::Line{at, extent.chars, extent.has_newline}, [&](const platform::Line& line) {
      if (at_line_start) ++number;
      at_line_start = line.has_newline;
      if (!kTakesEveryLine<Judge>) {
        LineVerdict verdict = reader.in_record() ? LineVerdict::Take : judge.verdict(line);
        if (verdict == LineVerdict::Drop) return true;
        if (verdict == LineVerdict::End) return more = false;  // the caller reads from the record before
        judge.taken(line);
      }
      if (!reader.feed(std::string_view(line.data, line.size), line.has_newline, number)) return true;
      // A line that a carriage return ends goes on after it.
      const char* after = line.data + line.size;
      read.end = after < line_end ? after + 1 : next, read.lines = number;
      read.marks.add(CsvBlockMark{read.end, number, ++records, 0});
      return more = on_record(static_cast<const RecordSplitter&>(reader));
    });
    at = next;
  }
  return read;
}

// A block's lines recoded as the capture's thread recodes them: piece by piece, the pieces cut
// by line_extent's rule (between UTF-8 characters when the input is UTF-8), each recoded on its
// own by a LineRecoder of the block's. Every encoding keeps ASCII, so the separators, quotes and
// line ends stay where the records need them; where the pieces are cut changes no record, since
// the reader joins them again.
class RecodedBlock {
 public:
  explicit RecodedBlock(const platform::TextConverter& converter) : recoder_(converter) {}

  // The recoded lines, readable platform::TextInput::kReadSpare bytes beyond their end, valid
  // until the next call.
  platform::LineBytes recode(const platform::LineBytes& lines) {
    start_ = lines.data;
    ends_.clear();
    recoder_.take_replaced();
    text_.resize(recoder_.max_output(lines.size) + platform::TextInput::kReadSpare);
    const char* at = lines.data;
    const char* end = at + lines.size;
    std::size_t made = 0;
    while (at < end) {
      platform::LineExtent extent = platform::line_extent(at, static_cast<std::size_t>(end - at), kMaxLine, lines.end,
                                                          recoder_.reads_utf8());
      // The line end as it stands (a carriage return before the line feed kept), copied after the text.
      made += recoder_.recode_to(std::string_view(at, extent.chars), text_.data() + made);
      std::memcpy(text_.data() + made, at + extent.chars, extent.taken - extent.chars);
      made += extent.taken - extent.chars;
      at += extent.taken;
      ends_.push_back({made, static_cast<std::size_t>(at - lines.data), recoder_.replaced()});
    }
    std::memset(text_.data() + made, 0, platform::TextInput::kReadSpare);
    return platform::LineBytes{text_.data(), made, lines.end, lines.within_line};
  }

  // Where the recoded position `at`, the end of a piece, lies in the lines given, and the '?'
  // written before it; false for any other position.
  bool original(const char* at, const char*& given, std::uint64_t& replaced) const {
    auto offset = static_cast<std::size_t>(at - text_.data());
    given = start_, replaced = 0;
    if (offset == 0) return true;
    auto piece = std::lower_bound(ends_.begin(), ends_.end(), offset,
                                  [](const PieceEnd& end, std::size_t value) { return end.recoded < value; });
    if (piece == ends_.end() || piece->recoded != offset) return false;
    given = start_ + piece->given, replaced = piece->replaced;
    return true;
  }

  // The marks of a reading of the recoded lines that stand at the end of a piece, at their
  // places in the lines given, with the '?' written before them.
  CsvBlockMarks original(const CsvBlockMarks& marks) const {
    CsvBlockMarks given;
    for (const CsvBlockMark& mark : marks.marks()) {
      CsvBlockMark placed = mark;
      if (original(mark.at, placed.at, placed.replaced)) given.add(placed);
    }
    return given;
  }

 private:
  struct PieceEnd {
    std::size_t recoded;     // in text_
    std::size_t given;       // in the lines given
    std::uint64_t replaced;  // the '?' written up to there
  };
  platform::LineRecoder recoder_;
  std::vector<char> text_;
  std::vector<PieceEnd> ends_;
  const char* start_ = nullptr;
};

}  // namespace tabsnap
