/*
 * Tests for skipping leading blanks, splitting text at separators and the calendar rules for
 * dates. The first runs a table of texts, each paired with what must remain of it. The second
 * calls next_part until it returns false, then splits a part taken from one tokenizer with
 * another. The last checks years and dates on both sides of their limits.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tabsnap/text/calendar.h"
#include "tabsnap/text/characters.h"
#include "tabsnap/text/tokenizer.h"

TEST(SkipBlanks, StepsOverSpacesAndControlCharactersOnly) {
  // The literals with \x7f and \x80 are split because a hex escape would take the following "a" as
  // another digit. The NUL case gives its length, or the string would end up empty.
  struct Case {
    std::string text, rest;
  } cases[] = {
      {"  \t\n\rabc ", "abc "},
      {"\x01\x1f x", "x"},
      {"   ", ""},
      {"", ""},
      {"\x7f"
       "a",
       "\x7f"
       "a"},
      {"\x80"
       "a",
       "\x80"
       "a"},
      {std::string("\0a", 2), std::string("\0a", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tabsnap::skip_blanks(c.text), c.rest);
  }
}

TEST(Tokenizer, SkipsRunsOfSeparatorsAndStaysAtTheEnd) {
  tabsnap::Separators comma_space(", ");
  tabsnap::Tokenizer tokens(",,a, ,b,c d  ", comma_space);
  std::vector<std::string> parts;
  std::string_view part;
  while (tokens.next_part(part)) parts.emplace_back(part);
  // The comma, space and comma after "a" are one gap, so no empty part appears.
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_FALSE(tokens.next_part(part));

  tabsnap::Tokenizer only_separators(" , ,", comma_space);
  EXPECT_FALSE(only_separators.next_part(part));

  // Two tokenizers over different texts keep their own positions.
  tabsnap::Tokenizer line("12/25/87 x", comma_space);
  // A Tokenizer keeps only a pointer to its separators, so this set must outlive `inner`.
  tabsnap::Separators slash("/");
  ASSERT_TRUE(line.next_part(part));
  tabsnap::Tokenizer inner(part, slash);
  std::string_view a, b;
  ASSERT_TRUE(inner.next_part(a));
  ASSERT_TRUE(inner.next_part(b));
  EXPECT_EQ(a, "12");
  EXPECT_EQ(b, "25");
  ASSERT_TRUE(line.next_part(part));
  EXPECT_EQ(part, "x");
}

// The two-digit-year rule and the calendar, which the date conversion and the inference of a
// column's type both read dates by.
TEST(Calendar, TwoDigitYearsAreInTheNineteenHundredsAndMonthsHaveTheirLengths) {
  EXPECT_EQ(tabsnap::full_year(0), 1900);
  EXPECT_EQ(tabsnap::full_year(99), 1999);
  EXPECT_EQ(tabsnap::full_year(100), 100);
  EXPECT_EQ(tabsnap::full_year(2024), 2024);
  // With Posix, 68 is the last two-digit year in the 2000s and 69 the first in the 1900s.
  EXPECT_EQ(tabsnap::full_year(68, tabsnap::TwoDigitYears::Posix), 2068);
  EXPECT_EQ(tabsnap::full_year(69, tabsnap::TwoDigitYears::Posix), 1969);
  EXPECT_EQ(tabsnap::full_year(0, tabsnap::TwoDigitYears::Posix), 2000);
  EXPECT_EQ(tabsnap::full_year(1912, tabsnap::TwoDigitYears::Posix), 1912);
  EXPECT_TRUE(tabsnap::is_calendar_date(2000, 2, 29));
  // 1900 divides by 100 but not by 400, so unlike 2000 it is no leap year.
  EXPECT_FALSE(tabsnap::is_calendar_date(1900, 2, 29));
  EXPECT_TRUE(tabsnap::is_calendar_date(2024, 2, 29));
  EXPECT_FALSE(tabsnap::is_calendar_date(2023, 2, 29));
  EXPECT_FALSE(tabsnap::is_calendar_date(2023, 4, 31));
  EXPECT_TRUE(tabsnap::is_calendar_date(9999, 12, 31));
  EXPECT_FALSE(tabsnap::is_calendar_date(10000, 1, 1));
  EXPECT_FALSE(tabsnap::is_calendar_date(0, 1, 1));
  EXPECT_FALSE(tabsnap::is_calendar_date(2023, 13, 1));
  EXPECT_FALSE(tabsnap::is_calendar_date(2023, 1, 0));
}
