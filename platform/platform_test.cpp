// The services that differ between the systems, as both programs rely on them: files written
// without translation and read by our own text rules, and the command interpreter. The same
// tests run natively and, cross-built, under Windows.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "faulty_files.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/text_encoding.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder, the current one for the test's lifetime.
class ScratchDir {
 public:
  ScratchDir() {
    static std::mt19937_64 random{std::random_device{}()};
    path_ = fs::temp_directory_path() / ("tabsnap-platform-test-" + std::to_string(random()));
    fs::create_directories(path_);
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code error;
    fs::current_path(previous_, error);
    fs::remove_all(path_, error);
  }

 private:
  fs::path path_;
  fs::path previous_;
};

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every line of a file as TextInput reads it, with "\n" after those that a line feed ended.
std::string text_of(const std::string& path) {
  platform::TextInput input;
  if (!input.open(path)) return "<cannot open " + path + ">";
  std::string text;
  platform::Line line;
  while (input.read_line(line, 511)) {
    text.append(line.data, line.size);
    if (line.has_newline) text += '\n';
  }
  return text;
}

// The system's files, with each read and write noted: "read N" for a read that asked for N
// bytes, "write N at P" for N bytes written where the file stood at P.
class NotingFiles final : public testing_support::SystemFilesBut {
 public:
  std::vector<std::string> calls;

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override {
    std::unique_ptr<platform::File> file = system().open(path, mode);
    if (!file) return file;
    return std::make_unique<Noted>(calls, std::move(file));
  }

 private:
  class Noted final : public platform::File {
   public:
    Noted(std::vector<std::string>& calls, std::unique_ptr<platform::File> file)
        : calls_(calls), file_(std::move(file)) {}
    long long read(char* data, std::size_t size) override {
      calls_.push_back("read " + std::to_string(size));
      return file_->read(data, size);
    }
    bool write(const char* data, std::size_t size) override {
      calls_.push_back("write " + std::to_string(size) + " at " + std::to_string(file_->tell()));
      return file_->write(data, size);
    }
    bool seek(std::int64_t offset, bool from_end) override { return file_->seek(offset, from_end); }
    std::int64_t tell() override { return file_->tell(); }
    bool close() override { return file_->close(); }
    platform::FileIdentity identity() const override { return file_->identity(); }

   private:
    std::vector<std::string>& calls_;
    std::unique_ptr<platform::File> file_;
  };
};

}  // namespace

TEST(BinaryFile, WritesEveryByteUnchanged) {
  ScratchDir dir;
  const std::string bytes("a\nb\r\nc\r\x1a" "d\0e\n", 12);
  platform::BinaryFile file;
  ASSERT_TRUE(file.open("t.DBF", platform::OpenMode::Create));
  file.write(bytes.data(), bytes.size());
  ASSERT_TRUE(file.close());
  EXPECT_EQ(read_bytes("t.DBF"), bytes);
}

#ifdef __linux__
// Disk space set aside ahead of the writes changes no byte and no size, and what is left of it
// beyond the file's end is given back at the close, so that a table takes no more of the disk
// than its bytes. Where the file system sets nothing aside, only the bytes are checked.
TEST(BinaryFile, SpaceSetAsideAheadIsGivenBackAtTheClose) {
  ScratchDir dir;
  std::string bytes(3 << 20, 'r');
  for (std::size_t i = 0; i < bytes.size(); i += 977) bytes[i] = static_cast<char>('a' + i % 26);
  platform::BinaryFile file;
  ASSERT_TRUE(file.open("t.DBF", platform::OpenMode::Create));
  file.reserve_ahead(16 << 20);
  file.write(bytes.data(), 1 << 20);
  file.seek(0);  // going back and on again, as a table's header is patched
  file.write(bytes.data(), 1 << 20);
  file.write(bytes.data() + (1 << 20), bytes.size() - (1 << 20));
  file.drain();
  struct stat status {};
  ASSERT_EQ(::stat("t.DBF", &status), 0);
  EXPECT_EQ(status.st_size, static_cast<off_t>(bytes.size()));
  bool set_aside = static_cast<std::uint64_t>(status.st_blocks) * 512 >= (16u << 20);
  ASSERT_TRUE(file.close());
  EXPECT_EQ(read_bytes("t.DBF"), bytes);
  ASSERT_EQ(::stat("t.DBF", &status), 0);
  EXPECT_LT(static_cast<std::uint64_t>(status.st_blocks) * 512, bytes.size() + (1u << 20));
  if (!set_aside) GTEST_SKIP() << "the file system here sets no space aside";
}
#endif

