#include "tabsnap/csv/csv_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tabsnap/text/lines.h"

namespace {

// Random delimited text with quotes, three columns: plain and quoted values, doubled quotes,
// quoted values over several lines (line feeds, CR LF and a carriage return alone inside),
// values longer than a line may be, records with more values than the header names, and line
// ends of every kind, or (`cr_only`) carriage returns alone, as in old Mac exports.
std::string random_csv(unsigned seed, std::size_t bytes, bool cr_only) {
  std::mt19937 random(seed);
  auto pick = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
  auto value = [&]() -> std::string {
    switch (pick(12)) {
      case 0: return "\"Lee, Ann\"";
      case 1: return "\"say \"\"hi\"\"\"";
      case 2: return pick(4) ? "\"one line\"" : "\"two\nlines\"";
      case 3: return pick(4) ? "x" : std::string("\"a") + (pick(2) ? "\r\n" : "\r") + "b,\n\"\"c\"\"\"";
      case 4: return std::string(static_cast<std::size_t>(40 + pick(100)), 'w');
      case 5: return pick(20) ? "" : std::string(1, '"').append(static_cast<std::size_t>(pick(1500)), 'x') + '"';
      case 6: return "ab\"c";
      case 7: return "12.50";
      default: return std::to_string(pick(100000));
    }
  };
  std::string text;
  while (text.size() < bytes) {
    int values = pick(30) == 0 ? 4 : 3;
    for (int i = 0; i < values; ++i) text.append(i ? "," : "").append(value());
    int end = pick(10);
    text += end == 0 ? "\r" : end == 1 ? "\r\n" : "\n";
  }
  if (pick(2)) text += "\"never closed,\n1,2\n";
  if (cr_only) {
    std::string ends;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] != '\n' || i == 0 || text[i - 1] != '\r') ends += text[i] == '\n' ? '\r' : text[i];
    text = ends;
  }
  return text;
}

// A record as the tests compare it: its values, and its notes with the line they name.
std::string describe(std::span<const std::string_view> values) {
  std::string text = "record";
  for (std::string_view value : values) text.append(" [").append(value).append("]");
  return text + "\n";
}

std::string describe(const tabsnap::RecordSplitter& record, std::size_t lines_before) {
  tabsnap::RecordNote note = tabsnap::note_record(record, 3, false);
  std::string text = describe(record.values());
  if (note.any() || record.unclosed_quote()) text += "line " + std::to_string(lines_before + note.line) + ":";
  if (note.extra_values) text += " extra";
  if (note.cut) text += " cut";
  if (record.unclosed_quote()) text += " unclosed";
  return text + "\n";
}

// Feeds the lines of `lines` to `reader` as the capture's thread reads them, a line numbered
// on from `number`, each record that ends described into `records`; where a line begins with no
// record open, quick(at, end) may take lines first, moving `at` past them.
template <class Quick>
void read_on(tabsnap::RecordSplitter& reader, platform::LineBytes lines, std::size_t& number, bool& at_line_start,
             std::string& records, Quick&& quick) {
  const char* at = lines.data;
  const char* end = at + lines.size;
  auto feed = [&](const platform::Line& line) {
    if (at_line_start) ++number;
    at_line_start = line.has_newline;
    if (reader.feed(std::string_view(line.data, line.size), line.has_newline, number)) records += describe(reader, 0);
  };
  while (at < end) {
    if (!reader.in_record()) {
      quick(at, end);
      if (at == end) break;
    }
    platform::LineExtent extent =
        platform::line_extent(at, static_cast<std::size_t>(end - at), tabsnap::kMaxLine, lines.end);
    const char* line_end = at + extent.chars;
    bool split = false, moved = false;
    while (const auto* cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(line_end - at)))) {
      split = true;
      feed(platform::Line{at, static_cast<std::size_t>(cr - at), true});
      at = cr + 1;
      if (!reader.in_record()) {
        const char* from = at;
        quick(at, end);
        if ((moved = at != from)) break;
      }
    }
    if (moved) continue;
    if (!split || at < line_end || extent.has_newline)
      feed(platform::Line{at, static_cast<std::size_t>(line_end - at), extent.has_newline});
    at = line_end + (extent.taken - extent.chars);
  }
}

}  // namespace

