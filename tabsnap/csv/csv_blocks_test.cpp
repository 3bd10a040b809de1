#include "tabsnap/csv/csv_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// ends of every kind.
std::string random_csv(unsigned seed, std::size_t bytes) {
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
// on from `number`, each record that ends described into `records`.
void read_on(tabsnap::RecordSplitter& reader, platform::LineBytes lines, std::size_t& number, bool& at_line_start,
             std::string& records) {
  const char* at = lines.data;
  const char* end = at + lines.size;
  while (at < end) {
    platform::LineExtent extent =
        platform::line_extent(at, static_cast<std::size_t>(end - at), tabsnap::kMaxLine, lines.end);
    tabsnap::take_csv_line(platform::Line{at, extent.chars, extent.has_newline}, [&](const platform::Line& line) {
      if (at_line_start) ++number;
      at_line_start = line.has_newline;
      if (reader.feed(std::string_view(line.data, line.size), line.has_newline, number))
        records += describe(reader, 0);
      return true;
    });
    at += extent.taken;
  }
}

}  // namespace

// Blocks cut at line feeds anywhere, inside quoted values too: each block that begins outside a
// record is read where it lies, and the rest, a record that runs on, by the reader of all lines;
// together they give every record, line number and note of one reader reading every line.
TEST(CsvBlocks, GiveTheRecordsOfOneReaderAcrossBlockEnds) {
  tabsnap::Separators no_delimiters;
  tabsnap::CsvLineSplitter splitter(',');
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string text = random_csv(seed, 20000);
    std::string input = text + std::string(platform::TextInput::kReadSpare, '\n');  // nobody's line feeds

    std::string expected;
    {
      tabsnap::RecordSplitter reader(',', no_delimiters);
      std::size_t number = 0;
      bool at_line_start = true;
      read_on(reader, platform::LineBytes{input.data(), text.size(), platform::BytesEnd::InputEnds}, number,
              at_line_start, expected);
      if (reader.finish()) expected += describe(reader, 0);
    }

    std::mt19937 random(seed);
    std::string records;
    std::size_t in_blocks = 0, total = 0;
    tabsnap::RecordSplitter reader(',', no_delimiters);  // the capture's own
    std::size_t number = 0;
    bool at_line_start = true;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t cut = text.find('\n', start + std::uniform_int_distribution<std::size_t>(0, 4000)(random));
      std::size_t stop = cut == std::string::npos ? text.size() : cut + 1;
      platform::LineBytes block{input.data() + start, stop - start,
                                stop == text.size() ? platform::BytesEnd::InputEnds : platform::BytesEnd::PieceEnds};
      start = stop;
      if (!reader.in_record()) {
        tabsnap::RecordSplitter block_reader(',', no_delimiters);
        auto on_quick = [&](std::span<const std::string_view> values) {
          records += describe(values) + "\n";
          ++in_blocks;
          return true;
        };
        std::size_t lines_before = number;
        tabsnap::CsvBlockRead read =
            tabsnap::read_csv_block(splitter, 3, block_reader, block, on_quick, [&](const tabsnap::RecordSplitter& r) {
              records += describe(r, lines_before);
              ++in_blocks;
              return true;
            });
        number = lines_before + read.lines;
        block.size -= static_cast<std::size_t>(read.end - block.data);
        block.data = read.end;
      }
      read_on(reader, block, number, at_line_start, records);
    }
    if (reader.finish()) records += describe(reader, 0);
    total = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n')) / 2;
    ASSERT_EQ(records, expected);
    EXPECT_GT(in_blocks, total * 2 / 3);  // most records are read in their blocks
  }
}
