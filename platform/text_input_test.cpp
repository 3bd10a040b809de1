// platform::TextInput: lines and their pieces, the reads that bring them, the cut of long lines,
// and the ends of an input (0x1A, a failed read, an interrupt).
#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "faulty_files.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/text_encoding.h"
#include "scratch_files.h"

using testing_support::NotingFiles;
using testing_support::ScratchDir;
using testing_support::text_of;
using testing_support::read_bytes;
using testing_support::write_bytes;

namespace {

// The limit of a line that the programs read, its line feed counted.
constexpr std::size_t kMaxLine = 511;


// Every line of a TextInput as (text, ended by a line feed).
std::vector<std::pair<std::string, bool>> pieces_of(const std::string& bytes,
                                                    std::size_t max_chars = kMaxLine) {
  write_bytes("in.txt", bytes);
  platform::TextInput input;
  EXPECT_TRUE(input.open("in.txt"));
  std::vector<std::pair<std::string, bool>> pieces;
  platform::Line line;
  while (input.read_line(line, max_chars)) pieces.emplace_back(std::string(line.data, line.size), line.has_newline);
  return pieces;
}

}  // namespace

TEST(TextInputLines, ReadsTextLinesInPiecesOf511CountingTheLineFeed) {
  const std::string x600(600, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::string, bool>> pieces;
  } cases[] = {
      {"CR LF", "a\r\nb\n", {{"a", true}, {"b", true}}},
      {"lone CR", "a\rb\n", {{"a\rb", true}}},
      {"CR CR LF", "a\r\r\n", {{"a\r", true}}},
      {"CR at the end", "a\r", {{"a\r", false}}},
      {"0x1A ends", "a\n\x1a" "b\n", {{"a", true}}},
      {"0x1A mid-line", "ab\x1a" "c\n", {{"ab", false}}},
      {"last line without LF", "a\nlast", {{"a", true}, {"last", false}}},
      {"empty input", "", {}},
      {"empty lines", "\n\r\n", {{"", true}, {"", true}}},
      {"NUL", std::string("a\0b\n", 4), {{std::string("a\0b", 3), true}}},
      {"600", x600 + "\n", {{std::string(511, 'x'), false}, {std::string(89, 'x'), true}}},
      {"510", std::string(510, 'x') + "\n", {{std::string(510, 'x'), true}}},
      {"510 CR LF", std::string(510, 'x') + "\r\n", {{std::string(510, 'x'), true}}},
      {"511", std::string(511, 'x') + "\n", {{std::string(511, 'x'), false}, {"", true}}},
      {"511 CR LF", std::string(511, 'x') + "\r\n", {{std::string(511, 'x'), false}, {"", true}}},
      {"1100 without LF",
       std::string(1100, 'x'),
       {{std::string(511, 'x'), false}, {std::string(511, 'x'), false}, {std::string(78, 'x'), false}}},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pieces_of(c.bytes), c.pieces);
  }
}

TEST(TextInputLines, LineEndsAcrossReadBlocksAndUnlimitedLines) {
  ScratchDir dir;
  // "x\n" puts the CR of line 13107 of "abc\r\n" at byte 65535, the last of the first block read.
  std::string bytes = "x\n";
  for (int i = 0; i < 20000; ++i) bytes += "abc\r\n";
  auto pieces = pieces_of(bytes + "\x1a" "tail\n");
  ASSERT_EQ(pieces.size(), 20001u);
  EXPECT_EQ(pieces[0], (std::pair<std::string, bool>("x", true)));
  for (std::size_t i = 1; i < pieces.size(); ++i) ASSERT_EQ(pieces[i], (std::pair<std::string, bool>("abc", true))) << i;

  // Without a limit a line is read whole, however long.
  std::string long_line(200000, 'y');
  auto whole = pieces_of(long_line + "\r\nz", std::numeric_limits<std::size_t>::max());
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[0].first, long_line);
  EXPECT_EQ(whole[1], (std::pair<std::string, bool>("z", false)));
}

