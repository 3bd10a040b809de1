// The one place that recodes a line: what it writes equals the converter's text, whichever way
// the line comes, and each recoder counts only the '?' that it wrote itself.
#include "platform/line_recoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using platform::EncodingUse;

platform::TextConverter opened(const char* to) {
  platform::TextConverter converter;
  EXPECT_TRUE(converter.open(*platform::find_encoding("utf-8", EncodingUse::Input),
                             *platform::find_encoding(to, EncodingUse::Table)));
  return converter;
}

}  // namespace

// A line's start known to be ASCII is copied 16 bytes at a time: the text is that of the line
// recoded as a whole, for any length of that start, also beside a longer line recoded before.
TEST(LineRecoder, ALinesKnownAsciiStartGivesTheTextOfTheWholeLine) {
  const platform::TextConverter converter = opened("cp1252");
  const std::string lines[] = {"caf\xc3\xa9", std::string(40, 'a') + "\xd0\x96" "b\xc3\xa9", "\xe2\x82\xac" "5",
                               std::string(17, 'x') + "\xff"};
  platform::LineRecoder whole(converter), known(converter);
  std::string longer(100, 'z');
  known.recode(longer);
  for (const std::string& line : lines) {
    // As a line of an input's buffer: readable 16 bytes beyond.
    const std::string buffered = line + std::string(16, '\n');
    const std::string expected(whole.recode(line));
    for (std::size_t ascii = 0; ascii <= platform::ascii_length(line.data(), line.size()); ++ascii) {
      SCOPED_TRACE(testing::PrintToString(line) + " with " + std::to_string(ascii) + " ASCII bytes");
      EXPECT_EQ(known.recode(std::string_view(buffered.data(), line.size()), ascii), expected);
    }
  }
}

// Recoders over one converter, one to a thread as the capture's workers have them: each counts
// what it replaced, none sees another's, and a count handed over starts again from 0.
TEST(LineRecoder, EachRecoderCountsWhatItReplacedItself) {
  const platform::TextConverter converter = opened("cp850");
  // Lines with 0, 1, 2 and 3 characters that cp850 lacks.
  const std::string lines[] = {"plain", "\xe2\x82\xac" "5", "\xd0\x96\xd0\x96", "\xe2\x82\xac\xff\xd0\x96"};
  std::vector<std::uint64_t> counts(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      platform::LineRecoder recoder(converter);
      for (int round = 0; round < 1000; ++round) recoder.recode(lines[i]);
      counts[i] = recoder.replaced();
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{0, 1000, 2000, 3000}));

  platform::LineRecoder recoder(converter);
  EXPECT_EQ(recoder.recode(lines[3]), "???");
  char piece[16];
  EXPECT_EQ(recoder.recode_to(lines[1], piece), 2u);
  EXPECT_EQ(recoder.take_replaced(), 4u);
  EXPECT_EQ(recoder.replaced(), 0u);
  recoder.recode(lines[2]);
  EXPECT_EQ(recoder.take_replaced(), 2u);
}
