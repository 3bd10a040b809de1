#include "classic/classic_input.h"

#include <gtest/gtest.h>

#include "classic/test_helpers.h"

using classic::ClassicInput;
using classic_test::InputFd;

namespace {

std::vector<std::string> all_lines(const std::string& bytes, std::size_t block, std::size_t max_chars = 1000) {
  InputFd fd(bytes);
  ClassicInput input(block);
  input.attach(fd.fd());
  std::vector<std::string> lines;
  std::string line;
  while (input.read_line(line, max_chars)) {
    EXPECT_FALSE(input.line_continues());
    lines.push_back(line);
  }
  EXPECT_FALSE(input.read_line(line, max_chars)) << "the end stays the end";
  return lines;
}

}  // namespace

TEST(ClassicInput, AppliesTheTextRulesAtEveryBlockSize) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},              // a last line without a line feed
      {"\n\n", {"", ""}},                // empty lines are lines
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r\r\nc", {"ab", "c"}},      // every carriage return goes, wherever it stands
      {"a\n\r", {"a"}},                  // a last "line" of a carriage return alone holds nothing
      {"a\n\r\n", {"a", ""}},
      {"ab\x1a" "cd\nef\n", {"ab", "cd", "ef"}},  // Ctrl-Z ends its line and reading goes on
      {"ab\x1a\nc\n", {"ab", "", "c"}},
      {"a\n\x1a" "b\n", {"a"}},          // at the start of a line it ends the input
      {"a\n\r\x1a" "b\n", {"a"}},        // a dropped carriage return is not a character
      {"\x1a", {}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
      {"\t x\x7f\xe9\n", {"\t x\x7f\xe9"}},
  };
  for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, ClassicInput::kDefaultBlock}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "block " << block << ", input \"" << c.bytes << "\"");
      EXPECT_EQ(all_lines(c.bytes, block), c.lines);
    }
  }
}

TEST(ClassicInput, ReadsALongLineOnlyAsFarAsAsked) {
  for (std::size_t block : {std::size_t{1}, std::size_t{4}, ClassicInput::kDefaultBlock}) {
    SCOPED_TRACE(block);
    InputFd fd("abcdefghij\r\nabcd\r\nxy");
    ClassicInput input(block);
    input.attach(fd.fd());
    std::string line;
    ASSERT_TRUE(input.read_line(line, 4));
    EXPECT_EQ(line, "abcd");
    EXPECT_TRUE(input.line_continues());
    input.read_more(line, 4);
    EXPECT_EQ(line, "abcdefgh");
    EXPECT_TRUE(input.line_continues());
    input.read_more(line, 4);
    EXPECT_EQ(line, "abcdefghij");
    EXPECT_FALSE(input.line_continues());
    // Exactly as long as the limit: the line ends there, past its carriage return.
    ASSERT_TRUE(input.read_line(line, 4));
    EXPECT_EQ(line, "abcd");
    EXPECT_FALSE(input.line_continues());
    ASSERT_TRUE(input.read_line(line, 4));
    EXPECT_EQ(line, "xy");
    EXPECT_FALSE(input.read_line(line, 4));
  }
}

// A descriptor open for writing only cannot be read: the input ends, and says that it failed.
TEST(ClassicInput, TellsAFailedReadFromTheEnd) {
  classic_test::ScratchDir dir;
  classic_test::write_bytes("in.txt", "one\n");
  int write_only = ::open("in.txt", O_WRONLY | classic_test::kBinary);
  ASSERT_GE(write_only, 0);
  ClassicInput input;
  input.attach(write_only);
  std::string line;
  EXPECT_FALSE(input.read_line(line, 10));
  EXPECT_TRUE(input.failed());
  ::close(write_only);

  InputFd readable("one\n");
  input.attach(readable.fd());
  while (input.read_line(line, 10)) {
  }
  EXPECT_FALSE(input.failed());
}
