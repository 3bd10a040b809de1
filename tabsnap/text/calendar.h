// The calendar that dates are read by: the orders of a date's numbers, the Gregorian calendar's
// dates, and the rule that puts a year of two digits in a century.
#pragma once

#include <cstdint>

namespace tabsnap {

// Order of month, day and year in a date value.
enum class DateOrder : std::int16_t { MonthDayYear = 0, YearMonthDay = 1, DayMonthYear = 2 };
inline constexpr DateOrder kDateOrders[] = {DateOrder::MonthDayYear, DateOrder::YearMonthDay, DateOrder::DayMonthYear};

// The order's name for --date-order: "mdy", "ymd", "dmy".
constexpr const char* date_order_name(DateOrder order) {
  switch (order) {
    case DateOrder::YearMonthDay: return "ymd";
    case DateOrder::DayMonthYear: return "dmy";
    default: return "mdy";
  }
}

// The characters between a date's numbers that make it a date of one of the usual shapes
// (12/31/1999, 1999-12-31, 31.12.1999).
constexpr bool is_date_separator(char c) { return c == '-' || c == '/' || c == '.'; }

// The century of a year below 100: the 1900s (99 is 1999, and 5 is 1905), or as POSIX reads
// two-digit years, 69 to 99 in the 1900s and 00 to 68 in the 2000s (delimited data, as
// spreadsheet programs write it: 3/30/12 is 2012-03-30).
enum class TwoDigitYears : std::uint8_t { In1900s, Posix };
constexpr int kPosixPivotYear = 69;  // the first two-digit year of the 1900s
constexpr int full_year(int year, TwoDigitYears years = TwoDigitYears::In1900s) {
  if (year >= 100) return year;
  return year + (years == TwoDigitYears::Posix && year < kPosixPivotYear ? 2000 : 1900);
}

constexpr bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Years 1 to 9999 of the Gregorian calendar, each month with its own length.
constexpr bool is_calendar_date(int year, int month, int day) {
  constexpr int kMonthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  return day <= kMonthLength[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
}

}  // namespace tabsnap
