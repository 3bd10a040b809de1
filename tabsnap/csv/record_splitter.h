// The values of each record of a delimited capture: read with quotes by CsvReader, or split at
// the DelimiterSet as every line is split, one line a record. Either way the record says on
// which input line it began, for the warnings about it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tabsnap/csv/csv_reader.h"
#include "tabsnap/text/separators.h"
#include "tabsnap/text/tokenizer.h"

namespace tabsnap {

class RecordSplitter {
 public:
  // With a separator, records are read with quotes; without one, each line is split at the
  // delimiters (runs of them separate two values, and no value is empty).
  RecordSplitter(std::optional<char> separator, const Separators& delimiters)
      : csv_(separator.has_value()), reader_(separator.value_or(',')), delimiters_(&delimiters) {}

  // Split at the delimiters, the last column's value runs to the end of the line (--rest): the
  // first record with values (the header line, when there is one) tells how many columns there
  // are, and every later one is split into as many.
  void take_rest_of_line() { rest_of_line_ = true; }

  // As CsvReader::feed; `line_number` is the input line's number, kept for the record it begins.
  bool feed(std::string_view line, bool line_ends, std::size_t line_number) {
    if (!csv_) {
      first_line_ = line_number;
      split_values_.clear();
      Tokenizer tokens(line, *delimiters_);
      std::string_view value;
      while ((!rest_of_line_ || columns_ == 0 || split_values_.size() + 1 < columns_) && tokens.next_part(value))
        split_values_.push_back(value);
      if (rest_of_line_ && columns_ == 0) {
        columns_ = split_values_.size();
      } else if (rest_of_line_ && split_values_.size() + 1 == columns_) {
        value = tokens.rest();
        if (!value.empty()) split_values_.push_back(value);
      }
      return true;
    }
    if (!reader_.in_record()) first_line_ = line_number;
    return reader_.feed(line, line_ends);
  }
  bool finish() { return csv_ && reader_.finish(); }

  // Inside a quoted value, or after a piece of a line: the next line continues the record.
  bool in_record() const { return csv_ && reader_.in_record(); }

  std::span<const std::string_view> values() const {
    return csv_ ? reader_.values() : std::span<const std::string_view>(split_values_);
  }
  std::size_t first_line() const { return first_line_; }
  bool unclosed_quote() const { return csv_ && reader_.unclosed_quote(); }
  bool cut() const { return csv_ && reader_.cut(); }

 private:
  bool csv_;
  CsvReader reader_;
  const Separators* delimiters_;
  std::vector<std::string_view> split_values_;
  bool rest_of_line_ = false;
  std::size_t columns_ = 0;  // with rest_of_line_, once a record has told them
  std::size_t first_line_ = 0;
};

}  // namespace tabsnap