TEST(TextInputLines, CountsWholeLinesAndCloseEndsAnAttachedStreamWithoutClosingIt) {
  ScratchDir dir;
  write_bytes("in.txt", std::string(600, 'x') + "\nb\nc");
  int fd = ::open("in.txt", O_RDONLY);
  ASSERT_GE(fd, 0);
  platform::TextInput input;
  input.attach(fd);
  platform::Line line;
  ASSERT_TRUE(input.read_line(line, kMaxLine));
  EXPECT_EQ(input.lines_read(), 0u);  // the first piece of a long line
  ASSERT_TRUE(input.read_line(line, kMaxLine));
  EXPECT_EQ(input.lines_read(), 1u);
  input.close();
  EXPECT_FALSE(input.read_line(line, kMaxLine));
  EXPECT_NE(::lseek(fd, 0, SEEK_CUR), -1);  // the descriptor still belongs to its owner
  ::close(fd);
}

TEST(TextInput, DropsOnlyTheCarriageReturnBeforeALineFeed) {
  ScratchDir dir;
  write_bytes("in.txt", "one\r\r\ntwo\r\nthr\ree\n\rfour");
  EXPECT_EQ(text_of("in.txt"), "one\r\ntwo\nthr\ree\n\rfour");
}

TEST(TextInput, EndsAtTheFirst0x1A) {
  ScratchDir dir;
  write_bytes("in.txt", "one\r\ntw\x1ao\r\nthree\r\n\x1a");
  EXPECT_EQ(text_of("in.txt"), "one\ntw");
}

