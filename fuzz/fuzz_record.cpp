// build_record with a random FieldTable and random lines: the fields (types, widths and
// decimals as any field specification could give them, through validation), the DelimiterSet,
// the DateOrder and -N come first, the lines after them. Every record must have the declared
// length, every value the form of its type, and each field the value that the line's parts give
// it by the rules. The same lines, read as one text, converted by the capture's plan a buffer at
// a time must give the same records, and count the same losses, as the text read and converted
// line by line; also with the last field taking the rest of the line, with dates read year
// first when they begin with four digits, and with the lines recoded.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbf/table_writer.h"
#include "fuzz_support.h"
#include "test_support.h"
#include "tabsnap/record/record.h"
#include "tabsnap/record/record_plan.h"
#include "tabsnap/run.h"
#include "tabsnap/script/commands.h"
#include "tabsnap/table/tables.h"
#include "tabsnap/text/lines.h"

namespace {

using fuzz::check;

bool is_date_separator(char c) { return c == '-' || c == '/' || c == '.' || c == ' ' || c == '\t'; }

// The date conversion by its rules: up to three numbers, put in order, the century added to a
// year below 100, blanks when no calendar has that date.
std::string expected_date(std::string_view value, tabsnap::DateOrder order) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Eight digits first, alone or before a separator, that make a calendar date are that date.
  std::size_t first = 0;
  while (first < value.size() && is_date_separator(value[first])) ++first;
  std::string_view eight = value.substr(first, 8);
  if (eight.size() == 8 && (value.size() == first + 8 || is_date_separator(value[first + 8]))) {
    bool digits = true;
    for (char c : eight) digits = digits && digit(c);
    if (digits) {
      int year = std::stoi(std::string(eight.substr(0, 4))), month = std::stoi(std::string(eight.substr(4, 2)));
      int day = std::stoi(std::string(eight.substr(6, 2)));
      const int length[] = {31, (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28, 31, 30, 31, 30,
                            31, 31, 30, 31, 30, 31};
      if (year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= length[month - 1]) return std::string(eight);
    }
  }
  // Four digits first (after blanks), followed by '-', '/' or '.', are the year, whatever the order.
  std::size_t start = 0;
  while (start < value.size() && (value[start] == ' ' || value[start] == '\t')) ++start;
  std::size_t end = start;
  while (end < value.size() && digit(value[end])) ++end;
  if (end - start == 4 && end < value.size() && (value[end] == '-' || value[end] == '/' || value[end] == '.'))
    order = tabsnap::DateOrder::YearMonthDay;
  int numbers[3] = {0, 0, 0};
  std::size_t at = 0;
  for (int& number : numbers) {
    while (at < value.size() && is_date_separator(value[at])) ++at;
    if (at == value.size()) break;
    std::size_t start = at;
    while (at < value.size() && !is_date_separator(value[at])) ++at;
    number = tabsnap::read_int16(value.substr(start, at - start));
  }
  int month = numbers[0], day = numbers[1], year = numbers[2];
  if (order == tabsnap::DateOrder::YearMonthDay) year = numbers[0], month = numbers[1], day = numbers[2];
  if (order == tabsnap::DateOrder::DayMonthYear) day = numbers[0], month = numbers[1], year = numbers[2];
  if (year < 100) year += 1900;
  const int month_length[] = {31, (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28, 31, 30, 31, 30,
                              31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > month_length[month - 1])
    return std::string(8, ' ');
  char text[9];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

std::string padded(std::string_view value, int width) {
  std::string text(value.substr(0, static_cast<std::size_t>(width)));
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

bool blank(std::string_view value) {
  for (char c : value)
    if (static_cast<unsigned char>(c) == 0 || static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::set_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  fuzz::clear_work();
  testing_support::TestRun test;
  tabsnap::Run& run = test.run;
  run.settings.table_name = "t";
  run.settings.safe_mode = provider.ConsumeBool();
  run.settings.empty_numeric_not_zero = provider.ConsumeBool();
  const auto order = static_cast<tabsnap::DateOrder>(provider.ConsumeIntegralInRange(0, 2));
  run.settings.date_order = order;
  if (provider.ConsumeBool())
    tabsnap::execute_command(run, tabsnap::ScriptCommand::Delim, provider.ConsumeRandomLengthString(64));
  tabsnap::open_table(run);
  int count = provider.ConsumeIntegralInRange(0, 130);
  for (int i = 0; i < count; ++i) {
    tabsnap::PendingField field;
    field.name = "F" + std::to_string(i + 1);
    field.type = provider.PickValueInArray({'C', 'C', 'N', 'N', 'D', 'L', 'M', 'X'});
    field.width = provider.ConsumeIntegral<std::int16_t>();
    field.decimals = provider.ConsumeIntegral<std::int16_t>();
    if (provider.ConsumeBool()) field.width = static_cast<std::int16_t>(field.width & 0xFF);
    if (provider.ConsumeBool()) field.decimals = static_cast<std::int16_t>(field.decimals & 0x1F);
    tabsnap::add_field(run, field);
  }
  tabsnap::finish_header(run);
  std::string text = provider.ConsumeRemainingBytesAsString();
  std::vector<std::string> lines = fuzz::split(text, '\n');
  for (const std::string& line : lines) test.add_record(line);
  tabsnap::close_table(run);

  std::string bytes = testing_support::read_bytes("t.DBF");
  std::string problem = table_check::closed_table_problem(bytes);
  check(problem.empty(), problem);
  table_check::Table table;
  table_check::read_header(bytes, table);
  check(table.count == lines.size(), "a record for every line");

  const std::vector<tabsnap::FieldDef>& fields = run.fields.entries;
  const tabsnap::Separators& separators = run.settings.delimiters.separators();
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string_view record = table_check::record(bytes, table, n);
    std::string_view line = lines[n];
    if (fields.size() == 1 && fields[0].type == 'C') {
      check(record.substr(1) == padded(line, fields[0].width), "a one-field record holds the whole line");
      continue;
    }
    // The line's parts by the tokenizer's rules: runs of delimiters separate, none is empty.
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    for (;;) {
      while (at < line.size() && separators.contains(line[at])) ++at;
      if (at >= line.size()) break;
      std::size_t start = at;
      while (at < line.size() && !separators.contains(line[at])) ++at;
      parts.push_back(line.substr(start, at - start));
    }
    std::size_t offset = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const tabsnap::FieldDef& f = fields[i];
      std::string_view value = i < parts.size() ? parts[i] : std::string_view();
      std::string_view got = record.substr(offset, static_cast<std::size_t>(f.width));
      std::string where = "record " + std::to_string(n + 1) + " field " + f.name;
      switch (f.type) {
        case 'C': check(got == padded(value, f.width), where + ": the value cut or filled to the width"); break;
        case 'D': check(got == expected_date(value, order), where + ": the date"); break;
        case 'L': {
          std::string_view v = !value.empty() && value[0] == '.' ? value.substr(1) : value;
          bool yes = !v.empty() && (v[0] == 't' || v[0] == 'T' || v[0] == 'y' || v[0] == 'Y' || v[0] == '1');
          check(got == (yes ? "T" : "F"), where + ": the logical letter");
          break;
        }
        case 'N': {
          std::string reference(static_cast<std::size_t>(f.width), '?');
          if (run.settings.empty_numeric_not_zero && blank(value))
            reference.assign(static_cast<std::size_t>(f.width), '*');
          else  // the integer fast path must agree with the conversion of the number read
            tabsnap::format_number(tabsnap::read_number(value), f.width, f.decimals, reference.data());
          check(got == reference, where + ": [" + std::string(got) + "] where the number read gives [" + reference + "]");
          break;
        }
        case 'M': check(got == std::string(10, ' '), where + ": a memo field stays blank"); break;
      }
      offset += static_cast<std::size_t>(f.width);
    }
  }

  // As given; the last field taking the rest; as delimited data reads them (empty values null,
  // two-digit years as POSIX reads them); the lines recoded from UTF-8 to cp1252, and kept UTF-8
  // and cut between characters.
  for (int variant : {0, 1, 2, 3, 4}) {
    tabsnap::RecordRules rules{run.fields, run.settings.delimiters, order, run.settings.empty_numeric_not_zero,
                               variant == 1, variant == 2};
    if (variant == 2) rules.years = tabsnap::TwoDigitYears::Posix;
    platform::TextConverter converter;
    platform::LineRecoder recoder(converter);
    if (variant >= 3) {
      platform::TextEncodings encodings;
      platform::choose_encoding(encodings, platform::EncodingUse::Table, variant == 3 ? "cp1252" : "utf-8");
      check(converter.open(encodings).empty(), "the converter opens");
      rules.recoder = &recoder;
      rules.whole_utf8_characters = encodings.keeps_utf8();
    }
    tabsnap::RecordPlan plan = tabsnap::plan_record(rules);
    if (fields.empty() || plan.line_by_line) return 0;
    std::string by_line, record(plan.record_length, '?');
    tabsnap::LossCounts line_losses, plan_losses;
    bool in_piece = false;
    for (std::size_t at = 0; at < text.size();) {
      platform::LineExtent line =
          platform::line_extent(text.data() + at, text.size() - at, tabsnap::kMaxLine, platform::BytesEnd::InputEnds);
      // A piece of a recoded line ends before a character that the cut would split.
      if (rules.recoder && !line.whole) line.chars = line.taken = platform::utf8_piece(text.data() + at, line.chars);
      tabsnap::build_record(rules, std::string_view(text.data() + at, line.chars), record.data(), line_losses);
      if (!line.whole && !in_piece) ++line_losses.lines_split;
      in_piece = !line.whole;
      by_line += record;
      at += line.taken;
    }
    std::string input = text + std::string(platform::TextInput::kReadSpare, '\n');
    platform::LineBytes buffered{input.data(), text.size(), platform::BytesEnd::InputEnds};
    std::string by_plan;
    std::vector<char> out(7 * plan.record_length + dbf::TableWriter::kRecordSpare);
    while (buffered.size > 0) {
      std::size_t made = tabsnap::convert_lines(plan, buffered, tabsnap::kMaxLine, out.data(), 7, plan_losses);
      check(made > 0, "every call converts a line");
      by_plan.append(out.data(), made * plan.record_length);
    }
    check(by_plan == by_line, "the plan's records are those of build_record line by line");
    check(plan_losses.values_cut == line_losses.values_cut &&
              plan_losses.numbers_not_read == line_losses.numbers_not_read &&
              plan_losses.numbers_too_wide == line_losses.numbers_too_wide &&
              plan_losses.dates_empty == line_losses.dates_empty &&
              plan_losses.lines_split == line_losses.lines_split &&
              plan_losses.values_ignored == line_losses.values_ignored &&
              plan_losses.numbers_zeroed == line_losses.numbers_zeroed &&
              plan_losses.characters_replaced == recoder.replaced(),
          "the plan counts the losses that build_record counts");
  }
  return 0;
}
