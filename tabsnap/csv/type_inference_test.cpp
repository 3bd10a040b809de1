#include "tabsnap/csv/type_inference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tabsnap/table/tables.h"
#include "test_support.h"

using tabsnap::DateOrder;
using tabsnap::FieldDef;
using tabsnap::InferredStructure;
using tabsnap::StructureGuess;
using testing_support::ScratchDir;
using testing_support::TestRun;

namespace {

// The structure of a table whose columns hold the given values, one record per row.
InferredStructure infer_columns(const std::vector<std::vector<std::string>>& columns,
                                std::optional<DateOrder> order = std::nullopt) {
  StructureGuess guess;
  std::size_t rows = 0;
  for (const auto& column : columns) rows = std::max(rows, column.size());
  for (std::size_t row = 0; row < rows; ++row) {
    std::vector<std::string_view> values;
    for (const auto& column : columns) values.emplace_back(row < column.size() ? std::string_view(column[row]) : std::string_view());
    guess.add_record(values);
  }
  return tabsnap::infer_structure(guess, {}, order);
}

std::string describe(const FieldDef& field) {
  return std::string(1, static_cast<char>(field.type)) + " " + std::to_string(field.width) + " " +
         std::to_string(field.decimals);
}

}  // namespace

TEST(TypeInference, TakesTheNarrowestTypeThatHoldsEveryValue) {
  struct Case {
    std::vector<std::string> values;
    std::string field;  // type, width, decimals
  } cases[] = {
      {{"1", "22", "-333", ""}, "N 4 0"},
      {{"3.14", "-0.5", "10"}, "N 5 2"},
      {{"1e3", "2.5e-1", " 7 ", "+4."}, "N 7 2"},
      {{"-0"}, "N 2 0"},
      {{"1000000000000000000"}, "N 19 0"},
      // Too many decimals for 19 characters: fewer, and room for a number that rounds up.
      {{"123456789012345", "0.0125"}, "N 19 2"},
      // Numbers as programs write a double: up to 17 significant digits, rounded only where
      // the width forces it.
      {{"10.970438003540039", "1.5"}, "N 18 15"},
      {{"-122.41941550000001", "37.774929"}, "N 19 14"},
      {{"0.1234567890123456"}, "N 18 15"},
      // Decimals that would keep no digit of a number: text, not 0.
      {{"123456789012345", "0.00000000000001"}, "C 16 0"},
      {{"0.05", "1.2e-20"}, "C 7 0"},
      {{"0.05", "1e-400"}, "C 6 0"},
      {{"1e-30"}, "C 5 0"},
      {{"1e-15", "0"}, "N 17 15"},
      // A run of digits with a leading zero is a code, kept as text with its zeros.
      {{"08123", "75001"}, "C 5 0"},
      {{"1", "007"}, "C 3 0"},
      {{"0000"}, "C 4 0"},
      {{"0", "0.5", "-0.5", "00.5"}, "N 4 1"},
      // Not a number as a whole, too wide, or with more digits than a number keeps: text.
      {{"12", "12abc"}, "C 5 0"},
      {{"1e", "1"}, "C 2 0"},
      {{"10000000000000000000"}, "C 20 0"},
      {{"1234567890123456"}, "C 16 0"},
      {{"0.123456789012345678"}, "C 20 0"},
      {{"1e400"}, "C 5 0"},
      // Dates in the one order they fit; a year of two digits is read as POSIX reads it.
      {{"12/25/87", "7/4/02", ""}, "D 8 0"},
      {{"2024-01-05", "2000-02-29"}, "D 8 0"},
      {{"2024-01-05", "12/25/87"}, "D 8 0"},
      {{"2024-13-05"}, "C 10 0"},
      {{"02/30/87"}, "C 8 0"},
      {{"2/29/1900"}, "C 9 0"},
      {{"0001-01-01"}, "C 10 0"},
      {{"12/25-87"}, "C 8 0"},
      {{std::string("11\0"
                    "11\0"
                    "87",
                    8)},
       "C 8 0"},
      {{"1/2/3"}, "C 5 0"},
      // Logical words in any case; an empty value is not set.
      {{"T", "f", "yes", "NO", "true", "False", "y", "n"}, "L 1 0"},
      {{"T", "F", ""}, "L 1 0"},  // the empty value is not set, '?'
      {{"T", "", "x"}, "C 1 0"},
      {{"T", ".T."}, "C 3 0"},
      {{"1", "0"}, "N 1 0"},
      {{"", " "}, "C 1 0"},
      {{"abc", "a,b\nc"}, "C 5 0"},
      {{std::string(300, 'x'), "y"}, "C 253 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.values));
    InferredStructure structure = infer_columns({c.values});
    ASSERT_EQ(structure.fields.size(), 1u);
    EXPECT_EQ(describe(structure.fields[0]), c.field);
    EXPECT_EQ(structure.fields[0].name, "FIELD1");
  }
  EXPECT_EQ(infer_columns({{std::string(300, 'x'), std::string(254, 'y'), std::string(253, 'z')}}).cut_values, 2u);
}

TEST(TypeInference, ReadsAllDatesInOneOrder) {
  std::vector<std::string> day_first = {"25.12.1987", "1.2.2003"};
  std::vector<std::string> month_first = {"12/25/87"};
  std::vector<std::string> any_order = {"01/02/03"};
  std::vector<std::string> year_first = {"2024-01-05", "1999-12-31"};
  struct Case {
    std::optional<DateOrder> given;
    DateOrder order;
    std::string types;
  } cases[] = {
      // The order most date columns fit, the starting order on a tie; a four-digit year first
      // reads year first in every order.
      {std::nullopt, DateOrder::MonthDayYear, "CDDD"},
      {DateOrder::DayMonthYear, DateOrder::DayMonthYear, "DCDD"},
      {DateOrder::YearMonthDay, DateOrder::YearMonthDay, "CCDD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types);
    InferredStructure structure = infer_columns({day_first, month_first, any_order, year_first}, c.given);
    EXPECT_EQ(structure.date_order, c.order);
    std::string types;
    for (const FieldDef& field : structure.fields) types.push_back(static_cast<char>(field.type));
    EXPECT_EQ(types, c.types);
  }
  EXPECT_EQ(infer_columns({year_first, {"2024-01-05", "25/12/87"}}).date_order, DateOrder::DayMonthYear);

  // The conversion reads each value in the order that the inference took it in.
  struct Value {
    std::string text;
    DateOrder order;
  } values[] = {
      {"2024-01-05", DateOrder::YearMonthDay}, {" 1999/12/31", DateOrder::YearMonthDay},
      {"2024.1.5", DateOrder::YearMonthDay},   {"12/25/1987", DateOrder::DayMonthYear},
      {"20240105", DateOrder::DayMonthYear},   {"2024 01 05", DateOrder::DayMonthYear},
      {"", DateOrder::DayMonthYear},
  };
  for (const Value& v : values) EXPECT_EQ(tabsnap::date_order_for_value(v.text, DateOrder::DayMonthYear), v.order) << v.text;
}

TEST(TypeInference, CountsShortRecordsAsEmptyValuesAndKeepsTheTablesColumns) {
  StructureGuess guess;
  std::vector<std::string_view> first = {"T", "5", "x"};
  std::vector<std::string_view> second = {"F"};
  std::vector<std::string_view> wide(200, "T");
  guess.add_record(first);
  guess.add_record(second);
  InferredStructure short_records = tabsnap::infer_structure(guess, {}, std::nullopt);
  ASSERT_EQ(short_records.fields.size(), 3u);
  EXPECT_EQ(describe(short_records.fields[0]), "L 1 0");
  EXPECT_EQ(describe(short_records.fields[1]), "N 1 0");
  EXPECT_EQ(describe(short_records.fields[2]), "C 1 0");
  guess.add_record(wide);
  EXPECT_EQ(guess.widest_record(), 200u);
  EXPECT_EQ(guess.columns().size(), tabsnap::kMaxFields);
  // The third record's "T" in a column whose second record has no value is no logical column.
  EXPECT_EQ(static_cast<char>(tabsnap::infer_structure(guess, {}, std::nullopt).fields[2].type), 'C');
}

TEST(TypeInference, InferredFieldsStoreEveryValueByTheTablesConversions) {
  // Random columns of numbers and of dates: every value must convert without asterisks or blanks,
  // dates to the same day and numbers to the same value. Narrow numbers fit with all their
  // decimals; wide ones can pass 19 characters, and then lose decimals but never more than the
  // rounding to the decimals kept.
  std::mt19937 random(20261222);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int round = 0; round < 400; ++round) {
    bool narrow = round % 2 == 0;
    std::vector<std::string> numbers;
    for (int i = 0; i < 12; ++i) {
      std::string text = pick(0, 3) == 0 ? "-" : "";
      int integer_digits = pick(0, narrow ? 4 : 7), fraction_digits = pick(0, narrow ? 4 : 6);
      if (integer_digits == 0 && fraction_digits == 0) integer_digits = 1;
      // Digits alone with a leading zero would be a code: the first of several is not 0.
      for (int d = 0; d < integer_digits; ++d)
        text.push_back(static_cast<char>('0' + pick(d == 0 && integer_digits > 1 ? 1 : 0, 9)));
      if (fraction_digits > 0 || pick(0, 4) == 0) text.push_back('.');
      for (int d = 0; d < fraction_digits; ++d) text.push_back(static_cast<char>('0' + pick(0, 9)));
      if (pick(0, 4) == 0) text.append(1, 'e').append(std::to_string(narrow ? pick(-2, 2) : pick(-5, 5)));
      numbers.push_back(text);
    }
    SCOPED_TRACE(testing::PrintToString(numbers));
    FieldDef field = infer_columns({numbers}).fields[0];
    ASSERT_EQ(field.type, 'N');
    for (const std::string& value : numbers) {
      std::string stored(static_cast<std::size_t>(field.width), '?');
      tabsnap::format_numeric(value, field.width, field.decimals, stored.data());
      EXPECT_EQ(stored.find('*'), std::string::npos) << value << " as " << stored;
      double read = tabsnap::read_number(value);
      if (narrow)
        EXPECT_EQ(tabsnap::read_number(stored), read) << value << " as " << stored;
      else
        EXPECT_LE(std::fabs(tabsnap::read_number(stored) - read), 0.5000001 * std::pow(10.0, -field.decimals) + 1e-12 * std::fabs(read))
            << value << " as " << stored;
    }

    DateOrder order = static_cast<DateOrder>(pick(0, 2));
    const char separator = "/-."[pick(0, 2)];
    std::vector<std::string> dates, expected;
    for (int i = 0; i < 12; ++i) {
      int year = pick(0, 1) ? pick(1900, 1999) : pick(1000, 2999), month = pick(1, 12), day = pick(1, 28);
      char text[32], digits[16];
      int written_year = year >= 1969 && year <= 2068 && pick(0, 1) ? year % 100 : year;
      const char* format = written_year < 100 ? "%d%c%d%c%02d" : "%d%c%d%c%d";
      if (order == DateOrder::MonthDayYear) std::snprintf(text, sizeof text, format, month, separator, day, separator, written_year);
      if (order == DateOrder::DayMonthYear) std::snprintf(text, sizeof text, format, day, separator, month, separator, written_year);
      if (order == DateOrder::YearMonthDay)
        std::snprintf(text, sizeof text, "%04d%c%d%c%d", year, separator, month, separator, day);
      std::snprintf(digits, sizeof digits, "%04d%02d%02d", year, month, day);
      dates.push_back(text);
      expected.push_back(digits);
    }
    SCOPED_TRACE(testing::PrintToString(dates));
    // The order given, or none: a year written first with four digits reads in any.
    std::optional<DateOrder> given = order;
    if (order == DateOrder::YearMonthDay && round % 3 == 0) given = static_cast<DateOrder>(round % 2 ? 0 : 2);
    InferredStructure structure = infer_columns({dates}, given);
    ASSERT_EQ(structure.fields[0].type, 'D');
    for (std::size_t i = 0; i < dates.size(); ++i) {
      std::string stored(8, '?');
      tabsnap::format_date(dates[i], structure.date_order, tabsnap::TwoDigitYears::Posix, stored.data());
      EXPECT_EQ(stored, expected[i]) << dates[i];
    }
  }
}

TEST(TypeInference, PrintsTheFieldsAsCommandLineArgumentsAndAsTheFieldListing) {
  std::vector<FieldDef> fields = {
      {"NAME", 'C', 11, 0}, {"SIZE", 'N', 9, 0}, {"PRICE", 'N', 6, 2}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"A_", 'C', 1, 0}};
  std::string typed = tabsnap::field_arguments_text(fields);
  EXPECT_EQ(typed, "name,c,11 size,n,9 price,n,6,2 when,d ok,l a_,c,1");

  // Given back on the command line, those arguments make the same fields, and the listing
  // prints them as the table's own listing does.
  ScratchDir scratch;
  TestRun t;
  t.run.settings.table_name = "t";
  tabsnap::open_table(t.run);
  std::vector<std::string> arguments;
  for (std::size_t start = 0, space; start <= typed.size(); start = space + 1) {
    space = std::min(typed.find(' ', start), typed.size());
    arguments.push_back(typed.substr(start, space - start));
  }
  tabsnap::add_field_specs(t.run, arguments);
  ASSERT_EQ(t.run.fields.count(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(describe(t.run.fields.entries[i]), describe(fields[i]));
  ASSERT_EQ(t.output(), "");
  for (const FieldDef& field : t.run.fields.entries) t.run.console.write(tabsnap::field_listing(field));
  EXPECT_EQ(t.output(),
            "NAME\t\tC\t\t11\nSIZE\t\tN\t\t9\t\t0\nPRICE\t\tN\t\t6\t\t2\nWHEN\t\tD\t\t8\nOK\t\tL\t\t1\nA_\t\tC\t\t1\n");
  tabsnap::close_table(t.run);
}

// Records guessed in two parts and merged, either way round, give the structure of all of them
// guessed at once, wherever the records are cut.
TEST(TypeInference, MergedGuessesGiveTheGuessOfAllTheRecords) {
  const std::vector<std::vector<std::string>> records = {
      {"report", "12", "1/2/1990", "T", "7"},
      {"x", "-7.25", "12/25/87", "no"},
      {"", "", "", "yes", "x"},
      {std::string(300, 'w'), "0012", "1999-12-31", "F", "", "extra"},
      {"y", "1", "3/3/2003", "T"},
      {"notes", "1e3", "2/28/2004", "n", "8"},
  };
  auto guess_of = [&](std::size_t from, std::size_t to) {
    StructureGuess guess;
    for (std::size_t i = from; i < to; ++i) {
      std::vector<std::string_view> values(records[i].begin(), records[i].end());
      guess.add_record(values);
    }
    return guess;
  };
  auto structure_text = [](const StructureGuess& guess) {
    InferredStructure structure = tabsnap::infer_structure(guess, {}, std::nullopt);
    std::string text = std::to_string(guess.records()) + " records, " + std::to_string(guess.widest_record()) +
                       " wide, " + std::to_string(structure.cut_values) + " cut, order " +
                       std::to_string(static_cast<int>(structure.date_order));
    for (const FieldDef& field : structure.fields) text += ", " + describe(field);
    return text;
  };
  const std::string whole = structure_text(guess_of(0, records.size()));
  for (std::size_t cut = 0; cut <= records.size(); ++cut) {
    SCOPED_TRACE("cut before record " + std::to_string(cut));
    StructureGuess first = guess_of(0, cut), second = guess_of(cut, records.size());
    StructureGuess forward = first, backward = second;
    forward.merge(second);
    backward.merge(first);
    EXPECT_EQ(structure_text(forward), whole);
    EXPECT_EQ(structure_text(backward), whole);
  }
  // Each of the records alone would give another structure: the parts do differ.
  EXPECT_NE(structure_text(guess_of(0, 1)), whole);
}

// Values read 16 bytes at a time, where they can be, allow exactly what they allow read one
// byte at a time: random number- and date-like values, one column each.
TEST(TypeInference, PaddedValuesAreGuessedAsTheOthers) {
  std::mt19937 random(1999);
  auto digits = [&random](std::size_t most) {
    std::string run(random() % (most + 1), '0');
    for (char& c : run) c = static_cast<char>('0' + random() % 10);
    return run;
  };
  const char separators[] = "/-.";
  const char others[] = " +e\t9/-";
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> values;
    for (int i = 0; i < 1 + static_cast<int>(random() % 3 == 0); ++i) {
      std::string value;
      if (random() % 4 == 0) {
        value = digits(18);
      } else {
        char separator = separators[random() % 3];
        value = digits(5) + separator + digits(5) + (random() % 8 ? separator : separators[random() % 3]) + digits(5);
      }
      if (!value.empty() && random() % 5 == 0) value[random() % value.size()] = others[random() % (sizeof others - 1)];
      values.push_back(value);
    }
    SCOPED_TRACE(testing::PrintToString(values));
    StructureGuess plain, padded;
    for (const std::string& value : values) {
      std::string buffer = value + std::string(16, '7');  // what follows a value in its buffer
      std::string_view one[] = {std::string_view(buffer.data(), value.size())};
      padded.add_record(one, true);
      std::string_view same[] = {value};
      plain.add_record(same);
    }
    const tabsnap::ColumnGuess &a = plain.columns()[0], &b = padded.columns()[0];
    EXPECT_EQ(a.numbers(), b.numbers());
    if (a.numbers()) {
      EXPECT_EQ(a.integer_length(), b.integer_length());
      EXPECT_EQ(a.decimals(), b.decimals());
    }
    EXPECT_EQ(a.date_orders(), b.date_orders());
    EXPECT_EQ(a.filled(), b.filled());
  }
}
