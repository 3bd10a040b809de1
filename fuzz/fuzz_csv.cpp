// The delimited-record reader and the structure inference on random input. The first byte picks
// the separator, the second the piece size in which lines reach the reader; the rest is the
// input. The reader's records must equal those of a plain character-by-character reading of the
// whole input, and the inferred fields must store every value of every record: no asterisks
// in a numeric field, no blanks for a filled date, no value wider than a character field unless
// it is counted as cut. Every line that the quick split takes must give the reader's record, and
// the records guessed in two parts and merged must give the structure of all of them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "test_support.h"
#include "tabsnap/csv/csv_reader.h"
#include "tabsnap/csv/type_inference.h"
#include "tabsnap/record/record.h"
#include "tabsnap/text/characters.h"

namespace {

using fuzz::check;
using Records = std::vector<std::vector<std::string>>;

// The whole input read one character at a time: a quote opens a value only where it starts and
// is doubled inside it; a line feed outside quotes ends the record.
Records model_records(const std::string& input, char separator, bool& unclosed) {
  Records records;
  if (input.empty()) return records;
  std::vector<std::string> record(1);
  enum { Start, Plain, Quoted, QuoteSeen } state = Start;
  for (char c : input) {
    if (state == Quoted) {
      if (c == '"') state = QuoteSeen; else record.back().push_back(c);
      continue;
    }
    if (state == QuoteSeen && c == '"') {
      record.back().push_back(c);
      state = Quoted;
    } else if (c == '\n') {
      records.push_back(record);
      record.assign(1, std::string());
      state = Start;
    } else if (c == separator) {
      record.emplace_back();
      state = Start;
    } else if (state == Start && c == '"') {
      state = Quoted;
    } else {
      record.back().push_back(c);
      state = Plain;
    }
  }
  unclosed = state == Quoted;
  if (input.back() != '\n' || unclosed) records.push_back(record);
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const char separator = ",;:\t|x"[provider.ConsumeIntegralInRange<int>(0, 5)];
  const std::size_t piece = provider.ConsumeIntegralInRange<std::size_t>(1, 600);
  const std::string input = provider.ConsumeRemainingBytesAsString();

  bool unclosed = false;
  Records expected = model_records(input, separator, unclosed);

  tabsnap::CsvReader reader(separator);
  tabsnap::CsvLineSplitter splitter(separator);
  // The input with the bytes beyond it that the quick split may read.
  const std::string padded = input + std::string(tabsnap::CsvLineSplitter::kWindow, '"');
  std::string_view quick_values[tabsnap::CsvLineSplitter::kMaxValues];
  char scratch[tabsnap::CsvLineSplitter::kScratch];
  tabsnap::StructureGuess guess;
  Records records;
  std::size_t lines = 0, lines_in_records = 0;
  auto take = [&] {
    records.emplace_back(reader.values().begin(), reader.values().end());
    lines_in_records += reader.lines();
    check(!reader.cut(), "a small record was cut");
    guess.add_record(reader.values());
  };
  // The input's lines, in pieces of at most `piece` characters, as the capture loop reads them.
  for (std::size_t at = 0; at < input.size();) {
    std::size_t newline = input.find('\n', at);
    std::size_t end = newline == std::string::npos ? input.size() : newline;
    std::size_t length = std::min(end - at, piece);
    bool line_ends = at + length == end && newline != std::string::npos;
    ++lines;
    std::size_t quick_count = 0, quick_taken = 0;
    // (Text input drops a carriage return before a line feed, as the quick split does; lines
    // reach the reader here as they stand.)
    bool carriage_return = length > 0 && input[at + length - 1] == '\r';
    if (!reader.in_record() && piece >= tabsnap::CsvLineSplitter::kWindow && !carriage_return)
      quick_taken = splitter.split(padded.data() + at, input.size() - at, quick_values, quick_count, scratch);
    if (reader.feed(std::string_view(input).substr(at, length), line_ends)) {
      if (quick_taken > 0) {
        check(quick_taken == length + 1 && line_ends, "the quick split took another line");
        std::vector<std::string_view> values(reader.values().begin(), reader.values().end());
        check(values == std::vector<std::string_view>(quick_values, quick_values + quick_count),
              "the quick split's values differ from the reader's");
      }
      take();
    } else {
      check(quick_taken == 0, "the quick split took a line that ends no record");
    }
    at += length + (line_ends ? 1 : 0);
  }
  if (reader.finish()) {
    check(reader.unclosed_quote() == unclosed, "an unclosed quote was not told, or told wrongly");
    take();
  } else {
    check(!unclosed, "an unclosed quote ended no record");
  }
  check(records == expected, "the records differ from a plain reading of the input");
  check(lines_in_records == lines, "the records' lines do not add up to the input's");

  tabsnap::InferredStructure structure = tabsnap::infer_structure(guess, {}, std::nullopt);
  {
    tabsnap::StructureGuess first, second;
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::vector<std::string_view> values(records[i].begin(), records[i].end());
      (i < records.size() / 2 ? first : second).add_record(values);
    }
    second.merge(first);
    tabsnap::InferredStructure merged = tabsnap::infer_structure(second, {}, std::nullopt);
    bool same = merged.fields.size() == structure.fields.size() && merged.date_order == structure.date_order &&
                merged.cut_values == structure.cut_values;
    for (std::size_t i = 0; same && i < merged.fields.size(); ++i)
      same = merged.fields[i].type == structure.fields[i].type && merged.fields[i].width == structure.fields[i].width &&
             merged.fields[i].decimals == structure.fields[i].decimals;
    check(same, "the merged guesses of two parts differ from the guess of all the records");
  }
  std::size_t cut = 0;
  for (const std::vector<std::string>& record : records) {
    for (std::size_t i = 0; i < structure.fields.size(); ++i) {
      const tabsnap::FieldDef& field = structure.fields[i];
      std::string value = i < record.size() ? record[i] : std::string();
      std::string stored(static_cast<std::size_t>(field.width), '?');
      switch (field.type) {
        case 'N':
          tabsnap::format_numeric(value, field.width, field.decimals, stored.data());
          check(stored.find('*') == std::string::npos, "a number did not fit its inferred field: " + value);
          break;
        case 'D':
          tabsnap::format_date(value, structure.date_order, tabsnap::TwoDigitYears::Posix, stored.data());
          check(tabsnap::skip_blanks(value).empty() || stored.find(' ') == std::string::npos,
                "a date did not fit its inferred field: " + value);
          break;
        case 'C':
          if (value.size() > static_cast<std::size_t>(field.width)) {
            check(field.width == 253, "a character field narrower than a value it holds");
            ++cut;
          }
          break;
      }
    }
  }
  check(cut == structure.cut_values, "the values cut are not counted");
  return 0;
}
