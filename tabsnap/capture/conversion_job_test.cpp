#include "tabsnap/capture/conversion_job.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dbf/table_writer.h"
#include "platform/text_encoding.h"
#include "faulty_files.h"
#include "scratch_files.h"
#include "tabsnap/text/lines.h"

using tabsnap::FieldDef;
using tabsnap::LossCounts;
using testing_support::ScratchDir;

namespace {

// Lines of a few values each, some too wide for their fields, some longer than a line may be,
// some with a carriage return, the last without a line feed: input for many blocks.
std::string many_lines(unsigned seed, std::size_t bytes) {
  std::mt19937 random(seed);
  auto pick = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
  static const char* const kValues[] = {"report", "averyveryverylongname", "12", "-7.5", "abc", "12/25/1987",
                                        "2/30/2004", "1999-12-31", "T", ".f.", "", "123456789012"};
  std::string text;
  while (text.size() < bytes) {
    int values = pick(6);
    for (int i = 0; i < values; ++i) text += std::string(i ? "," : "") + kValues[pick(12)];
    if (pick(200) == 0) text += std::string(static_cast<std::size_t>(pick(3000)), 'x');
    text += pick(10) == 0 ? "\r\n" : "\n";
  }
  return text + "report,12,12/25/1987";  // and a last line without a line feed
}

std::string counts(const LossCounts& losses) {
  return std::to_string(losses.values_cut) + " cut, " + std::to_string(losses.numbers_not_read) + " not read, " +
         std::to_string(losses.numbers_too_wide) + " too wide, " + std::to_string(losses.dates_empty) +
         " dates empty, " + std::to_string(losses.lines_split) + " split, " + std::to_string(losses.values_ignored) +
         " ignored, " + std::to_string(losses.numbers_zeroed) + " zeroed";
}

// Every record and loss of the file by the plan on one thread, the lines taken as text input
// hands them out.
std::string on_one_thread(const tabsnap::RecordPlan& plan, const std::string& path) {
  platform::TextInput input;
  EXPECT_TRUE(input.open(path));
  std::string records;
  LossCounts losses;
  std::vector<char> out(64 * plan.record_length + dbf::TableWriter::kRecordSpare);
  platform::LineBytes lines;
  while (input.take_lines(lines, tabsnap::kMaxLine))
    while (lines.size > 0) {
      std::size_t made = tabsnap::convert_lines(plan, lines, tabsnap::kMaxLine, out.data(), 64, losses);
      records.append(out.data(), made * plan.record_length);
    }
  return records + counts(losses);
}

// The same through the converter, the lines a block had no room for converted here, as the
// capture does.
std::string on_threads(const tabsnap::RecordPlan& plan, platform::TextInput& input, int workers) {
  std::string records;
  LossCounts losses;
  std::vector<char> out(plan.record_length + dbf::TableWriter::kRecordSpare);
  {
    tabsnap::ConversionRing ring(input, tabsnap::kMaxLine, workers, tabsnap::ConversionJob(plan, tabsnap::kMaxLine));
    while (const tabsnap::ConversionRing::Block* block = ring.next()) {
      const tabsnap::ConversionJob::Result& converted = block->result;
      records.append(converted.records.get(), converted.count * plan.record_length);
      losses += converted.losses;
      platform::LineBytes rest = converted.rest;
      while (rest.size > 0) {
        std::size_t made = tabsnap::convert_lines(plan, rest, tabsnap::kMaxLine, out.data(), 1, losses);
        records.append(out.data(), made * plan.record_length);
      }
    }
  }
  return records + counts(losses);
}

// The plan of a table of two fields, A C 6 and B N `width`.`decimals`.
tabsnap::RecordPlan two_field_plan(std::int16_t width, std::int16_t decimals) {
  tabsnap::FieldTable table;
  table.entries = {{"A", 'C', 6, 0}, {"B", 'N', width, decimals}};
  tabsnap::DelimiterSet delimiters;
  return tabsnap::plan_record({table, delimiters});
}

// The job done on `text`, a block of CSV lines kept in `input` with the bytes readable beyond it.
tabsnap::ConversionJob::Result work_on(const tabsnap::ConversionJob& job, const std::string& text, std::string& input) {
  input = text + std::string(platform::TextInput::kReadSpare, '\n');
  tabsnap::ConversionJob::Result result;
  job.work(platform::LineBytes{input.data(), text.size(), platform::BytesEnd::PieceEnds}, result);
  return result;
}

}  // namespace

