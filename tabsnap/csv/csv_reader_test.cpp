#include "tabsnap/csv/csv_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "tabsnap/text/lines.h"
#include "test_support.h"

using tabsnap::CsvReader;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

struct Record {
  std::vector<std::string> values;
  std::size_t lines = 1;
  bool unclosed_quote = false;

  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& record) {
  out << "{";
  for (const std::string& value : record.values) out << testing::PrintToString(value) << " ";
  return out << "lines " << record.lines << (record.unclosed_quote ? " unclosed" : "") << "}";
}

Record taken(const CsvReader& reader) {
  Record record;
  for (std::string_view value : reader.values()) record.values.emplace_back(value);
  record.lines = reader.lines();
  record.unclosed_quote = reader.unclosed_quote();
  return record;
}

// The records of a file's bytes, read line by line as the capture loop reads them (line ends
// removed, CR LF taken as LF, lines longer than max_chars in pieces).
std::vector<Record> read_records(const std::string& bytes, char separator = ',',
                                 std::size_t max_chars = tabsnap::kMaxLine) {
  ScratchDir scratch;
  write_bytes("in.csv", bytes);
  platform::TextInput input;
  EXPECT_TRUE(input.open("in.csv"));
  CsvReader reader(separator);
  std::vector<Record> records;
  platform::Line line;
  while (input.read_line(line, max_chars))
    if (reader.feed(std::string_view(line.data, line.size), line.has_newline)) records.push_back(taken(reader));
  if (reader.finish()) records.push_back(taken(reader));
  return records;
}

}  // namespace

