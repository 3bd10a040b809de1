#include "tabsnap/csv/csv_reader.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tabsnap {

CsvLineSplitter::CsvLineSplitter(char separator) : separator_(separator) {}

// The masks of the window's blocks of 16 bytes from `first` to before `last` added to `masks`.
[[gnu::always_inline]] inline void CsvLineSplitter::scan_blocks(const char* at, unsigned first, unsigned last,
                                                                Masks& masks) const {
#if defined(__SSE2__)
  const __m128i separator = _mm_set1_epi8(separator_), quote = _mm_set1_epi8('"'), line_feed = _mm_set1_epi8('\n'),
                carriage_return = _mm_set1_epi8('\r');
  for (unsigned block = first; block < last; ++block) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * block));
    auto bits = [&](__m128i c) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, c)))} << (16 * block);
    };
    masks.separators |= bits(separator);
    masks.quotes |= bits(quote);
    masks.line_feeds |= bits(line_feed);
    masks.carriage_returns |= bits(carriage_return);
  }
#else
  for (unsigned i = 16 * first; i < 16 * last; ++i) {
    masks.separators |= std::uint64_t{at[i] == separator_} << i;
    masks.quotes |= std::uint64_t{at[i] == '"'} << i;
    masks.line_feeds |= std::uint64_t{at[i] == '\n'} << i;
    masks.carriage_returns |= std::uint64_t{at[i] == '\r'} << i;
  }
#endif
}

CsvLineSplitter::Masks CsvLineSplitter::scan(const char* at) const {
  Masks masks;
  scan_blocks(at, 0, kPiece / 16, masks);
  return masks;
}

CsvLineSplitter::Masks CsvLineSplitter::scan_bytewise(const char* at) const {
  Masks masks;
  for (unsigned i = 0; i < kPiece; ++i) {
    masks.separators |= std::uint64_t{at[i] == separator_} << i;
    masks.quotes |= std::uint64_t{at[i] == '"'} << i;
    masks.line_feeds |= std::uint64_t{at[i] == '\n'} << i;
    masks.carriage_returns |= std::uint64_t{at[i] == '\r'} << i;
  }
  return masks;
}

namespace {

// Where a line's separators and quotes are, as take_values asks: a line within its first piece,
// one word of each mask (bits from `size` on cleared).
struct LineInOneWord {
  std::uint64_t separators, quotes;
  unsigned size;  // < 64

  unsigned next(std::uint64_t mask, unsigned from) const {  // from <= size
    std::uint64_t bits = mask >> from;
    return bits ? from + static_cast<unsigned>(std::countr_zero(bits)) : size;
  }
  unsigned next_separator(unsigned from) const { return next(separators, from); }
  unsigned next_quote(unsigned from) const { return next(quotes, from); }
  bool separator_at(unsigned i) const { return (separators >> i) & 1; }
  bool quote_at(unsigned i) const { return (quotes >> i) & 1; }
};

// A longer line: the masks of its pieces, 64 bytes each.
struct LineInPieces {
  const CsvLineSplitter::Masks* pieces;
  const char* at;
  unsigned size;
  char separator;