// Many blocks, records narrow and so wide that a block's records have no room for all its
// lines, any number of workers: the records and losses of one thread, in input order.
TEST(ConversionRing, HandsOutTheRecordsOfOneThreadInInputOrder) {
  ScratchDir dir;
  std::vector<FieldDef> narrow = {{"A", 'C', 8, 0}, {"B", 'N', 10, 2}, {"C", 'D', 8, 0}, {"D", 'L', 1, 0}};
  std::vector<FieldDef> wide;
  for (int i = 0; i < 20; ++i) wide.push_back({std::string("F").append(std::to_string(i)), 'C', 253, 0});
  for (const auto& fields : {narrow, wide}) {
    // 16 blocks of narrow records, more than the slots; 4 of wide ones, each with more lines than
    // room for records.
    constexpr std::size_t kBlock = tabsnap::ConversionRing::kBlockText;
    testing_support::write_bytes("in.txt", many_lines(7, fields.size() > 4 ? 4 * kBlock : 16 * kBlock));
    tabsnap::FieldTable table;
    table.entries = fields;
    tabsnap::DelimiterSet delimiters;
    tabsnap::RecordPlan plan = tabsnap::plan_record({table, delimiters});
    std::string expected = on_one_thread(plan, "in.txt");
    for (int workers : {1, 2, 5}) {
      SCOPED_TRACE(std::to_string(fields.size()) + " fields, " + std::to_string(workers) + " workers");
      platform::TextInput input;
      ASSERT_TRUE(input.open("in.txt"));
      EXPECT_TRUE(on_threads(plan, input, workers) == expected);
      EXPECT_FALSE(input.failed());
    }
  }
}

// A read that fails ends the blocks where one thread's lines end, and the input tells it
// afterwards; the losses of a block's first records are those its records counted.
TEST(ConversionRing, StopsAtAFailedReadAndCountsTheLossesOfTheFirstRecords) {
  ScratchDir dir;
  testing_support::write_bytes("in.txt", many_lines(11, 1024 * 1024));
  tabsnap::FieldTable table;
  table.entries = {{"A", 'C', 4, 0}, {"B", 'N', 3, 0}, {"C", 'D', 8, 0}};
  tabsnap::DelimiterSet delimiters;
  tabsnap::RecordPlan plan = tabsnap::plan_record({table, delimiters});

  // In the first block, and where a block has just been read whole.
  for (int fail_read : {4, 9}) {
    SCOPED_TRACE("read " + std::to_string(fail_read) + " failing");
    testing_support::FaultyFiles files;
    files.fail_read = fail_read;
    platform::TextInput one;
    ASSERT_TRUE(one.open("in.txt", files));
    std::string expected;
    {
      LossCounts losses;
      std::vector<char> out(plan.record_length + dbf::TableWriter::kRecordSpare);
      platform::LineBytes lines;
      while (one.take_lines(lines, tabsnap::kMaxLine))
        while (lines.size > 0) expected.append(out.data(), tabsnap::convert_lines(plan, lines, tabsnap::kMaxLine, out.data(), 1, losses) * plan.record_length);
      expected += counts(losses);
    }
    ASSERT_TRUE(one.failed());

    files.reads = 0;
    platform::TextInput input;
    ASSERT_TRUE(input.open("in.txt", files));
    EXPECT_TRUE(on_threads(plan, input, 3) == expected);
    EXPECT_TRUE(input.failed());
  }

  platform::TextInput again;
  ASSERT_TRUE(again.open("in.txt"));
  tabsnap::ConversionRing ring(again, tabsnap::kMaxLine, 2, tabsnap::ConversionJob(plan, tabsnap::kMaxLine));
  while (const tabsnap::ConversionRing::Block* block = ring.next()) {
    const tabsnap::ConversionJob& job = ring.job();
    EXPECT_EQ(counts(job.losses_of_first(block->lines, block->result.count)), counts(block->result.losses));
    EXPECT_EQ(counts(job.losses_of_first(block->lines, 0)), counts(LossCounts{}));
  }
}

// With quotes, a worker converts every record of its block, those that the quick split leaves
// to the reader of quoted records too (a doubled quote, a value over two lines, a long line, a
// record with more values than the header names, which gets its note), and leaves only a record
// that runs on past the block's end.
TEST(ConversionJob, ConvertsEveryRecordOfACsvBlockUpToARecordThatRunsOn) {
  tabsnap::RecordPlan plan = two_field_plan(5, 1);
  tabsnap::ConversionJob job(plan, tabsnap::kMaxLine, tabsnap::ConversionJob::CsvRecords{',', 2, false});
  std::string input;
  tabsnap::ConversionJob::Result result = work_on(
      job, "a,1\n\"x\"\"y\",2.25\n\"two\nlines\",3\n" + std::string(100, 'w') + ",4\nb,5,6\nc,7\n\"open,8\n", input);
  ASSERT_EQ(result.count, 6u);
  EXPECT_EQ(std::string(result.records.get(), 6 * plan.record_length),
            " a       1.0 x\"y     2.3 two\nli  3.0 wwwwww  4.0 b       5.0 c       7.0");
  EXPECT_EQ(result.lines, 7u);
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_EQ(result.notes[0].line, 6u);
  EXPECT_TRUE(result.notes[0].extra_values);
  EXPECT_EQ(std::string(result.rest.data, result.rest.size), "\"open,8\n");
  EXPECT_EQ(result.losses.values_cut, 2u);
  EXPECT_EQ(result.losses.values_ignored, 1u);
}