// take_lines hands out at once what read_line hands out line by line: every line and piece the
// same, over lines long and short, across the buffer's refills, with carriage returns, for
// limits small and large, up to a 0x1A or to an input without a last line feed; and for UTF-8
// text whose pieces end between characters. take_lines_into hands out the same lines into blocks of the
// caller's, after the same reads, also after some whole lines read one by one.
TEST(TextInput, TakeLinesHandsOutTheLinesOfReadLine) {
  ScratchDir dir;
  std::mt19937 random(42);
  auto pick = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
  static const char* const kCharacters[] = {"a", "\r", " ", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xe9", "\x80"};
  for (int round = 0; round < 18; ++round) {
    bool utf8 = round >= 12;
    std::string text;
    while (text.size() < 400000) {
      int length = pick(6) == 0 ? pick(2000) : pick(80);
      for (int i = 0; i < length; ++i) {
        if (utf8)
          text += kCharacters[pick(static_cast<int>(std::size(kCharacters)))];
        else
          text += "ab\r\r x"[pick(7)];
      }
      text += pick(5) == 0 ? "\r\n" : "\n";
    }
    if (round % 2) text.resize(text.size() - 1 - static_cast<std::size_t>(pick(300)));  // no last line feed
    if (round % 4 == 2) text[text.size() - static_cast<std::size_t>(pick(100000))] = '\x1a';
    write_bytes("in.txt", text);
    std::size_t max_chars = round < 4 ? 511 : 1 + static_cast<std::size_t>(pick(700));
    std::size_t before = static_cast<std::size_t>(pick(3));  // lines read one by one first
    std::size_t block = (2 + static_cast<std::size_t>(round % 3)) * 65536 + static_cast<std::size_t>(pick(1000));
    SCOPED_TRACE("round " + std::to_string(round) + ", lines of " + std::to_string(max_chars));

    platform::Line line;
    auto read_line = [&](platform::TextInput& input) { return input.read_line(line, max_chars); };
    std::vector<std::string> by_line;
    platform::TextInput one;
    ASSERT_TRUE(one.open("in.txt"));
    one.cut_pieces_between_utf8_characters(utf8);
    while (read_line(one)) by_line.push_back(std::string(line.data, line.size) + (line.has_newline ? "|" : "+"));

    // The lines split are counted by whoever cuts the bytes into lines: once per line, also
    // when its pieces lie in two handouts.
    std::vector<std::string> reads;  // those of take_lines
    for (bool into_blocks : {false, true}) {
      SCOPED_TRACE(into_blocks ? "into blocks" : "from the buffer");
      std::vector<std::string> taken;
      bool in_piece = false;
      NotingFiles files;
      platform::TextInput all;
      ASSERT_TRUE(all.open("in.txt", files));
      all.cut_pieces_between_utf8_characters(utf8);
      for (std::size_t i = 0; (i < before || in_piece) && read_line(all); ++i) {
        taken.push_back(std::string(line.data, line.size) + (line.has_newline ? "|" : "+"));
        in_piece = !line.has_newline;
      }
      std::uint64_t split = all.lines_split();
      std::vector<char> into(block + platform::TextInput::kReadSpare);
      platform::LineBytes lines;
      while (into_blocks ? all.take_lines_into(into.data(), block, max_chars, lines) : all.take_lines(lines, max_chars)) {
        ASSERT_GT(lines.size, 0u);
        ASSERT_EQ(lines.within_line, in_piece);
        for (std::size_t at = 0; at < lines.size;) {
          platform::LineExtent extent =
              platform::line_extent(lines.data + at, lines.size - at, max_chars, lines.end, utf8);
          ASSERT_GT(extent.taken, 0u);
          taken.push_back(std::string(lines.data + at, extent.chars) + (extent.has_newline ? "|" : "+"));
          if (!extent.whole && !in_piece) ++split;
          in_piece = !extent.whole;
          at += extent.taken;
        }
      }
      EXPECT_EQ(taken, by_line);
      EXPECT_EQ(split, one.lines_split());
      if (!into_blocks) reads = files.calls;
      EXPECT_EQ(files.calls, reads);
    }
  }
}

namespace {

// A file of the text given whose reads bring a random number of bytes, at most those asked for,
// so that lines end and start anywhere in a read.
class ShortReads final : public platform::File {
 public:
  ShortReads(std::string text, unsigned seed) : text_(std::move(text)), random_(seed) {}
  long long read(char* data, std::size_t size) override {
    std::size_t count = std::min({size, text_.size() - at_, 1 + static_cast<std::size_t>(random_() % 3000)});
    text_.copy(data, count, at_);
    at_ += count;
    return static_cast<long long>(count);
  }
  bool write(const char*, std::size_t) override { return false; }
  bool seek(std::int64_t, bool) override { return false; }
  std::int64_t tell() override { return static_cast<std::int64_t>(at_); }
  bool close() override { return true; }
  platform::FileIdentity identity() const override { return {}; }

 private:
  std::string text_;
  std::size_t at_ = 0;
  std::mt19937 random_;
};

}  // namespace

// With cut_lines_beyond, every line comes whole, its bytes beyond the limit dropped up to its
// line feed, however the reads fall, by read_line and by take_lines_into alike, also when it is
// turned on after some lines were read (and more buffered); a carriage return dropped just
// before the line feed is no cut, and a last line with no line feed is cut all the same. For
// UTF-8 text cut between characters, the line ends where its piece would.
TEST(TextInput, CutsLinesBeyondTheLimitAsTheyAreRead) {
  std::mt19937 random(7);
  auto pick = [&random](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
  static const char* const kCharacters[] = {"a", "b", "\r", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  for (int round = 0; round < 40; ++round) {
    std::size_t limit = round < 2 ? 300000 : round < 4 ? 70000 : 1 + pick(200);
    bool utf8 = round % 3 == 1;
    std::string text, expected;
    std::uint64_t cuts = 0;
    std::size_t before = pick(4);  // lines read before the cut is turned on, the limit aside
    for (std::size_t line = 0; text.size() < 600000; ++line) {
      std::size_t length = pick(5) == 0 ? limit + pick(3) : pick(3 * limit);
      std::string bytes;
      while (bytes.size() < length) bytes += utf8 ? kCharacters[pick(std::size(kCharacters))] : kCharacters[pick(3)];
      bool last = text.size() + bytes.size() >= 600000;
      bool line_feed = !last || round % 2 == 0;
      text += bytes + (line_feed ? "\n" : "");
      if (line < before || bytes.size() <= limit) {
        expected += bytes;
      } else {
        std::size_t kept = utf8 ? platform::utf8_piece(bytes.data(), limit) : limit;
        expected += bytes.substr(0, kept);
        if (!(line_feed && kept == limit && bytes.size() == limit + 1 && bytes[limit] == '\r')) ++cuts;
      }
      if (line_feed) expected += "\n";
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", limit " + std::to_string(limit) + (utf8 ? ", UTF-8" : ""));
    auto lines_of = [&](platform::TextInput& input, bool cut, bool into_blocks) {
      std::vector<std::string> lines;
      platform::Line line;
      std::size_t max_chars = limit + 1;
      for (std::size_t i = 0; i < before && input.read_line(line, std::size_t{1} << 21); ++i)
        lines.push_back(std::string(line.data, line.size) + (line.has_newline ? "|" : "+"));
      if (cut) input.cut_lines_beyond(limit);
      if (!into_blocks) {
        while (input.read_line(line, max_chars))
          lines.push_back(std::string(line.data, line.size) + (line.has_newline ? "|" : "+"));
        return lines;
      }
      // Blocks of the threaded capture's size, one grown for a longer line as its slot grows, the
      // next of the first size again, as another slot is.
      const std::size_t first_size = 2 * 65536;
      std::vector<char> block(first_size + platform::TextInput::kReadSpare);
      platform::LineBytes bytes;
      while (input.take_lines_into(block.data(), block.size() - platform::TextInput::kReadSpare, max_chars, bytes)) {
        if (bytes.size == 0 && bytes.end != platform::BytesEnd::InputEnds) {  // a line longer than the block
          block.resize(2 * block.size());
          continue;
        }
        std::vector<char> taken_block = block;  // where the lines stay while the block shrinks
        bytes.data = taken_block.data() + (bytes.data - block.data());
        block.assign(first_size + platform::TextInput::kReadSpare, '\0');
        for (std::size_t at = 0; at < bytes.size;) {
          platform::LineExtent extent = platform::line_extent(bytes.data + at, bytes.size - at, max_chars, bytes.end);
          EXPECT_TRUE(extent.whole);
          lines.push_back(std::string(bytes.data + at, extent.chars) + (extent.has_newline ? "|" : "+"));
          at += extent.taken;
        }
      }
      return lines;
    };
    platform::TextInput plain;
    plain.attach(std::make_unique<ShortReads>(expected, 1));
    std::vector<std::string> wanted = lines_of(plain, false, false);
    for (bool into_blocks : {false, true}) {
      SCOPED_TRACE(into_blocks ? "into blocks" : "line by line");
      platform::TextInput cut;
      cut.attach(std::make_unique<ShortReads>(text, static_cast<unsigned>(round)));
      cut.cut_pieces_between_utf8_characters(utf8);
      EXPECT_EQ(lines_of(cut, true, into_blocks), wanted);
      EXPECT_EQ(cut.lines_cut(), cuts);
      EXPECT_EQ(cut.lines_split(), 0u);
    }
  }
}

// A line is split when it does not fit the limit, however many pieces it takes; a last line
// that just fills the limit at the end of the input is whole.
TEST(TextInput, CountsTheLinesItSplits) {
  ScratchDir dir;
  write_bytes("in.txt", std::string(510, 'a') + "\n" + std::string(511, 'b') + "\n" + std::string(1200, 'c') +
                            "\r\nshort\n" + std::string(511, 'd'));
  platform::TextInput input;
  ASSERT_TRUE(input.open("in.txt"));
  platform::Line line;
  std::vector<std::uint64_t> splits;
  while (input.read_line(line, 511)) splits.push_back(input.lines_split());
  EXPECT_EQ(splits, (std::vector<std::uint64_t>{0, 1, 1, 2, 2, 2, 2, 2}));
}

// A long line is cut at the limit, or, for UTF-8 text that is recoded, before a character that
// the cut would split, which then begins the next piece; a piece that is one unfinished
// character stays whole. The line counts once as split either way.
TEST(TextInput, CutsALongLinesPiecesAtTheLimitOrBetweenUtf8Characters) {
  ScratchDir dir;
  write_bytes("in.txt", "abc\xc3\xa9" "defg\n\xe2\x82\xac\xe2\x82\xac\n" "xy");
  for (bool between : {false, true}) {
    SCOPED_TRACE(between ? "between characters" : "at the limit");
    platform::TextInput input;
    ASSERT_TRUE(input.open("in.txt"));
    input.cut_pieces_between_utf8_characters(between);
    platform::Line line;
    std::vector<std::string> pieces;
    while (input.read_line(line, 4)) pieces.push_back(std::string(line.data, line.size) + (line.has_newline ? "|" : "+"));
    if (between)
      EXPECT_EQ(pieces, (std::vector<std::string>{"abc+", "\xc3\xa9" "de+", "fg|", "\xe2\x82\xac+", "\xe2\x82\xac|", "xy+"}));
    else
      EXPECT_EQ(pieces, (std::vector<std::string>{"abc\xc3+", "\xa9" "def+", "g|", "\xe2\x82\xac\xe2+", "\x82\xac|", "xy+"}));
    EXPECT_EQ(input.lines_read(), 3u);
    EXPECT_EQ(input.lines_split(), 2u);
  }
}

// A descriptor open for writing only cannot be read: the read fails, which is no end of input.
TEST(TextInput, TellsAFailedReadFromTheEnd) {
  ScratchDir dir;
  write_bytes("in.txt", "one\n");
  platform::TextInput input;
  platform::Line line;
  ASSERT_TRUE(input.open("in.txt"));
  while (input.read_line(line, 511)) {
  }
  EXPECT_FALSE(input.failed());
#ifdef _WIN32
  int write_only = _open("in.txt", _O_WRONLY);
#else
  int write_only = ::open("in.txt", O_WRONLY);
#endif
  ASSERT_GE(write_only, 0);
  input.attach(write_only);
  EXPECT_FALSE(input.read_line(line, 511));
  EXPECT_TRUE(input.failed());
  input.attach(write_only);  // a fresh start forgets the failure until the next read
  EXPECT_FALSE(input.failed());
#ifdef _WIN32
  _close(write_only);
#else
  ::close(write_only);
#endif
}

// An input whose reads bring `chunks` one after the other; the read after them meets the end,
// or with `interrupted` an interrupt, as the system's files do: no bytes either way.
class InputInChunks final : public platform::File {
 public:
  InputInChunks(std::vector<std::string> chunks, bool interrupted)
      : chunks_(std::move(chunks)), interrupted_(interrupted) {}
  long long read(char* data, std::size_t size) override {
    if (next_ == chunks_.size()) {
      if (interrupted_) platform::note_interrupt(2);
      return 0;
    }
    const std::string& chunk = chunks_[next_++];
    EXPECT_LE(chunk.size(), size);
    chunk.copy(data, chunk.size());
    return static_cast<long long>(chunk.size());
  }
  bool write(const char*, std::size_t) override { return false; }
  bool seek(std::int64_t, bool) override { return false; }
  std::int64_t tell() override { return -1; }
  bool close() override { return true; }
  platform::FileIdentity identity() const override { return {}; }

 private:
  std::vector<std::string> chunks_;
  bool interrupted_;
  std::size_t next_ = 0;
};

// Cut between UTF-8 characters, a long line loses the first bytes of a character that the cut
// would split, also those that earlier reads brought (up to three of a four-byte character), and
// keeps a whole character that ends at the limit; a line that is one unfinished character stays
// whole, as a piece of it does. Cut at the limit, it keeps every byte up to the limit. By
// read_line and by take_lines_into alike, and the line counts as cut once.
TEST(TextInput, CutsALongLineBetweenUtf8CharactersAcrossReads) {
  struct Case {
    const char* name;
    std::size_t limit;
    std::vector<std::string> chunks;
    std::string at_the_limit, between_characters;  // the lines, "|" after each line feed
  } cases[] = {
      {"cut within a character", 10, {"abcdefghi\xc3\xa9tail\nnext\n"}, "abcdefghi\xc3|next|", "abcdefghi|next|"},
      {"the character's bytes in two reads",
       10,
       {"abcdefgh\xe2", "\x82\xactail\nnext\n"},
       "abcdefgh\xe2\x82|next|",
       "abcdefgh|next|"},
      {"a read ends at the cut",
       10,
       {"abcdefgh\xe2\x82", "\xactail\nnext\n"},
       "abcdefgh\xe2\x82|next|",
       "abcdefgh|next|"},
      {"three bytes from three earlier reads",
       10,
       {"abcdefg\xf0", "\x9f", "\x98", "\x80tail\nnext\n"},
       "abcdefg\xf0\x9f\x98|next|",
       "abcdefg|next|"},
      {"a whole character at the limit",
       10,
       {"abcdefgh\xc3", "\xa9tail\nnext\n"},
       "abcdefgh\xc3\xa9|next|",
       "abcdefgh\xc3\xa9|next|"},
      {"a line of one unfinished character", 2, {"\xe2\x82", "\xac\nn\n"}, "\xe2\x82|n|", "\xe2\x82|n|"},
  };
  for (const Case& c : cases) {
    for (bool between : {false, true}) {
      for (bool into_blocks : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (between ? ", between characters" : ", at the limit") +
                     (into_blocks ? ", into blocks" : ", line by line"));
        platform::TextInput input;
        input.attach(std::make_unique<InputInChunks>(c.chunks, false));
        input.cut_pieces_between_utf8_characters(between);
        input.cut_lines_beyond(c.limit);
        std::string text;
        platform::Line line;
        platform::LineBytes lines;
        std::vector<char> block(2 * 65536 + platform::TextInput::kReadSpare);
        auto add = [&](const char* data, std::size_t size, bool has_newline) {
          text.append(data, size).append(has_newline ? "|" : "+");
        };
        if (!into_blocks) {
          while (input.read_line(line, c.limit + 1)) add(line.data, line.size, line.has_newline);
        } else {
          while (input.take_lines_into(block.data(), 2 * 65536, c.limit + 1, lines)) {
            for (std::size_t at = 0; at < lines.size;) {
              platform::LineExtent extent =
                  platform::line_extent(lines.data + at, lines.size - at, c.limit + 1, lines.end);
              add(lines.data + at, extent.chars, extent.has_newline);
              at += extent.taken;
            }
          }
        }
        EXPECT_EQ(text, between ? c.between_characters : c.at_the_limit);
        EXPECT_EQ(input.lines_cut(), 1u);
      }
    }
  }
}

// An interrupt ends the input after its last whole line, in each of the three ways of reading:
// the line that it cut is not the input's, and it is neither a failure nor the end of the input.
TEST(TextInput, AnInterruptEndsTheInputAfterItsLastWholeLine) {
  const std::vector<std::string> chunks = {"one\ntw", "o\n" + std::string(1000, 'x') + "\nthr"};
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    platform::TextInput input;
    input.attach(std::make_unique<InputInChunks>(chunks, true));
    std::string text;
    platform::Line line;
    platform::LineBytes lines;
    std::vector<char> block(4 * 65536 + platform::TextInput::kReadSpare);
    if (way == 0)
      while (input.read_line(line, 511)) text.append(line.data, line.size).append(line.has_newline ? "|" : "+");
    else if (way == 1)
      while (input.take_lines(lines, 511)) text.append(lines.data, lines.size);
    else
      while (input.take_lines_into(block.data(), 4 * 65536, 511, lines)) text.append(lines.data, lines.size);
    std::string x = std::string(1000, 'x');
    if (way == 0)
      EXPECT_EQ(text, "one|two|" + x.substr(0, 511) + "+" + x.substr(511) + "|");
    else
      EXPECT_EQ(text, "one\ntwo\n" + x + "\n");
    EXPECT_TRUE(input.interrupted());
    EXPECT_FALSE(input.failed());
    EXPECT_FALSE(input.read_line(line, 511));
    platform::forget_interrupt();
  }
}