  unsigned next(std::uint64_t CsvLineSplitter::Masks::*field, unsigned from) const {
    for (unsigned piece = from / 64; 64 * piece < size; ++piece) {
      std::uint64_t bits = pieces[piece].*field;
      if (piece == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
      if (bits) {
        unsigned found = 64 * piece + static_cast<unsigned>(std::countr_zero(bits));
        return found < size ? found : size;
      }
    }
    return size;
  }
  unsigned next_separator(unsigned from) const { return next(&CsvLineSplitter::Masks::separators, from); }
  unsigned next_quote(unsigned from) const { return next(&CsvLineSplitter::Masks::quotes, from); }
  bool separator_at(unsigned i) const { return i < size && at[i] == separator; }
  bool quote_at(unsigned i) const { return i < size && at[i] == '"'; }
};

// The values of a line at `at` (`line` tells where its separators and quotes are), as CsvReader
// reads a line that is a record of its own: an unquoted value runs to the next separator, a
// quoted one to the next quote that is not doubled, which must end the line or stand before a
// separator. The count of values, or 0 for a line left to CsvReader.
template <class Line>
[[gnu::always_inline]] inline std::size_t take_values(const char* at, const Line& line, std::string_view* values,
                                                      char* scratch) {
  const unsigned size = line.size;
  std::size_t n = 0;
  unsigned start = 0;
  char* unquoted = scratch;
  for (;;) {
    if (line.quote_at(start)) {
      unsigned quote = line.next_quote(start + 1);
      if (quote == size) return 0;
      std::string_view value(at + start + 1, quote - start - 1);
      if (quote + 1 < size && !line.separator_at(quote + 1)) {  // not the end of most quoted values
        if (!line.quote_at(quote + 1)) return 0;                // text after the closing quote
        // Doubled quotes: the value without them, in the scratch room.
        char* copy = unquoted;
        unsigned from = start + 1;
        for (;;) {
          std::memcpy(unquoted, at + from, quote - from);
          unquoted += quote - from;
          if (!line.quote_at(quote + 1)) break;
          *unquoted++ = '"';
          from = quote + 2;
          quote = line.next_quote(from);
          if (quote == size) return 0;
        }
        if (quote + 1 < size && !line.separator_at(quote + 1)) return 0;  // text after the closing quote
        value = std::string_view(copy, static_cast<std::size_t>(unquoted - copy));
      }
      values[n++] = value;
      if (quote + 1 == size) return n;
      start = quote + 2;
      continue;
    }
    unsigned next_separator = line.next_separator(start);
    values[n++] = std::string_view(at + start, next_separator - start);
    if (next_separator == size) return n;
    start = next_separator + 1;
  }
}

}  // namespace

std::size_t CsvLineSplitter::split(const char* at, std::size_t available, std::string_view* values,
                                   std::size_t& count, char* scratch) const {
  // The first half of the first piece at once (most lines end there), then the rest.
  Masks first;
  scan_blocks(at, 0, 2, first);
  if (first.line_feeds == 0) scan_blocks(at, 2, 4, first);
  std::size_t n = 0;
  unsigned line_end = 0;
  if (first.line_feeds != 0) {  // most lines: one word of each mask
    line_end = static_cast<unsigned>(std::countr_zero(first.line_feeds));
    if (line_end >= available) return 0;
    unsigned size = line_end;
    if (size > 0 && at[size - 1] == '\r') --size;           // dropped, as text input drops it
    std::uint64_t inside = (std::uint64_t{1} << size) - 1;  // size < 64
    if (first.carriage_returns & inside) return 0;          // it ends a line before the line feed
    n = take_values(at, LineInOneWord{first.separators & inside, first.quotes & inside, size}, values, scratch);
  } else {
    constexpr unsigned kPieces = kWindow / kPiece;
    Masks pieces[kPieces];
    pieces[0] = first;
    unsigned scanned = 1;
    while (pieces[scanned - 1].line_feeds == 0) {
      if (scanned == kPieces || 64 * scanned >= available) return 0;  // longer, or beyond the bytes given
      // A carriage return before the piece's last byte ends a line before any line feed.
      if (pieces[scanned - 1].carriage_returns & (~std::uint64_t{0} >> 1)) return 0;
      scan_blocks(at + 64 * scanned, 0, 4, pieces[scanned]);
      ++scanned;
    }
    line_end = 64 * (scanned - 1) + static_cast<unsigned>(std::countr_zero(pieces[scanned - 1].line_feeds));
    if (line_end >= available) return 0;
    unsigned size = line_end;
    if (at[size - 1] == '\r') --size;  // dropped, as text input drops it (size is 64 or more)
    LineInPieces line{pieces, at, size, separator_};
    if (line.next(&Masks::carriage_returns, 0) != size) return 0;  // it ends a line before the line feed
    n = take_values(at, line, values, scratch);
  }
  if (n == 0) return 0;
  count = n;
  return line_end + 1;
}

namespace {

const char* find(const char* at, const char* end, char c) {
  if (at == end) return nullptr;  // an empty line may have no storage at all
  return static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(end - at)));
}

}  // namespace