// Recoded into a code page, a worker reads its block's records recoded as the capture's thread
// recodes each line, counts the letters that the code page lacks, and leaves a record that runs
// on with the lines as they came.
TEST(ConversionJob, ReadsACsvBlockRecodedLikeTheCapturesThread) {
  tabsnap::RecordPlan plan = two_field_plan(3, 0);
  platform::TextConverter converter;
  ASSERT_TRUE(converter.open(*platform::find_encoding("utf-8", platform::EncodingUse::Input),
                             *platform::find_encoding("cp1252", platform::EncodingUse::Table)));
  tabsnap::ConversionJob job(plan, tabsnap::kMaxLine, tabsnap::ConversionJob::CsvRecords{',', 2, false, &converter});
  std::string input;
  tabsnap::ConversionJob::Result result =
      work_on(job, "\"Zo\xc3\xab, A\",1\r\n\xd0\x96uk,2\n\"caf\xc3\xa9\n\xe2\x82\xac\",3\n\"open \xd0\x96,4\n", input);
  ASSERT_EQ(result.count, 3u);
  EXPECT_EQ(std::string(result.records.get(), 3 * plan.record_length), " Zo\xeb, A  1 ?uk     2 caf\xe9\n\x80  3");
  EXPECT_EQ(result.lines, 4u);
  EXPECT_EQ(result.losses.characters_replaced, 1u);
  EXPECT_EQ(std::string(result.rest.data, result.rest.size), "\"open \xd0\x96,4\n");  // its letter counted there
}

// A block that begins inside a quoted value is read as if it began at a record's start; after
// each of its first records the worker marks where it stood, the lines and records up to there
// and their losses, so that the capture's thread, having read the open record on up to one of
// these places, takes the block's records after it.
TEST(ConversionJob, MarksWhereItsReadingStoodAfterTheFirstRecords) {
  tabsnap::RecordPlan plan = two_field_plan(3, 0);
  tabsnap::ConversionJob job(plan, tabsnap::kMaxLine, tabsnap::ConversionJob::CsvRecords{',', 2, false});
  std::string input;
  tabsnap::ConversionJob::Result result =
      work_on(job, "two\nlines\",1\nabcdefgh,2\n\"x\"\"y\nz\",3\n\"open,4\n", input);
  ASSERT_EQ(result.count, 4u);
  EXPECT_EQ(std::string(result.records.get(), 4 * plan.record_length), " two     0 lines\"  1 abcdef  2 x\"y\nz   3");
  auto marks = result.marks.marks();
  ASSERT_EQ(marks.size(), 4u);
  const std::size_t ends[] = {4, 13, 24, 35}, lines[] = {1, 2, 3, 5};
  const std::uint64_t not_read[] = {1, 1, 1, 1}, cut[] = {0, 0, 1, 1};
  for (std::size_t i = 0; i < marks.size(); ++i) {
    SCOPED_TRACE("mark " + std::to_string(i));
    EXPECT_EQ(marks[i].at, input.data() + ends[i]);
    EXPECT_EQ(marks[i].lines, lines[i]);
    EXPECT_EQ(marks[i].records, i + 1);
    EXPECT_EQ(result.mark_losses[i].numbers_not_read, not_read[i]);
    EXPECT_EQ(result.mark_losses[i].values_cut, cut[i]);
  }
  EXPECT_EQ(result.rest.data, input.data() + 35);

  // A block that begins inside a line, as in a file whose lines end with carriage returns alone,
  // is read from that line's end on, its lines numbered from there.
  std::string text = "of a long line\"\r1,2\r\"x\ry\",3\r\"open,4\r";
  std::string within = text + std::string(platform::TextInput::kReadSpare, '\n');
  job.work(platform::LineBytes{within.data(), text.size(), platform::BytesEnd::PieceEnds, true}, result);
  ASSERT_EQ(result.count, 2u);
  EXPECT_EQ(std::string(result.records.get(), 2 * plan.record_length), " 1       2 x\ny     3");
  marks = result.marks.marks();
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].at, within.data() + 20);
  EXPECT_EQ(marks[0].lines, 1u);
  EXPECT_EQ(marks[1].at, within.data() + 28);
  EXPECT_EQ(marks[1].lines, 3u);
  EXPECT_EQ(result.rest.data, within.data() + 28);
}
