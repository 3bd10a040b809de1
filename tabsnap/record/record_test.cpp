#include "tabsnap/record/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dbf/table_writer.h"
#include "tabsnap/record/record_plan.h"
#include "tabsnap/table/tables.h"
#include "tabsnap/text/lines.h"
#include "test_support.h"

using tabsnap::DateOrder;
using tabsnap::FieldDef;
using testing_support::read_bytes;
using testing_support::records_of;
using testing_support::ScratchDir;
using testing_support::TestRun;

namespace {

// Builds one record per line into a fresh table t.DBF and returns the records as written.
std::string records_for(TestRun& t, const std::vector<FieldDef>& fields, const std::vector<std::string>& lines) {
  testing_support::open_table_with(t.run, "t", fields);
  for (const std::string& line : lines) t.add_record(line);
  tabsnap::close_table(t.run);
  return records_of(read_bytes("t.DBF"));
}

std::string numeric(const std::string& value, int width, int decimals) {
  std::string out(static_cast<std::size_t>(width), '?');
  tabsnap::format_numeric(value, width, decimals, out.data());
  return out;
}

std::string number(double value, int width, int decimals) {
  std::string out(static_cast<std::size_t>(width), '?');
  tabsnap::format_number(value, width, decimals, out.data());
  return out;
}

std::string date(const std::string& value, DateOrder order,
                 tabsnap::TwoDigitYears years = tabsnap::TwoDigitYears::In1900s) {
  std::string out(8, '?');
  tabsnap::format_date(value, order, years, out.data());
  return out;
}

}  // namespace

TEST(ReadNumber, ReadsTheNumberAtTheStartOfTheValue) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"12abc", 12}, {"abc", 0}, {"$5", 0},           {"", 0},         {"  \t-7", -7}, {"+3.5", 3.5},
      {".5", 0.5},   {"5.", 5},  {"1e3", 1000},       {"1E-2x", 0.01}, {"2e", 2},      {"2e+", 2},
      {"-", 0},      {".", 0},   {"1e400", HUGE_VAL}, {"1e-400", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tabsnap::read_number(c.text), c.value);
  }
}

TEST(FormatNumeric, WritesRightAlignedWithHalfUpRoundingFromSixteenDigits) {
  struct Case {
    const char* value;
    int width, decimals;
    const char* field;
  } cases[] = {
      {"3.14159", 8, 2, "    3.14"},
      {"abc", 8, 2, "    0.00"},
      {"1e3", 8, 2, " 1000.00"},
      {"-7", 8, 2, "   -7.00"},
      {"", 8, 2, "    0.00"},
      {"2.5", 5, 0, "    3"},
      {"2.49", 5, 0, "    2"},
      {"-2.5", 5, 0, "   -3"},
      {"2.675", 8, 2, "    2.68"},
      {"0.125", 8, 2, "    0.13"},
      {"1.005", 6, 2, "  1.01"},
      {"-1.005", 6, 2, " -1.01"},
      {"0.005", 6, 2, "  0.01"},
      {"0.004", 6, 2, "  0.00"},
      {"0.5", 6, 2, "  0.50"},
      {".5", 6, 2, "  0.50"},
      {"9.995", 5, 2, " 9.99"},  // 9.99499999999999921... is 9.994999999999999 in 16 digits
      {"99.95", 5, 1, "100.0"},
      {"99.5", 3, 0, "100"},
      {"12abc", 5, 0, "   12"},
      {"$5", 5, 0, "    0"},
      {"+42", 5, 1, " 42.0"},
      {"007", 3, 0, "  7"},
      {"-1E-2", 6, 2, " -0.01"},
      {"1.5e2", 6, 1, " 150.0"},
      {"1", 19, 15, "  1.000000000000000"},
      // Beyond 15 significant digits a number written without an exponent keeps its own digits,
      // rounded half-up only where the places asked for end; through a double (an exponent) the
      // 17th significant digit is gone before that rounding.
      {"123456.78901234567", 19, 11, " 123456.78901234567"},
      {"10.970438003540039", 18, 15, "10.970438003540039"},
      {"10.970438003540039", 18, 14, " 10.97043800354004"},
      {"-0.99999999999999999", 6, 2, " -1.00"},
      {"0.0000000000000000001", 6, 2, "  0.00"},
      {"1.2345678901234567e5", 19, 11, " 123456.78901234570"},
      {"12345678901234567", 19, 0, "  12345678901234567"},
      {"999999999999999", 15, 0, "999999999999999"},
      {"1234567890123456", 16, 0, "1234567890123456"},
      {"9999999999999999", 17, 0, " 9999999999999999"},
      {"9.999999999999999e15", 17, 0, "10000000000000000"},  // as a double it is 1e16
      // Text too long for the width: the field is all asterisks.
      {"1234567", 5, 0, "*****"},
      {"99999", 5, 0, "99999"},
      {"-9999", 5, 0, "-9999"},
      {"-99999", 5, 0, "*****"},
      {"1", 3, 2, "***"},
      {"99.95", 4, 1, "****"},
      {"99.5", 2, 0, "**"},
      {"1e5", 5, 0, "*****"},
      {"1e400", 6, 0, "******"},
      {"99999999999999999", 16, 0, "****************"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " in " + std::to_string(c.width) + "." + std::to_string(c.decimals));
    EXPECT_EQ(numeric(c.value, c.width, c.decimals), c.field);
  }
}