// Blocks cut where the input cuts them, after a line feed or inside a line longer than a piece,
// often inside quoted values, also in text whose lines end with carriage returns alone: each
// block is read where it lies on the chance that it begins outside a record, and the reader of
// all lines reads what the block's reading cannot give: a record that runs on past its end, and
// in a block that begins inside a record or a line, the lines up to the first of the block's
// marks that it reaches with no record open. Together they give every record, line number and
// note of one reader reading every line, and most records, also of blocks that begin inside a
// record, are read in blocks.
TEST(CsvBlocks, GiveTheRecordsOfOneReaderAcrossBlockEnds) {
  tabsnap::Separators no_delimiters;
  tabsnap::CsvLineSplitter splitter(',');
  std::size_t open_blocks = 0, joined = 0, cr_only_joined = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const bool cr_only = seed % 4 == 0;
    std::string text = random_csv(seed, 20000, cr_only);
    std::string input = text + std::string(platform::TextInput::kReadSpare, '\n');  // nobody's line feeds

    std::string expected;
    {
      tabsnap::RecordSplitter reader(',', no_delimiters);
      std::size_t number = 0;
      bool at_line_start = true;
      read_on(reader, platform::LineBytes{input.data(), text.size(), platform::BytesEnd::InputEnds}, number,
              at_line_start, expected, [](const char*&, const char*) {});
      if (reader.finish()) expected += describe(reader, 0);
    }

    std::mt19937 random(seed);
    auto quick = [&](const char*& at, const char* end, std::string& out) {
      return tabsnap::quick_records(splitter, 3, at, end, [&](std::span<const std::string_view> values) {
        out += describe(values) + "\n";
        return true;
      });
    };
    std::string records;
    std::size_t in_blocks = 0;
    tabsnap::RecordSplitter reader(',', no_delimiters);  // the capture's own
    std::size_t number = 0;
    bool at_line_start = true;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t from = start + std::uniform_int_distribution<std::size_t>(0, 2000)(random);
      // With odd seeds, most blocks end inside a quoted value over lines.
      if (std::size_t quoted = text.find(random() % 2 ? "\nlines" : "b,\n", from);
          seed % 2 && random() % 4 && quoted != std::string::npos)
        from = text[quoted] == '\n' ? quoted : quoted + 2;
      // The block ends where a piece that one reader reads ends: after a line feed, or inside a
      // line longer than a piece, as the input cuts its blocks.
      std::size_t stop = start;
      while (stop < text.size() && stop <= from)
        stop += platform::line_extent(input.data() + stop, text.size() - stop, tabsnap::kMaxLine,
                                      platform::BytesEnd::InputEnds)
                    .taken;
      platform::LineBytes block{input.data() + start, stop - start,
                                stop == text.size() ? platform::BytesEnd::InputEnds : platform::BytesEnd::PieceEnds,
                                start > 0 && text[start - 1] != '\n'};
      start = stop;
      // The block's reading, as a worker's, on the chance that it begins outside a record.
      std::vector<std::string> block_records;
      // A block that begins inside a line is read from that line's end: after a carriage
      // return before the block, from its second line.
      std::size_t lines_before = number + (block.within_line && block.data[-1] == '\r');
      tabsnap::RecordSplitter block_reader(',', no_delimiters);
      tabsnap::CsvBlockRead read = tabsnap::read_csv_block(
          splitter, 3, block_reader, block,
          [&](std::span<const std::string_view> values) {
            block_records.push_back(describe(values) + "\n");
            return true;
          },
          [&](const tabsnap::RecordSplitter& r) {
            block_records.push_back(describe(r, lines_before));
            return true;
          });
      auto take_block_records = [&](std::size_t first) {
        for (std::size_t i = first; i < block_records.size(); ++i) records += block_records[i];
        in_blocks += block_records.size() - first;
        number = lines_before + read.lines;
      };
      bool open = reader.in_record() || block.within_line;
      if (!open) {
        take_block_records(0);
        block.size -= static_cast<std::size_t>(read.end - block.data);
        block.data = read.end;
      } else {
        ++open_blocks;
      }
      read_on(reader, block, number, at_line_start, records, [&](const char*& at, const char* end) {
        if (!open) {
          number += quick(at, end, records);
          return;
        }
        std::size_t lines = 0;
        const tabsnap::CsvBlockMark* mark = tabsnap::quick_records_to_mark(
            read.marks, at, end, lines, [&](const char*& from, const char* to) { return quick(from, to, records); });
        number += lines;
        if (!mark) return;
        ASSERT_EQ(number, lines_before + mark->lines);
        take_block_records(mark->records);
        at = read.end;
        open = false;
        ++joined;
        if (cr_only) ++cr_only_joined;
      });
    }
    if (reader.finish()) records += describe(reader, 0);
    std::size_t total = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n')) / 2;
    ASSERT_EQ(records, expected);
    EXPECT_GT(in_blocks, total * 4 / 5);  // most records are read in their blocks
  }
  EXPECT_GT(open_blocks, 150u);
  EXPECT_GT(joined, open_blocks * 4 / 5);  // most blocks that begin inside a record join
  EXPECT_GT(cr_only_joined, 50u);
}