// The same whether each write names its place in the file or goes where the file stands.
TEST(BinaryFile, UpdatesAnExistingFileInPlaceAndAppendsAtItsEnd) {
  for (bool placed : {false, true}) {
    SCOPED_TRACE(placed ? "writes placed" : "writes where the file stands");
    ScratchDir dir;
    write_bytes("t.DBF", std::string("0123\n5678\x1a", 10));
    platform::BinaryFile file;
    ASSERT_TRUE(file.open("t.DBF", platform::OpenMode::Update));
    file.write("0", 1);
    if (placed) file.place_writes();
    EXPECT_EQ(file.tell(), 1);
    file.seek(4);
    file.write("\r\n", 2);
    file.seek(9);  // before the end marker
    EXPECT_EQ(file.tell(), 9);
    file.write("9\n\x1a", 3);
    EXPECT_EQ(file.tell(), 12);
    file.seek(0);
    file.put('x');
    file.seek(12);
    file.put('!');
    EXPECT_FALSE(file.failed());
    file.seek(-1);  // before the start
    EXPECT_TRUE(file.failed());
    EXPECT_FALSE(file.close());
    EXPECT_EQ(read_bytes("t.DBF"), "x123\r\n6789\n\x1a!");
  }
}

// The buffer goes to the file where the file reaches a multiple of its size: after a move, the
// first write ends at the next boundary and the others are whole blocks, whatever pieces the
// bytes came in; a move or the close writes what the buffer holds.
TEST(BinaryFile, WritesWholeBlocksAtBlockBoundaries) {
  ScratchDir dir;
  NotingFiles files;
  platform::BinaryFile file;
  ASSERT_TRUE(file.open("t.DBF", platform::OpenMode::Create, files));
  ASSERT_EQ(file.buffer_size(), 4096u);
  std::string expected(100, 'h');
  file.write(expected.data(), 100);
  file.seek(10);
  file.write("abc", 3);
  expected.replace(10, 3, "abc");
  file.seek(100);
  for (int i = 0; i < 1500; ++i) {
    std::string piece = std::to_string(i) + ",";
    file.write(piece.data(), piece.size());
    expected += piece;
  }
  file.fill(' ', 5000);
  expected += std::string(5000, ' ');
  file.put('\x1a');
  expected += '\x1a';
  ASSERT_TRUE(file.close());
  EXPECT_EQ(read_bytes("t.DBF"), expected);
  std::vector<std::string> writes = {"write 100 at 0", "write 3 at 10", "write 3996 at 100"};
  for (std::size_t at = 4096; at + 4096 < expected.size(); at += 4096)
    writes.push_back("write 4096 at " + std::to_string(at));
  writes.push_back("write " + std::to_string(expected.size() % 4096) + " at " +
                   std::to_string(expected.size() / 4096 * 4096));
  EXPECT_EQ(files.calls, writes);
}