// Integers up to 15 digits are exact as doubles, so "%*.*f" gives the field (or it is too long
// and the field is asterisks). Both the integer path and the general one must write exactly that.
TEST(FormatNumeric, IntegerAndGeneralPathsAgreeWithPrintfOnExactValues) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> digit_count(1, 15), digit(0, 9), width(1, 19), decimals(0, 15), pick(0, 5);
  for (int i = 0; i < 20000; ++i) {
    std::string digits;
    int count = digit_count(random);
    for (int d = 0; d < count; ++d) digits += static_cast<char>('0' + digit(random));
    int kind = pick(random);
    std::string text = std::string(kind == 0 ? "-" : kind == 1 ? "+" : "") + (kind == 2 ? "00" : "") + digits;
    int w = width(random), p = decimals(random);
    double value = std::strtod(text.c_str(), nullptr);
    char expected[64];
    int length = std::snprintf(expected, sizeof expected, "%*.*f", w, p, value);
    std::string field = length > w ? std::string(static_cast<std::size_t>(w), '*') : std::string(expected);
    SCOPED_TRACE(text + " in " + std::to_string(w) + "." + std::to_string(p));
    ASSERT_EQ(numeric(text, w, p), field);
    ASSERT_EQ(number(value, w, p), field);
  }
}

// Up to 15 digits the integer path and the general one give the same field; beyond, an integer
// keeps its own digits: the field is those digits with zero decimals, or asterisks.
TEST(FormatNumeric, IntegerPathAgreesWithGeneralPathAcrossTheDigitLimit) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> digit_count(14, 19), digit(0, 9), width(1, 19), decimals(0, 15), sign(0, 2);
  std::vector<std::string> texts = {"999999999999999",
                                    "1000000000000000",
                                    "9999999999999999",
                                    "-999999999999999",
                                    "-1000000000000000",
                                    "000000000000000000001",
                                    "0",
                                    "-0",
                                    "+0"};
  for (int i = 0; i < 1000; ++i) {
    std::string text = sign(random) == 0 ? "-" : "";
    int count = digit_count(random);
    text += static_cast<char>('1' + digit(random) % 9);
    for (int d = 1; d < count; ++d) text += static_cast<char>('0' + digit(random));
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    for (int w : {1, 5, 15, 16, 17, 19}) {
      for (int p : {0, 1, 2, 15}) {
        SCOPED_TRACE(text + " in " + std::to_string(w) + "." + std::to_string(p));
        std::string digits = text.substr(text.find_first_not_of("+-"));
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        if (digits.size() <= 15) {
          ASSERT_EQ(numeric(text, w, p), number(std::strtod(text.c_str(), nullptr), w, p));
          continue;
        }
        std::string exact = std::string(text[0] == '-' ? "-" : "").append(digits);
        if (p > 0) exact.append(1, '.').append(static_cast<std::size_t>(p), '0');
        std::size_t width = static_cast<std::size_t>(w);
        ASSERT_EQ(numeric(text, w, p), exact.size() > width ? std::string(width, '*') : std::string(width - exact.size(), ' ') + exact);
      }
    }
  }
}

// Away from a decimal tie, rounding the 16-digit form and rounding the binary value agree, so
// printf is a fair judge of the general path for decimal values of up to 15 digits.
TEST(FormatNumeric, GeneralPathAgreesWithPrintfAwayFromTies) {
  std::mt19937 random(1987);
  std::uniform_int_distribution<int> digit(0, 9), places(0, 8), before(1, 7), width(1, 19), decimals(0, 8);
  int compared = 0;
  while (compared < 20000) {
    std::string text = digit(random) < 3 ? "-" : "";
    int whole = before(random), fraction = places(random);
    for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + digit(random));
    if (fraction > 0) text += '.';
    for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + digit(random));
    int w = width(random), p = decimals(random);
    // A tie: the dropped digits are a 5 and zeros.
    std::size_t point = text.find('.');
    if (point != std::string::npos && fraction > p) {
      std::string dropped = text.substr(point + 1 + static_cast<std::size_t>(p));
      if (dropped[0] == '5' && dropped.find_first_not_of('0', 1) == std::string::npos) continue;
    }
    double value = std::strtod(text.c_str(), nullptr);
    char expected[64];
    int length = std::snprintf(expected, sizeof expected, "%*.*f", w, p, value);
    std::string field = length > w ? std::string(static_cast<std::size_t>(w), '*') : std::string(expected);
    SCOPED_TRACE(text + " in " + std::to_string(w) + "." + std::to_string(p));
    ASSERT_EQ(numeric(text, w, p), field);
    ++compared;
  }
}

