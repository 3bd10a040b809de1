// Delimited records with quotes: takes the input one line at a time, as the capture loop reads
// it, and gives back each complete record as its values. A quoted value may hold separators and
// line ends, so one record can take several input lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabsnap {

class CsvReader {
 public:
  // The text one record keeps. A record is a table row of at most 128 fields of at most 253
  // characters, so this is generous; it bounds memory when a quote is never closed. Text beyond
  // it is dropped (values that begin later are empty) and the record is marked cut, but the
  // reading goes on, so that the records after it are still found where they are.
  static constexpr std::size_t kMaxRecordText = 1 << 20;
  // The values one record keeps; later ones are dropped and the record is marked cut.
  static constexpr std::size_t kMaxValues = 4096;

  // The separator may be any character but the quote.
  explicit CsvReader(char separator = ',') : separator_(separator) {}

  // Takes the next input line, without its line end. `line_ends` is false for a piece of a line
  // that was too long to read at once and for a last line with no line end: the next piece (or
  // finish) continues it, with nothing put between. True when the line completes a record,
  // which values() then holds until the next call.
  bool feed(std::string_view line, bool line_ends = true);
  // At the end of the input: true when a record was still open, which values() then holds.
  bool finish();

  // The last record's values, quotes removed; valid until the next feed or finish.
  std::span<const std::string_view> values() const { return values_; }
  // A record has begun and not yet ended: the next line continues it (a quoted value goes on, or
  // the last piece had no line end).
  bool in_record() const { return open_; }
  // The input lines (calls of feed) that the last record took.
  std::size_t lines() const { return lines_; }
  // The last record ended at the end of the input inside a quoted value.
  bool unclosed_quote() const { return unclosed_quote_; }
  // The last record lost text or values to the bounds above.
  bool cut() const { return cut_; }

 private:
  enum class State : std::uint8_t { ValueStart, Unquoted, Quoted, QuoteInQuoted };

  bool split_line(std::string_view line);
  void scan(std::string_view line);
  void append(const char* data, std::size_t size);
  void end_value();
  void start_record();
  void complete_record();

  char separator_;
  State state_ = State::ValueStart;
  bool open_ = false;  // a record has begun and not yet ended
  std::size_t lines_ = 0;
  bool unclosed_quote_ = false;
  bool cut_ = false;
  std::string text_;               // the open record's unquoted text
  std::vector<std::size_t> ends_;  // where each of its values ends in text_
  std::vector<std::string_view> values_;
};

}  // namespace tabsnap