// A new file is made only where the name is free: a file or a folder of that name stays as it
// is, and so does a link, even one to a file that does not exist, which is never followed.
TEST(BinaryFile, CreatesANewFileOnlyWhereTheNameIsFree) {
  ScratchDir dir;
  write_bytes("taken", "keep");
  fs::create_directory("folder");
  platform::BinaryFile file;
  EXPECT_FALSE(file.open("taken", platform::OpenMode::CreateNew));
  EXPECT_FALSE(file.open("folder", platform::OpenMode::CreateNew));
  EXPECT_EQ(read_bytes("taken"), "keep");
  std::error_code error;
  fs::create_symlink("target", "link", error);
  if (!error) {
    EXPECT_FALSE(file.open("link", platform::OpenMode::CreateNew));
    EXPECT_FALSE(fs::exists("target"));
  }
  ASSERT_TRUE(file.open("new", platform::OpenMode::CreateNew));
  file.write("a\r\n", 3);
  ASSERT_TRUE(file.close());
  EXPECT_EQ(read_bytes("new"), "a\r\n");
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
// before the line feed is no cut, and a last line with no line feed is cut all the same.
TEST(TextInput, CutsLinesBeyondTheLimitAsTheyAreRead) {
  std::mt19937 random(7);
  auto pick = [&random](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
  for (int round = 0; round < 40; ++round) {
    std::size_t limit = round < 2 ? 300000 : round < 4 ? 70000 : 1 + pick(200);
    std::string text, expected;
    std::uint64_t cuts = 0;
    std::size_t before = pick(4);  // lines read before the cut is turned on, the limit aside
    for (std::size_t line = 0; text.size() < 600000; ++line) {
      std::size_t length = pick(5) == 0 ? limit + pick(3) : pick(3 * limit);
      std::string bytes;
      for (std::size_t i = 0; i < length; ++i) bytes += "ab\r"[pick(3)];
      bool last = text.size() + bytes.size() >= 600000;
      bool line_feed = !last || round % 2 == 0;
      text += bytes + (line_feed ? "\n" : "");
      if (line < before || bytes.size() <= limit) {
        expected += bytes;
      } else {
        expected += bytes.substr(0, limit);
        if (!(line_feed && bytes.size() == limit + 1 && bytes[limit] == '\r')) ++cuts;
      }
      if (line_feed) expected += "\n";
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", limit " + std::to_string(limit));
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

// An input whose reads bring `chunks` one after the other; the read after them meets an
// interrupt, as the system's files do: no bytes.
class InterruptedInput final : public platform::File {
 public:
  explicit InterruptedInput(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  long long read(char* data, std::size_t size) override {
    if (next_ == chunks_.size()) {
      platform::note_interrupt(2);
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
  std::size_t next_ = 0;
};

// An interrupt ends the input after its last whole line, in each of the three ways of reading:
// the line that it cut is not the input's, and it is neither a failure nor the end of the input.
TEST(TextInput, AnInterruptEndsTheInputAfterItsLastWholeLine) {
  const std::vector<std::string> chunks = {"one\ntw", "o\n" + std::string(1000, 'x') + "\nthr"};
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    platform::TextInput input;
    input.attach(std::make_unique<InterruptedInput>(chunks));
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

// A file open for writing is held until it is closed: a second writer (here another open of
// this process's, as another run's would be) gets nothing, and its Create empties nothing.
TEST(SystemFiles, AFileOpenForWritingIsHeldUntilItIsClosed) {
  ScratchDir dir;
  platform::FileSystem& files = platform::system_files();
  write_bytes("t.DBF", "old");
  EXPECT_FALSE(files.in_use("t.DBF"));
  for (platform::OpenMode mode : {platform::OpenMode::Update, platform::OpenMode::Create}) {
    std::unique_ptr<platform::File> writer = files.open("t.DBF", mode);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("new", 3));
    EXPECT_TRUE(files.in_use("t.DBF"));
    EXPECT_FALSE(files.open("t.DBF", platform::OpenMode::Create));
    EXPECT_FALSE(files.open("t.DBF", platform::OpenMode::Update));
    EXPECT_TRUE(files.open("t.DBF", platform::OpenMode::Read));  // readers still read it
    EXPECT_EQ(read_bytes("t.DBF"), "new");
    ASSERT_TRUE(writer->close());
    EXPECT_FALSE(files.in_use("t.DBF"));
  }
  EXPECT_FALSE(files.in_use("missing.DBF"));
}

TEST(FileIdentity, OneFileByAnyNameAndNoOther) {
  ScratchDir dir;
  platform::FileSystem& files = platform::system_files();
  fs::create_directory("sub");
  write_bytes("a.txt", "a");
  write_bytes("b.txt", "a");
  platform::FileIdentity a = files.identity("a.txt");
  EXPECT_TRUE(a.known);
  EXPECT_TRUE(platform::same_file(a, files.identity("./a.txt")));
  EXPECT_TRUE(platform::same_file(a, files.identity("sub/../a.txt")));
  EXPECT_FALSE(platform::same_file(a, files.identity("b.txt")));  // same bytes, other file
  EXPECT_FALSE(files.identity("missing.txt").known);
  EXPECT_FALSE(platform::same_file(files.identity("missing.txt"), files.identity("missing.txt")));

  platform::BinaryFile written;  // an open file is the file of its name
  ASSERT_TRUE(written.open("a.txt", platform::OpenMode::Update));
  EXPECT_TRUE(platform::same_file(written.identity(), a));
  platform::TextInput read;
  ASSERT_TRUE(read.open("./a.txt"));
  EXPECT_TRUE(platform::same_file(read.identity(), written.identity()));
  read.close();
  EXPECT_FALSE(read.identity().known);
  written.close();
}

TEST(RunShell, CarriesOutTheLinesRedirectionAndWaitsForTheCommand) {
  ScratchDir dir;
  ASSERT_TRUE(platform::run_shell("echo captured>pipe.xyz").succeeded());
  // The interpreter writes its own line ends (CR LF on Windows); read as text they are the same.
  EXPECT_EQ(text_of("pipe.xyz"), "captured\n");
}

TEST(RunShell, TellsTheCommandsExitStatus) {
  ScratchDir dir;
  platform::CommandOutcome outcome = platform::run_shell("exit 3");
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_status, 3);
  EXPECT_FALSE(outcome.succeeded());
  EXPECT_TRUE(platform::run_shell("exit 0").succeeded());
#ifndef _WIN32
  outcome = platform::run_shell("kill -TERM $$");
  EXPECT_EQ(outcome.signal, 15);
  EXPECT_FALSE(outcome.succeeded());
#endif
}

#ifdef _WIN32
namespace {
// Sets COMSPEC (or removes it for an empty value) for one test and restores it afterwards.
class ComspecAs {
 public:
  explicit ComspecAs(const char* value) {
    const char* old = std::getenv("COMSPEC");
    if (old) saved_ = old;
    had_ = old != nullptr;
    _putenv_s("COMSPEC", value);
  }
  ~ComspecAs() { _putenv_s("COMSPEC", had_ ? saved_.c_str() : ""); }

 private:
  std::string saved_;
  bool had_ = false;
};
}  // namespace

TEST(RunShell, AnInterpreterThatCannotBeStartedIsTheOnlyFailure) {
  ScratchDir dir;
  ComspecAs missing("C:\\no such folder\\cmd.exe");
  EXPECT_FALSE(platform::run_shell("echo never>pipe.xyz").started);
  EXPECT_FALSE(fs::exists("pipe.xyz"));
}

TEST(RunShell, WithoutComspecTheCommandPromptRunsTheLine) {
  ScratchDir dir;
  ComspecAs unset("");
  ASSERT_TRUE(platform::run_shell("echo captured>pipe.xyz").succeeded());
  EXPECT_EQ(text_of("pipe.xyz"), "captured\n");
}
#endif
