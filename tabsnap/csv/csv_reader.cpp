#include "tabsnap/csv/csv_reader.h"

#include <cstring>

namespace tabsnap {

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