TEST(FormatDate, ReordersIntoYearMonthDay) {
  struct Case {
    const char* value;
    DateOrder order;
    const char* field;
  } cases[] = {
      {"12/25/87", DateOrder::MonthDayYear, "19871225"},
      {"12-25-1987", DateOrder::MonthDayYear, "19871225"},
      {"12.25.87", DateOrder::MonthDayYear, "19871225"},
      {"12 25\t87", DateOrder::MonthDayYear, "19871225"},
      {"/12//25--87/", DateOrder::MonthDayYear, "19871225"},
      {"12abc/25/87", DateOrder::MonthDayYear, "19871225"},
      {"7/4/2", DateOrder::MonthDayYear, "19020704"},
      {"12/25", DateOrder::MonthDayYear, "19001225"},
      {"1/2/3/4", DateOrder::MonthDayYear, "19030102"},
      {"12/25/99", DateOrder::MonthDayYear, "19991225"},
      {"12/25/100", DateOrder::MonthDayYear, "01001225"},
      {"12/31/9999", DateOrder::MonthDayYear, "99991231"},
      {"87/12/25", DateOrder::YearMonthDay, "19871225"},
      {"1987.12.25", DateOrder::YearMonthDay, "19871225"},
      {"25/12/87", DateOrder::DayMonthYear, "19871225"},
      // Gregorian leap years: every 4th year, but not every 100th unless it is a 400th.
      {"2/29/2024", DateOrder::MonthDayYear, "20240229"},
      {"2/29/2000", DateOrder::MonthDayYear, "20000229"},
      {"2/29/1900", DateOrder::MonthDayYear, "        "},
      {"2/29/2023", DateOrder::MonthDayYear, "        "},
      {"2/30/2024", DateOrder::MonthDayYear, "        "},
      {"4/31/87", DateOrder::MonthDayYear, "        "},
      {"4/30/87", DateOrder::MonthDayYear, "19870430"},
      // No calendar has these dates: the empty date, a missing value among them.
      {"", DateOrder::MonthDayYear, "        "},
      {"13/45/87", DateOrder::MonthDayYear, "        "},
      {"0/1/87", DateOrder::MonthDayYear, "        "},
      {"1/0/87", DateOrder::MonthDayYear, "        "},
      {"12/25/0", DateOrder::YearMonthDay, "        "},  // month 25
      {"99/99/9999", DateOrder::MonthDayYear, "        "},
      {"12/25/10000", DateOrder::MonthDayYear, "        "},
      {"871225", DateOrder::MonthDayYear, "        "},  // one number, the month
      {"100/1/87", DateOrder::MonthDayYear, "        "},
      {"1/100/87", DateOrder::MonthDayYear, "        "},
      {"1/1/40000", DateOrder::MonthDayYear, "        "},  // wraps to a negative year
      {"1/40000/87", DateOrder::MonthDayYear, "        "},
      {"40000/1/87", DateOrder::DayMonthYear, "        "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(date(c.value, c.order), c.field);
  }
}

// A year of four digits first is read year first in every order; eight digits that make a
// calendar date are that date; a time after the day is dropped, and the date counted as cut.
// Two-digit years as POSIX reads them where delimited data asks for it.
TEST(FormatDate, YearFirstEightDigitsTimesAndTwoDigitYears) {
  using tabsnap::DateFate;
  using tabsnap::TwoDigitYears;
  struct Case {
    const char* value;
    DateOrder order;
    TwoDigitYears years;
    const char* field;
    DateFate fate;
  } cases[] = {
      {"2024-01-05", DateOrder::MonthDayYear, TwoDigitYears::In1900s, "20240105", DateFate::Stored},
      {"2024/1/5", DateOrder::DayMonthYear, TwoDigitYears::In1900s, "20240105", DateFate::Stored},
      {" 2024.01.05 ", DateOrder::MonthDayYear, TwoDigitYears::In1900s, "20240105", DateFate::Stored},
      {"2024-01-05T10:20", DateOrder::MonthDayYear, TwoDigitYears::In1900s, "20240105", DateFate::Cut},
      {"2024-01-05 10:20:30", DateOrder::DayMonthYear, TwoDigitYears::In1900s, "20240105", DateFate::Cut},
      {"12/25/1987 10:20", DateOrder::MonthDayYear, TwoDigitYears::In1900s, "19871225", DateFate::Cut},
      {"20240105", DateOrder::MonthDayYear, TwoDigitYears::In1900s, "20240105", DateFate::Stored},
      {"20240229", DateOrder::DayMonthYear, TwoDigitYears::In1900s, "20240229", DateFate::Stored},
      {"20230229", DateOrder::MonthDayYear, TwoDigitYears::In1900s, "        ", DateFate::Empty},
      {"20241305", DateOrder::MonthDayYear, TwoDigitYears::In1900s, "        ", DateFate::Empty},
      {"2024-13-05", DateOrder::MonthDayYear, TwoDigitYears::In1900s, "        ", DateFate::Empty},
      {"", DateOrder::MonthDayYear, TwoDigitYears::In1900s, "        ", DateFate::Empty},
      {"3/30/12", DateOrder::MonthDayYear, TwoDigitYears::In1900s, "19120330", DateFate::Stored},
      {"3/30/12", DateOrder::MonthDayYear, TwoDigitYears::Posix, "20120330", DateFate::Stored},
      {"3/30/68", DateOrder::MonthDayYear, TwoDigitYears::Posix, "20680330", DateFate::Stored},
      {"3/30/69", DateOrder::MonthDayYear, TwoDigitYears::Posix, "19690330", DateFate::Stored},
      {"30.3.00", DateOrder::DayMonthYear, TwoDigitYears::Posix, "20000330", DateFate::Stored},
      {"2/29/00", DateOrder::MonthDayYear, TwoDigitYears::Posix, "20000229", DateFate::Stored},
      {"2/29/00", DateOrder::MonthDayYear, TwoDigitYears::In1900s, "        ", DateFate::Empty},
      {"3/30/1912", DateOrder::MonthDayYear, TwoDigitYears::Posix, "19120330", DateFate::Stored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string out(8, '?');
    EXPECT_EQ(tabsnap::format_date(c.value, c.order, c.years, out.data()), c.fate);
    EXPECT_EQ(out, c.field);
    // The fast path, where it takes the value, agrees.
    std::string padded = std::string(c.value) + std::string(16, '/');
    std::string fast(8, '?');
    bool stored = false;
    if (tabsnap::place_plain_date(std::string_view(padded.data(), std::strlen(c.value)), c.order, c.years, fast.data(),
                                  stored)) {
      EXPECT_EQ(fast, c.field);
    }
  }
}

TEST(BuildRecord, OneCharacterFieldTakesTheWholeLine) {
  ScratchDir dir;
  TestRun t;
  std::string records =
      records_for(t, {{"LINE", 'C', 10, 0}}, {"hello world, again", "hi", "", "a,b@c\td", std::string("n\0l", 3)});
  EXPECT_EQ(records, std::string(" hello worl"
                                 " hi        "
                                 "           "
                                 " a,b@c\td   "
                                 " n\0l       ",
                                 55));
  EXPECT_EQ(t.run.table.record_count(), 5u);
  EXPECT_EQ(t.output(), "");
}

TEST(BuildRecord, SplitLinesFillFieldsInOrder) {
  struct Case {
    std::vector<FieldDef> fields;
    std::string line, record;
  } cases[] = {
      {{{"AA", 'C', 5, 0}, {"BB", 'C', 5, 0}}, "hello world, again", " helloworld"},
      {{{"AA", 'C', 3, 0}, {"BB", 'C', 3, 0}, {"CC", 'C', 3, 0}}, "a,,b", " a  b     "},
      {{{"AA", 'C', 3, 0}, {"BB", 'C', 3, 0}}, "@ \t,x\ry\n", " x  y  "},
      {{{"AA", 'C', 3, 0}, {"BB", 'C', 3, 0}}, "", "       "},
      {{{"NN", 'N', 8, 2}}, "3.14159,12", "     3.14"},
      {{{"NAME", 'C', 5, 0}, {"COST", 'N', 8, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}},
       "Smith 3.14159 12/25/87 yes",
       " Smith    3.1419871225T"},
      {{{"NAME", 'C', 5, 0}, {"COST", 'N', 8, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}},
       "Smith",
       " Smith    0.00        F"},
      {{{"NN", 'N', 5, 0}, {"DD", 'D', 8, 0}, {"CC", 'C', 2, 0}}, "1234567 871225 ok", " *****        ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDir dir;
    TestRun t;
    EXPECT_EQ(records_for(t, c.fields, {c.line}), c.record);
    EXPECT_EQ(t.output(), "");
  }
}

TEST(BuildRecord, LogicalValuesLookPastALeadingPeriod) {
  ScratchDir dir;
  TestRun t;
  std::vector<std::string> lines = {"T", ".T.", "yes", "Y", "1", "true", "t", ".y",  // T
                                    "F", ".F.", "no",  "0", "x", ".",    "",  ".."};
  std::string records = records_for(t, {{"OK", 'L', 1, 0}, {"AFTER", 'C', 1, 0}}, lines);
  EXPECT_EQ(records, " T  T  T  T  T  T  T  T  F  F  F  F  F  F  F  F ");
}

TEST(BuildRecord, EmptyNumericValuesAreAsterisksUnderMinusN) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.empty_numeric_not_zero = true;
  t.run.settings.delimiters.clear();
  t.run.settings.delimiters.add(',');
  std::string records =
      records_for(t, {{"AA", 'N', 8, 2}, {"BB", 'N', 3, 0}, {"CC", 'N', 3, 0}}, {"1.5", " \t\x01,0", ",,"});
  EXPECT_EQ(records,
            "     1.50******"
            " ********  0***"
            " **************");
}

TEST(BuildRecord, MemoFieldsWarnPerFieldAndRecordAndConsumeTheirValue) {
  ScratchDir dir;
  TestRun t;
  std::string records = records_for(
      t, {{"AA", 'C', 3, 0}, {"NOTE", 'M', 10, 0}, {"BB", 'C', 3, 0}, {"MORE", 'M', 10, 0}}, {"abc def ghi jkl", "x"});
  EXPECT_EQ(records,
            " abc          ghi          "
            " x                         ");
  std::string warning = "Tabsnap Error: Sorry, can't input into memo field yet\n\a";
  EXPECT_EQ(t.output(), warning + warning + warning + warning);
}

TEST(BuildRecord, DelimiterSetOfTheCommaAloneKeepsBlanks) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.delimiters.clear();
  t.run.settings.delimiters.add(',');
  EXPECT_EQ(records_for(t, {{"LAST", 'C', 5, 0}, {"FIRST", 'C', 5, 0}}, {"Smith, John, more"}), " Smith John");
}

// In safe mode the table has the small buffer, so a wide record goes through the scratch space.
TEST(BuildRecord, RecordWiderThanTheTableBufferIsWrittenWhole) {
  ScratchDir dir;
  TestRun t;
  t.run.settings.safe_mode = true;
  std::vector<FieldDef> fields;
  std::string line, record = " ";
  for (int i = 0; i < 20; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    fields.push_back({name, 'C', 253, 0});
    line += name + " ";
    record += name + std::string(253 - name.size(), ' ');
  }
  EXPECT_EQ(records_for(t, fields, {line, line}), record + record);
}

// --rest: the last field takes the line from where its value starts to the end, blanks and tabs
// at the end dropped; a table of one character field takes the whole line anyway.
TEST(BuildRecord, TheRestOfTheLineGoesToTheLastField) {
  struct Case {
    std::vector<FieldDef> fields;
    std::string line, record;
  } cases[] = {
      {{{"AA", 'C', 3, 0}, {"BB", 'C', 10, 0}}, "ab  cd, ef \t", " ab cd, ef    "},
      {{{"AA", 'C', 2, 0}, {"BB", 'C', 5, 0}}, ",,x,,y,,  ", " x y,,  "},
      {{{"AA", 'C', 3, 0}, {"BB", 'C', 3, 0}}, "only", " onl   "},
      {{{"NN", 'N', 3, 0}, {"DD", 'D', 8, 0}}, "7 12 25 87", "   719871225"},
      {{{"LINE", 'C', 6, 0}}, "a b  c", " a b  c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDir dir;
    TestRun t;
    t.run.settings.rest_of_line = true;
    EXPECT_EQ(records_for(t, c.fields, {c.line}), c.record);
  }
}

// What a table could not hold, counted per value as the records are built and kept with the
// table when it is closed.
TEST(BuildRecord, CountsTheValuesThatDidNotFit) {
  const std::vector<FieldDef> fields = {{"NAME", 'C', 4, 0}, {"QTY", 'N', 4, 1}, {"DAY", 'D', 8, 0}};
  struct Case {
    std::string line;
    // values cut, numbers not read, too wide, stored as zero, dates stored empty, values ignored
    std::vector<std::uint64_t> counts;
  } cases[] = {
      {"abcd 12 12/25/87", {0, 0, 0, 0, 0, 0}},
      {"abcde 1 12/25/87", {1, 0, 0, 0, 0, 0}},
      {"ab x1 12/25/87", {0, 1, 0, 0, 0, 0}},
      {"ab 12x 12/25/87", {0, 0, 0, 0, 0, 0}},  // read as 12
      {"ab 1234 12/25/87", {0, 0, 1, 0, 0, 0}},
      {"ab 1e9 12/25/87", {0, 0, 1, 0, 0, 0}},
      {"ab 0.04 12/25/87", {0, 0, 0, 1, 0, 0}},
      {"ab 1.2e-20 12/25/87", {0, 0, 0, 1, 0, 0}},
      {"ab 0.05 12/25/87", {0, 0, 0, 0, 0, 0}},  // rounds to 0.1
      {"ab 0 12/25/87", {0, 0, 0, 0, 0, 0}},
      {"ab 1 2/30/2024", {0, 0, 0, 0, 1, 0}},
      {"ab 1 12/25/87 x y", {0, 0, 0, 0, 0, 2}},
      {"ab 1", {0, 0, 0, 0, 0, 0}},  // a missing date is stored empty: nothing lost
      {"", {0, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDir dir;
    TestRun t;
    records_for(t, fields, {c.line});
    ASSERT_EQ(t.run.state.closed_tables.size(), 1u);
    const options::TableCounts& counts = t.run.state.closed_tables[0].counts;
    EXPECT_EQ(counts.records, 1u);
    EXPECT_EQ((std::vector<std::uint64_t>{counts.values_cut, counts.numbers_not_read, counts.numbers_too_wide,
                                          counts.numbers_zeroed, counts.dates_empty, counts.values_ignored}),
              c.counts);
  }
}

namespace {

// Random text for the sweeps below: values of every kind that the conversions treat apart,
// run together with delimiters and other bytes, in lines short and long.
class TextMaker {
 public:
  explicit TextMaker(unsigned seed) : random_(seed) {}

  int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }

  std::string digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + pick(10));
    return text;
  }

  std::string number() {
    static const char* const kOdd[] = {"12abc",
                                       "$5",
                                       "1e3",
                                       "-0",
                                       ".5",
                                       "1.",
                                       "--3",
                                       "+-2",
                                       "2e",
                                       "1E+2x",
                                       "999999999999999",
                                       "9999999999999999",
                                       "0000000000000001",
                                       " \t7",
                                       "-",
                                       "0",
                                       "12.345",
                                       "-7.5e-1",
                                       "1e400"};
    switch (pick(6)) {
      case 0: return kOdd[pick(static_cast<int>(std::size(kOdd)))];
      case 1: return std::string(pick(2) ? "-" : "+") + digits(1 + pick(16));
      case 2: return std::string(static_cast<std::size_t>(pick(4)), '0') + digits(1 + pick(8));
      case 3: return digits(1 + pick(9)) + "." + digits(pick(5));
      default: return digits(1 + pick(15));
    }
  }

  std::string date() {
    static const char* const kOdd[] = {
        "1/2",     "13/1/2000",  "2/29/1900",  "2/29/2000", "2/30/2004",  "0/0/0",      "+1/+2/+1999", "1//2//1999",
        "1/2/3/4", "12/31/99x",  "1/1/65536",  "1/1/70000", "01/01/0000", "a/b/c",      "1/2/19999",   "12345/1/1",
        "1-2.3",   "31.12.1999", "1999-12-31", "2/29/2100", "4/31/2000",  "12/31/9999", "1/1/10000"};
    auto part = [this] { return digits(1 + pick(4)); };
    const char* separators = "/-.";
    switch (pick(4)) {
      case 0: return kOdd[pick(static_cast<int>(std::size(kOdd)))];
      case 1:
        return std::to_string(1 + pick(12)) + "/" + std::to_string(1 + pick(31)) + "/" + std::to_string(pick(2100));
      default: return part() + separators[pick(3)] + part() + separators[pick(3)] + part();
    }
  }

  std::string word() {
    static const char* const kWords[] = {"report",
                                         "x",
                                         "averyveryverylongname",
                                         "T",
                                         "F",
                                         ".t",
                                         ".",
                                         "y",
                                         "n",
                                         "1",
                                         "\xe9t\xe9",
                                         std::string_view("n\0l", 3).data(),
                                         "caf\xc3\xa9",
                                         "\xe2\x82\xac"
                                         "5",
                                         "\xd0\x96\xd0\xb8\xd0\xb2",
                                         "\xf0\x9f\x98\x80"};
    if (pick(8) == 0) return std::string(static_cast<std::size_t>(1 + pick(300)), static_cast<char>('a' + pick(26)));
    return kWords[pick(static_cast<int>(std::size(kWords)))];
  }

  std::string separator() {
    static const char* const kSeparators[] = {",", " ", "\t", ",,", "@", ", ", " ,", "\r", ";", "|", "/"};
    return kSeparators[pick(static_cast<int>(std::size(kSeparators)))];
  }

  std::string line() {
    std::string text;
    if (pick(10) == 0) text += separator();
    int values = pick(8);
    for (int i = 0; i < values; ++i) {
      if (i > 0) text += separator();
      switch (pick(3)) {
        case 0: text += number(); break;
        case 1: text += date(); break;
        default: text += word(); break;
      }
    }
    if (pick(10) == 0) text += separator();
    return text;
  }

  // Lines with their line ends (some CR LF, some lines longer than a line may be), the last
  // sometimes without one.
  std::string text(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
      text += line();
      if (pick(20) == 0) {
        // Long: of letters, or of characters of two to four bytes of UTF-8 that a piece may cut.
        static const char* const kRepeated[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
        int length = pick(1200);
        if (pick(2)) {
          text += std::string(static_cast<std::size_t>(length), static_cast<char>('A' + pick(26)));
        } else {
          const char* repeated = kRepeated[pick(3)];
          for (int i = 0; i < length; i += 2) text += i % 7 ? repeated : "x";
        }
      }
      text += pick(8) == 0 ? "\r\n" : "\n";
    }
    if (pick(2)) text += line();
    return text;
  }

  std::vector<FieldDef> fields() {
    std::vector<FieldDef> fields;
    int count = 1 + pick(7);
    for (int i = 0; i < count; ++i) {
      FieldDef field{std::string("F").append(std::to_string(i)), "CCNNDL"[pick(6)], 0, 0};
      switch (field.type) {
        case 'C': field.width = static_cast<std::int16_t>(1 + pick(pick(4) ? 20 : 253)); break;
        case 'N':
          field.width = static_cast<std::int16_t>(1 + pick(19));
          field.decimals = static_cast<std::int16_t>(pick(std::min<int>(field.width, 16)));
          break;
        case 'D': field.width = 8; break;
        default: field.width = 1; break;
      }
      fields.push_back(field);
    }
    return fields;
  }

 private:
  std::mt19937 random_;
};

// What the records and their losses come to, for comparing the two ways of making them.
std::string records_and_losses(const std::string& records, const tabsnap::LossCounts& losses) {
  return records + "\ncut " + std::to_string(losses.values_cut) + ", not read " +
         std::to_string(losses.numbers_not_read) + ", too wide " + std::to_string(losses.numbers_too_wide) +
         ", dates empty " + std::to_string(losses.dates_empty) + ", lines split " + std::to_string(losses.lines_split) +
         ", replaced " + std::to_string(losses.characters_replaced) + ", ignored " +
         std::to_string(losses.values_ignored) + ", zeroed " + std::to_string(losses.numbers_zeroed);
}

// The records of the text as a capture makes them one line at a time: each line as text input
// reads it (a piece of a long line recoded whole), converted by build_record, which recodes it.
std::string records_line_by_line(const tabsnap::RecordRules& rules, const std::string& text) {
  std::size_t length = 1;
  for (const FieldDef& field : rules.fields.entries) length += static_cast<std::size_t>(field.width);
  std::string records;
  std::string record(length, '?');
  tabsnap::LossCounts losses;
  testing_support::write_bytes("lines.txt", text);
  platform::TextInput input;
  EXPECT_TRUE(input.open("lines.txt"));
  platform::Line line;
  std::uint64_t replaced = rules.recoder ? rules.recoder->replaced() : 0;
  input.cut_pieces_between_utf8_characters(rules.recoder && rules.recoder->reads_utf8());
  while (input.read_line(line, tabsnap::kMaxLine)) {
    tabsnap::build_record(rules, std::string_view(line.data, line.size), record.data(), losses);
    records += record;
  }
  losses.lines_split = input.lines_split();
  if (rules.recoder) losses.characters_replaced = rules.recoder->replaced() - replaced;
  return records_and_losses(records, losses);
}

// The same by the plan, a few records at a time, from a buffer with the spare bytes it may
// read, into a buffer with the spare bytes it may write.
std::string records_by_plan(const tabsnap::RecordRules& rules, const std::string& text, TextMaker& maker) {
  tabsnap::RecordPlan plan = tabsnap::plan_record(rules);
  std::string input = text + std::string(platform::TextInput::kReadSpare, '\n');  // line feeds nobody may take
  platform::LineBytes lines{input.data(), text.size(), platform::BytesEnd::InputEnds};
  std::string records;
  std::vector<char> out;
  tabsnap::LossCounts losses;
  while (lines.size > 0) {
    std::size_t room = 1 + static_cast<std::size_t>(maker.pick(50));
    out.assign(room * plan.record_length + dbf::TableWriter::kRecordSpare, '?');
    std::size_t made = tabsnap::convert_lines(plan, lines, tabsnap::kMaxLine, out.data(), room, losses);
    EXPECT_GE(made, 1u);
    records.append(out.data(), made * plan.record_length);
  }
  return records_and_losses(records, losses);
}

}  // namespace

TEST(LineScanner, WideComparesGiveTheBytewiseMasks) {
  TextMaker maker(11);
  for (int round = 0; round < 200; ++round) {
    tabsnap::DelimiterSet delimiters;
    if (round > 0) {
      delimiters.clear();
      int count = 1 + maker.pick(9);
      for (int i = 0; i < count; ++i) delimiters.add(static_cast<char>(1 + maker.pick(255)));
    }
    tabsnap::LineScanner scanner;
    if (!scanner.set_delimiters(delimiters)) continue;
    for (int block = 0; block < 50; ++block) {
      char bytes[16];
      for (char& c : bytes) c = static_cast<char>(maker.pick(4) ? maker.pick(256) : delimiters.characters()[0]);
      tabsnap::LineScanner::Masks wide = scanner.scan(bytes), bytewise = scanner.scan_bytewise(bytes);
      ASSERT_EQ(wide.delimiters, bytewise.delimiters);
      ASSERT_EQ(wide.line_feeds, bytewise.line_feeds);
      tabsnap::DigitMasks digits = tabsnap::digit_masks(bytes), digits_bytewise = tabsnap::digit_masks_bytewise(bytes);
      ASSERT_EQ(digits.non_digits, digits_bytewise.non_digits);
      ASSERT_EQ(digits.date_separators, digits_bytewise.date_separators);
    }
  }
}

// The fast integer and date paths take the values they know and must give what the general
// conversions give; the values they decline are left to those.
TEST(FastPaths, AgreeWithTheGeneralConversions) {
  TextMaker maker(2026);
  for (int i = 0; i < 50000; ++i) {
    std::string value = maker.number() + (maker.pick(10) == 0 ? maker.separator() : "");
    int width = 1 + maker.pick(19), decimals = maker.pick(16);
    std::string padded = value + std::string(16, '9');  // what the fast path reads beyond the value
    std::string fast(static_cast<std::size_t>(width) + 16, '?');
    tabsnap::NumberFate fate;
    if (tabsnap::place_integer_wide(std::string_view(padded.data(), value.size()), width, decimals, fast.data(),
                                    fate)) {
      fast.resize(static_cast<std::size_t>(width));
      SCOPED_TRACE(value + " in " + std::to_string(width) + "." + std::to_string(decimals));
      std::string general(static_cast<std::size_t>(width), '?');
      ASSERT_EQ(fate, tabsnap::format_numeric(value, width, decimals, general.data()));
      ASSERT_EQ(fast, general);
    }
  }
  int taken = 0;
  for (int i = 0; i < 50000; ++i) {
    std::string value = maker.date();
    std::string padded = value + "/1/1/1/1/1/1/1/1";
    auto years = maker.pick(2) == 0 ? tabsnap::TwoDigitYears::Posix : tabsnap::TwoDigitYears::In1900s;
    for (DateOrder order : {DateOrder::MonthDayYear, DateOrder::YearMonthDay, DateOrder::DayMonthYear}) {
      std::string fast(8, '?'), general(8, '?');
      bool stored = false;
      if (!tabsnap::place_plain_date(std::string_view(padded.data(), value.size()), order, years, fast.data(), stored))
        continue;
      ++taken;
      SCOPED_TRACE(value + (years == tabsnap::TwoDigitYears::Posix ? " POSIX years" : ""));
      ASSERT_EQ(stored, tabsnap::format_date(value, order, years, general.data()) == tabsnap::DateFate::Stored);
      ASSERT_EQ(fast, general);
    }
  }
  EXPECT_GT(taken, 60000);  // the common shapes do take the fast path
}

// The decimal fast path reads the digits where the general path reads a double and rounds its
// 16 digits: over plain decimals of every length up to and past 15 significant digits, with
// ties, near ties, carries and values that round to zero, whatever it takes must be the
// general path's field and fate. Digits after the value must not be read as its own.
TEST(FastPaths, DecimalsAgreeWithTheGeneralPathsRounding) {
  TextMaker maker(1515);
  int taken = 0, compared = 0;
  for (int i = 0; i < 400000; ++i) {
    int width = 1 + maker.pick(20), decimals = maker.pick(maker.pick(4) ? 6 : 19);
    std::string value = std::string(maker.pick(3) == 0 ? "-" : maker.pick(8) == 0 ? "+" : "");
    if (maker.pick(6) == 0) value += std::string(static_cast<std::size_t>(maker.pick(3)), '0');
    std::string whole = maker.pick(5) == 0 ? "" : maker.digits(maker.pick(maker.pick(3) ? 6 : 17));
    if (maker.pick(8) == 0) whole = std::string(static_cast<std::size_t>(1 + maker.pick(15)), '9');
    std::string fraction;
    switch (maker.pick(5)) {
      case 0:  // a tie at the field's decimals, or next to one
        fraction = maker.digits(decimals) + (maker.pick(2) ? "5" : maker.pick(2) ? "49999" : "50001") +
                   std::string(static_cast<std::size_t>(maker.pick(3)), '0');
        break;
      case 1: fraction = std::string(static_cast<std::size_t>(maker.pick(17)), maker.pick(2) ? '9' : '0'); break;
      case 2: fraction = std::string(static_cast<std::size_t>(maker.pick(12)), '0') + maker.digits(1 + maker.pick(4)); break;
      default: fraction = maker.digits(maker.pick(maker.pick(3) ? 5 : 17)); break;
    }
    value += whole + "." + fraction;
    std::string padded = value + std::string(16, static_cast<char>('0' + maker.pick(10)));
    std::string fast(static_cast<std::size_t>(width), '?');
    tabsnap::NumberFate fate;
    ++compared;
    if (!tabsnap::place_decimal(std::string_view(padded.data(), value.size()), width, decimals, fast.data(), fate))
      continue;
    ++taken;
    SCOPED_TRACE(value + " in " + std::to_string(width) + "." + std::to_string(decimals));
    std::string general(static_cast<std::size_t>(width), '?');
    ASSERT_EQ(fate, tabsnap::format_numeric(value, width, decimals, general.data()));
    ASSERT_EQ(fast, general);
  }
  EXPECT_GT(taken, compared / 2);  // the common decimals do take the fast path
}

// Also for lines recoded: from UTF-8 to a code page, kept UTF-8 and cut between characters,
// and from a code page of the input's.
TEST(ConvertLines, GivesTheRecordsOfBuildRecordLineByLine) {
  ScratchDir dir;
  TextMaker maker(1987);
  struct Recoding {
    const char* table;
    const char* input;
  };
  static const Recoding kRecodings[] = {
      {"cp1252", "utf-8"}, {"utf-8", "utf-8"}, {"cp866", "utf-8"}, {"cp1252", "cp850"}, {"utf-8", "latin1"}};
  for (int round = 0; round < 400; ++round) {
    tabsnap::FieldTable fields;
    fields.entries = maker.fields();
    tabsnap::DelimiterSet delimiters;
    switch (maker.pick(4)) {
      case 0: break;  // the initial set
      case 1: delimiters.clear(), delimiters.add(','); break;
      case 2: delimiters.clear(), delimiters.add(';'), delimiters.add('|'), delimiters.add('\n'); break;
      default:  // more than the one-pass split takes
        for (char c : std::string_view("/;|:!?")) delimiters.add(c);
        break;
    }
    tabsnap::RecordRules rules{fields,
                               delimiters,
                               static_cast<DateOrder>(maker.pick(3)),
                               maker.pick(2) == 0,
                               maker.pick(4) == 0,
                               maker.pick(2) == 0,
                               maker.pick(4) == 0 ? tabsnap::TwoDigitYears::Posix : tabsnap::TwoDigitYears::In1900s};
    platform::TextConverter converter;
    platform::LineRecoder recoder(converter);
    if (round % 2) {
      const Recoding& recoding = kRecodings[maker.pick(static_cast<int>(std::size(kRecodings)))];
      platform::TextEncodings encodings;
      ASSERT_EQ(platform::choose_encoding(encodings, platform::EncodingUse::Table, recoding.table), "");
      ASSERT_EQ(platform::choose_encoding(encodings, platform::EncodingUse::Input, recoding.input), "");
      ASSERT_EQ(converter.open(encodings), "");
      rules.recoder = &recoder;
      rules.whole_utf8_characters = encodings.keeps_utf8();
    }
    std::string text = maker.text(1 + maker.pick(60));
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(records_by_plan(rules, text, maker), records_line_by_line(rules, text));
  }
}