TEST(CsvReader, ReadsQuotedAndUnquotedValues) {
  struct Case {
    std::string input;
    std::vector<Record> records;
  } cases[] = {
      {"\"Smith, John\",42,2024-01-05\n", {{{"Smith, John", "42", "2024-01-05"}}}},
      {"\"say \"\"hi\"\"\",\"\"\"\",x\n", {{{"say \"hi\"", "\"", "x"}}}},
      {"\"a\",b,\"\"\n\"a\",\"b\"\"c\"\n", {{{"a", "b", ""}}, {{"a", "b\"c"}}}},
      // Every separator separates: empty values keep their columns, also at the line's ends.
      {"a,,b,\n,\n\n\"\",x\n", {{{"a", "", "b", ""}}, {{"", ""}}, {{""}}, {{"", "x"}}}},
      // A line end inside quotes is one LF in the value, also when the input has CR LF.
      {"\"a\nb\",c\nd,e\n", {{{"a\nb", "c"}, 2}, {{"d", "e"}}}},
      {"\"a\r\nb\",c\r\nd,e\r\n", {{{"a\nb", "c"}, 2}, {{"d", "e"}}}},
      {"\"\n\n\",x\n", {{{"\n\n", "x"}, 3}}},
      // A last line without a line end.
      {"a,b\nc,\"d\"", {{{"a", "b"}}, {{"c", "d"}}}},
      {"a,b\nc,d", {{{"a", "b"}}, {{"c", "d"}}}},
      // Quotes count only where a value starts; text after a closing quote stays in the value.
      {"ab\"c,d\n\"ab\"cd,e\n \"x\",y\n", {{{"ab\"c", "d"}}, {{"abcd", "e"}}, {{" \"x\"", "y"}}}},
      // A quote never closed ends at the end of the input, with everything after it.
      {"a,\"bc\nd,e\n", {{{"a", "bc\nd,e\n"}, 2, true}}},
      {"x\n\"", {{{"x"}}, {{""}, 1, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(read_records(c.input), c.records);
  }
}

TEST(CsvReader, TakesAnySeparator) {
  // A colon file with an empty value: the next values keep their places.
  std::vector<Record> passwd = read_records(
      "root:x:0:0:root:/root:/bin/bash\n"
      "nobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n",
      ':');
  EXPECT_EQ(passwd, (std::vector<Record>{{{"root", "x", "0", "0", "root", "/root", "/bin/bash"}},
                                         {{"nobody", "x", "65534", "65534", "", "/nonexistent", "/usr/sbin/nologin"}}}));
  EXPECT_EQ(read_records("a b\t\"c\td\"\t,\n", '\t'), (std::vector<Record>{{{"a b", "c\td", ","}}}));
}

TEST(CsvReader, JoinsThePiecesOfALongLine) {
  // Pieces of one line continue each other with nothing between, quoted or not; each piece
  // counts as an input line.
  EXPECT_EQ(read_records("\"abcdefghij,klm\",x\nnext\n", ',', 8),
            (std::vector<Record>{{{"abcdefghij,klm", "x"}, 3}, {{"next"}}}));
  EXPECT_EQ(read_records("aaaaaaaaaaaa,bb\"b\n", ',', 5), (std::vector<Record>{{{"aaaaaaaaaaaa", "bb\"b"}, 4}}));
  // A quote split from its partner by a piece boundary is still a doubled quote.
  EXPECT_EQ(read_records("\"abc\"\"d\",e\n", ',', 5), (std::vector<Record>{{{"abc\"d", "e"}, 3}}));
}

TEST(CsvReader, BoundsTheTextAndTheValuesOfARecord) {
  CsvReader reader;
  // A quote opened and closed a megabyte and a half later: the value keeps the bound, the values
  // after it are empty, and the next record is read whole.
  const std::string piece(1000, 'x');
  ASSERT_FALSE(reader.feed("a,\"" + piece));
  for (int i = 0; i < 1500; ++i) ASSERT_FALSE(reader.feed(piece));
  ASSERT_TRUE(reader.feed("\",tail,"));
  EXPECT_TRUE(reader.cut());
  EXPECT_EQ(reader.lines(), 1502u);
  ASSERT_EQ(reader.values().size(), 4u);
  EXPECT_EQ(reader.values()[0], "a");
  EXPECT_EQ(reader.values()[1].size(), CsvReader::kMaxRecordText - 1);
  EXPECT_EQ(reader.values()[2], "");
  ASSERT_TRUE(reader.feed("next,\"1\""));
  EXPECT_FALSE(reader.cut());
  EXPECT_EQ(taken(reader), (Record{{"next", "1"}}));

  // Too many values, with and without quotes.
  for (std::string line : {std::string(5000, ','), "\"q\"" + std::string(5000, ',')}) {
    ASSERT_TRUE(reader.feed(line));
    EXPECT_TRUE(reader.cut());
    EXPECT_EQ(reader.values().size(), CsvReader::kMaxValues);
  }
}

namespace {

// The values that CsvReader reads from the first line of `bytes` (its line feed there), as a
// capture hands it the line.
std::vector<std::string> reader_values(std::string_view bytes, char separator) {
  std::string_view line = bytes.substr(0, bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  CsvReader reader(separator);
  if (!reader.feed(line)) return {"(no record)"};
  std::vector<std::string> values;
  for (std::string_view value : reader.values()) values.emplace_back(value);
  return values;
}

// The quick split of `bytes` (of which `available` are the input's), in a buffer with the
// window's bytes readable beyond them: the bytes taken and the values.
std::pair<std::size_t, std::vector<std::string>> quick_split(const std::string& bytes, std::size_t available,
                                                             char separator) {
  std::string buffer = bytes + std::string(tabsnap::CsvLineSplitter::kWindow, '"');
  tabsnap::CsvLineSplitter splitter(separator);
  std::string_view values[tabsnap::CsvLineSplitter::kMaxValues];
  char scratch[tabsnap::CsvLineSplitter::kScratch];
  std::size_t count = 0;
  std::size_t taken = splitter.split(buffer.data(), available, values, count, scratch);
  EXPECT_LE(count, tabsnap::CsvLineSplitter::kMaxValues);
  if (taken == 0) return {0, {}};
  return {taken, std::vector<std::string>(values, values + count)};
}

}  // namespace

// The lines that most files are made of are split quickly, to the values CsvReader reads; the
// others are left to it.
TEST(CsvLineSplitter, TakesTheCommonLinesAsTheReaderReadsThem) {
  struct Case {
    std::string line;
    bool taken;
  } cases[] = {
      {"\"archive\",\"c\",9135030,\"8/26/2008\",\"T\"\r\n", true},
      {"a,,b,\n", true},
      {"\n", true},
      {"\r\n", true},
      {"\"\",x\n", true},
      {"\"a,b\",\"\"\n", true},
      {"ab\"c,d\n", true},   // a quote inside an unquoted value is a character
      {" \"x\",y\n", true},  // so is one after a blank
      {"a\r\r\n", false},    // a carriage return alone ends a line of its own
      {std::string(63, 'x') + "\n", true},
      {std::string(62, 'x') + "\r\n", true},
      {std::string(64, 'x') + "\n", true},  // over more than one piece of 64 bytes
      {std::string(90, 'x') + ",\"" + std::string(70, ',') + "\",y\n", true},
      {std::string(255, 'x') + "\n", true},
      {std::string(256, 'x') + "\n", false},  // beyond the window
      {"\"a\"\"b\",c\n", true},              // a doubled quote
      {"\"\"\"\"\"\",\"\"\"\",\"x\"\"\"\n", true},  // quotes alone, and one at a value's end
      {"\"a\"\"b\"c,d\n", false},            // text after the closing quote
      {"\"a\"\"b\n", false},                 // not closed
      {"\"ab\"cd,e\n", false},               // text after a closing quote
      {"\"a\nb\",c\n", false},               // a line end inside quotes
      {"\"open,x\n", false},
      {"a,b", false},  // no line end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    auto [taken, values] = quick_split(c.line, c.line.size(), ',');
    if (!c.taken) {
      EXPECT_EQ(taken, 0u);
      continue;
    }
    EXPECT_EQ(taken, c.line.find('\n') + 1);
    EXPECT_EQ(values, reader_values(c.line, ','));
  }
  // A line feed beyond the bytes available is not the line's.
  EXPECT_EQ(quick_split("a,b\n", 3, ',').first, 0u);
}

// Random lines of the characters that matter: every line split is split as the reader splits
// it, and the masks are the same with wide compares and a byte at a time.
TEST(CsvLineSplitter, AgreesWithTheReaderOnASeededSweep) {
  std::mt19937 random(20240105);
  const char alphabet[] = {'a', ',', ';', '"', '\r', '\n', ' ', '\0'};
  std::size_t split = 0;
  for (int round = 0; round < 20000; ++round) {
    char separator = round % 2 ? ',' : ';';
    std::string bytes(random() % (round % 4 ? 80 : 300), 'a');
    for (char& c : bytes) c = alphabet[random() % (random() % 3 ? 3 : sizeof alphabet)];
    bytes += '\n';
    std::size_t available = random() % 4 ? bytes.size() : random() % bytes.size();
    SCOPED_TRACE(testing::PrintToString(bytes) + " available " + std::to_string(available));
    auto [taken, values] = quick_split(bytes, available, separator);
    if (taken > 0) {
      ++split;
      EXPECT_EQ(taken, bytes.find('\n') + 1);
      EXPECT_LE(taken, available);
      EXPECT_EQ(values, reader_values(bytes, separator));
    }
    std::string window = bytes + std::string(tabsnap::CsvLineSplitter::kWindow, 'a');
    tabsnap::CsvLineSplitter splitter(separator);
    auto wide = splitter.scan(window.data()), bytewise = splitter.scan_bytewise(window.data());
    EXPECT_EQ(wide.separators, bytewise.separators);
    EXPECT_EQ(wide.quotes, bytewise.quotes);
    EXPECT_EQ(wide.line_feeds, bytewise.line_feeds);
    EXPECT_EQ(wide.carriage_returns, bytewise.carriage_returns);
  }
  EXPECT_GT(split, 5000u);  // the sweep reaches the split, not only its refusals
}
