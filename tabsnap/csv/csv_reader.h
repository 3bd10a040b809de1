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

// The quick split of the records that most lines are: a line of its own, of at most kWindow
// bytes with its line feed and no carriage return but the one before it (a carriage return
// alone ends a line too), whose values are unquoted or quoted, a quote inside a quoted value
// doubled. Its separators, quotes and line feed are found together, 16 bytes at a time (SSE2's
// compares where the processor has them, a byte at a time otherwise), 64 bytes of the line at a
// time, and its values are taken where they lie (those with a doubled quote copied without it).
// It gives what CsvReader gives for such a line; any other line it leaves to CsvReader.
class CsvLineSplitter {
 public:
  // The bytes of a line that the split looks at, its line feed included, in pieces of 64 bytes:
  // it reads each piece that begins among the bytes available whole.
  static constexpr std::size_t kWindow = 256;
  // A line within the window has at most this many values.
  static constexpr std::size_t kMaxValues = kWindow;
  // The room for the values with doubled quotes, and the bytes readable beyond them.
  static constexpr std::size_t kScratch = kWindow + 64;

  explicit CsvLineSplitter(char separator);

  // The values of the line at `at` (of which `available` bytes are the input's, and 64 bytes
  // beyond those readable) into `values`, their count into `count`: the bytes that the line
  // takes with its line end, or 0 for a line that the split leaves to CsvReader (longer, beyond
  // the bytes available, or quoted otherwise). A value with doubled quotes is written to
  // `scratch`, kScratch bytes, which must stay while the values are used. Every value is
  // readable 64 bytes beyond its end.
  std::size_t split(const char* at, std::size_t available, std::string_view* values, std::size_t& count,
                    char* scratch) const;

  struct Masks {
    std::uint64_t separators = 0;
    std::uint64_t quotes = 0;
    std::uint64_t line_feeds = 0;
    std::uint64_t carriage_returns = 0;
  };
  // The bytes of one piece of the window (the first kPiece bytes at `at`) that are separators,
  // quotes, line feeds and carriage returns, as bit masks (bit i for byte i); scan_bytewise is the
  // same a byte at a time. The split scans the window piece by piece.
  static constexpr unsigned kPiece = 64;
  Masks scan(const char* at) const;
  Masks scan_bytewise(const char* at) const;

 private:
  void scan_blocks(const char* at, unsigned first, unsigned last, Masks& masks) const;

  char separator_;
};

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

  // Bytes readable beyond the end of every value, as platform::TextInput::kReadSpare beyond a line.
  static constexpr std::size_t kReadSpare = 64;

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
