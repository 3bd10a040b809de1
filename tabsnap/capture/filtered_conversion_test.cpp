#include "tabsnap/capture/filtered_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_files.h"
#include "tabsnap/capture/line_source.h"
#include "tabsnap/text/lines.h"

using tabsnap::FieldDef;
using tabsnap::LineFilter;
using tabsnap::LossCounts;
using testing_support::ScratchDir;

namespace {

// What one thread makes of the lines of in.txt through the filter: each record kept, its echo,
// whether an "#END" line ended them, and the lines split.
struct Taken {
  std::string records;
  std::string echo;
  bool ended = false;
  std::uint64_t lines_split = 0;
};

Taken on_one_thread(const tabsnap::RecordRules& rules, const tabsnap::RunSettings& settings, std::size_t length) {
  platform::TextInput input;
  EXPECT_TRUE(input.open("in.txt"));
  LineFilter filter(settings, false, tabsnap::CaptureKind::Input);
  Taken taken;
  LossCounts losses;
  std::vector<char> record(length + dbf::TableWriter::kRecordSpare);
  platform::Line line;
  while (!taken.ended && input.read_line(line, tabsnap::kMaxLine)) {
    LineFilter::Verdict verdict = filter.check(line, false);
    taken.ended = verdict == LineFilter::Verdict::End;
    if (verdict != LineFilter::Verdict::Take) continue;
    taken.echo.append(line.data, line.size).append("\n");
    tabsnap::build_record(rules, std::string_view(line.data, line.size), record.data(), losses);
    taken.records.append(record.data(), length);
  }
  taken.lines_split = input.lines_split();
  return taken;
}

// The same from the blocks of the ring, the lines that a block had no room for taken here.
Taken on_threads(const tabsnap::RecordRules& rules, const tabsnap::RecordPlan& plan,
                 const tabsnap::RunSettings& settings, int workers) {
  platform::TextInput input;
  EXPECT_TRUE(input.open("in.txt"));
  LineFilter filter(settings, false, tabsnap::CaptureKind::Input);
  Taken taken;
  LossCounts losses;
  std::vector<char> record(plan.record_length + dbf::TableWriter::kRecordSpare);
  tabsnap::FilteredRing ring(input, tabsnap::kMaxLine, workers,
                             tabsnap::FilteredConversionJob(plan, filter, tabsnap::kMaxLine, false, true));
  while (const tabsnap::FilteredRing::Block* block = ring.next()) {
    const tabsnap::FilteredConversionJob::Result& converted = block->result;
    EXPECT_EQ(converted.echo_ends.size(), converted.count);
    taken.records.append(converted.records.get(), converted.count * plan.record_length);
    taken.echo += converted.echo;
    taken.lines_split += converted.losses.lines_split;
    tabsnap::LinesOfBlock rest(converted.rest, tabsnap::kMaxLine, false);
    platform::Line line;
    taken.ended = converted.ended;
    while (!taken.ended && rest.next(line)) {
      LineFilter::Verdict verdict = filter.verdict_on(line);
      taken.ended = verdict == LineFilter::Verdict::End;
      if (verdict != LineFilter::Verdict::Take) continue;
      taken.echo.append(line.data, line.size).append("\n");
      tabsnap::build_record(rules, std::string_view(line.data, line.size), record.data(), losses);
      taken.records.append(record.data(), plan.record_length);
    }
    taken.lines_split += rest.lines_split();
    if (taken.ended) break;
  }
  return taken;
}

}  // namespace

// Blocks of lines that -T and -G drop, pieces of long lines (an empty last piece among them),
// wide records that leave lines to the caller, and an "#END" line past many blocks: the records,
// the echo and the lines split of one thread, up to the "#END" line.
TEST(FilteredConversion, TakesTheLinesOfOneThreadThroughTheFilter) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; text.size() < 20 * tabsnap::FilteredRing::kBlockText; ++i) {
    switch (i % 9) {
      case 0: text += "\n"; break;
      case 1: text += "drop me " + std::to_string(i) + "\r\n"; break;
      case 2: text += std::string(i % 2 ? 511 : 700, 'x') + "\n"; break;
      case 3: text += "#ENDING\n"; break;
      default: text += std::to_string(i) + " kept\n";
    }
    if (i == 30000) text += "#end\n";
  }
  testing_support::write_bytes("in.txt", text + "no line feed");
  tabsnap::RunSettings settings;
  settings.trim_blank_lines = settings.verbose = true;
  tabsnap::set_ignore_string(settings, "drop me");
  for (int width : {10, 253}) {
    tabsnap::FieldTable table;
    table.entries = {FieldDef{"LINE", 'C', static_cast<std::int16_t>(width), 0}};
    tabsnap::DelimiterSet delimiters;
    tabsnap::RecordRules rules{table, delimiters};
    tabsnap::RecordPlan plan = tabsnap::plan_record(rules);
    Taken expected = on_one_thread(rules, settings, plan.record_length);
    ASSERT_TRUE(expected.ended);
    for (int workers : {1, 3}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(workers) + " workers");
      Taken taken = on_threads(rules, plan, settings, workers);
      EXPECT_TRUE(taken.records == expected.records);
      EXPECT_TRUE(taken.echo == expected.echo);
      EXPECT_TRUE(taken.ended);
      EXPECT_EQ(taken.lines_split, expected.lines_split);
    }
  }
}