bool CsvReader::feed(std::string_view line, bool line_ends) {
  if (!open_) {
    if (line_ends && split_line(line)) {
      lines_ = 1;
      unclosed_quote_ = false;
      cut_ = false;
      return true;
    }
    start_record();
  }
  ++lines_;
  scan(line);
  if (!line_ends) return false;
  if (state_ == State::Quoted) {
    append("\n", 1);  // a line end inside quotes is data, whatever the input's line ends were
    return false;
  }
  end_value();
  complete_record();
  return true;
}

bool CsvReader::finish() {
  if (!open_) return false;
  unclosed_quote_ = state_ == State::Quoted;
  end_value();
  complete_record();
  return true;
}

// Most lines are a record of their own whose quoted values, if any, hold no quote and end on the
// same line: their values are the text between separators or between quotes, taken where it
// lies. False for any other line, which scan then reads into the record's own text.
bool CsvReader::split_line(std::string_view line) {
  values_.clear();
  const char* at = line.data();
  const char* end = at + line.size();
  for (;;) {
    if (values_.size() == kMaxValues) return false;
    if (at < end && *at == '"') {
      const char* quote = find(at + 1, end, '"');
      if (quote == nullptr) return false;
      const char* after = quote + 1;
      if (after < end && *after != separator_) return false;  // a doubled quote, or text after it
      values_.emplace_back(at + 1, static_cast<std::size_t>(quote - at - 1));
      if (after == end) return true;
      at = after + 1;
      continue;
    }
    const char* separator = find(at, end, separator_);
    if (separator == nullptr) {
      values_.emplace_back(at, static_cast<std::size_t>(end - at));
      return true;
    }
    values_.emplace_back(at, static_cast<std::size_t>(separator - at));
    at = separator + 1;
  }
}

// Reads the line into the open record. A quote is special only where a value starts: then the
// value runs to the next lone quote, and "" inside it is one quote. Text after a closing quote
// belongs to the value as it stands, and a quote inside an unquoted value is an ordinary
// character, so no input is ever lost.
void CsvReader::scan(std::string_view line) {
  const char* at = line.data();
  const char* end = at + line.size();
  for (;;) {
    switch (state_) {
      case State::ValueStart:
        if (at == end) return;
        if (*at == '"') {
          state_ = State::Quoted;
          ++at;
          break;
        }
        state_ = State::Unquoted;
        [[fallthrough]];
      case State::Unquoted: {
        const char* separator = find(at, end, separator_);
        if (separator == nullptr) {
          append(at, static_cast<std::size_t>(end - at));
          return;
        }
        append(at, static_cast<std::size_t>(separator - at));
        end_value();
        at = separator + 1;
        state_ = State::ValueStart;
        break;
      }
      case State::Quoted: {
        const char* quote = find(at, end, '"');
        if (quote == nullptr) {
          append(at, static_cast<std::size_t>(end - at));
          return;
        }
        append(at, static_cast<std::size_t>(quote - at));
        at = quote + 1;
        state_ = State::QuoteInQuoted;
        break;
      }
      case State::QuoteInQuoted:
        if (at == end) return;
        if (*at == '"') {
          append(at, 1);
          ++at;
          state_ = State::Quoted;
        } else if (*at == separator_) {
          end_value();
          ++at;
          state_ = State::ValueStart;
        } else {
          state_ = State::Unquoted;
        }
        break;
    }
  }
}

void CsvReader::append(const char* data, std::size_t size) {
  std::size_t room = kMaxRecordText - text_.size();
  if (size > room || ends_.size() == kMaxValues) {
    cut_ = true;
    if (ends_.size() == kMaxValues) return;
    size = room;
  }
  text_.append(data, size);
}

void CsvReader::end_value() {
  if (ends_.size() == kMaxValues) {
    cut_ = true;
    return;
  }
  ends_.push_back(text_.size());
}

void CsvReader::start_record() {
  open_ = true;
  state_ = State::ValueStart;
  lines_ = 0;
  unclosed_quote_ = false;
  cut_ = false;
  text_.clear();
  ends_.clear();
}

void CsvReader::complete_record() {
  // The values may be read beyond their end, as values in an input buffer are.
  text_.append(kReadSpare, '\0');
  values_.clear();
  std::size_t start = 0;
  for (std::size_t end : ends_) {
    values_.emplace_back(text_.data() + start, end - start);
    start = end;
  }
  open_ = false;
  state_ = State::ValueStart;
}

}  // namespace tabsnap
