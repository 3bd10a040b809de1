// Reads a table file's bytes back and says what, if anything, breaks the layout that both programs
// promise. The reliability tests and the fuzz harnesses share it; it needs nothing but the
// standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace table_check {

// tabsnap writes any of the five field types by the validation rules; tabsnap-classic writes one
// character field of width 3 to 254 whose name may be a single letter.
enum class Writer { tabsnap, classic };

// One descriptor as read_header decodes it. Width and decimals are single unsigned bytes in the
// file, so they arrive as 0 to 255 and mean nothing until field_problem has judged them.
struct Field {
  std::string name;
  char type = 0;
  int width = 0;
  int decimals = 0;
};

// Header values as the file states them. read_header clears the table first and fills it as it
// goes, so after a reported problem it holds only what was read up to that point.
struct Table {
  unsigned version = 0;
  std::uint32_t count = 0;
  std::size_t header_length = 0;
  std::size_t record_length = 0;
  std::vector<Field> fields;
};

// The cast keeps a byte such as 0x83 at 131 where plain char is signed. The index is not checked:
// callers test the size first.
inline unsigned byte_at(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

// Low byte first: 0x4F 0x00 gives 79. The result is 32 bits wide so that u32_at can shift it by 16
// without losing the upper half.
inline std::uint32_t u16_at(std::string_view bytes, std::size_t at) {
  return byte_at(bytes, at) | byte_at(bytes, at + 1) << 8;
}

// Two 16-bit halves, low half first: E8 03 00 00 gives 1000.
inline std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  return u16_at(bytes, at) | u16_at(bytes, at + 2) << 16;
}

namespace detail {

inline bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first problem found, or an empty string. Ten characters are the limit because a name shares
// its 11-byte slot with a closing zero.
inline std::string name_problem(const std::string& name, Writer writer) {
  if (name.empty() || name.size() > 10) return "a field name of " + std::to_string(name.size()) + " characters";
  if (!is_upper_letter(name[0])) return "field name " + name + " does not begin with a letter";
  for (char c : name)
    if (!is_upper_letter(c) && !is_digit(c) && c != '_') return "field name " + name + " holds a bad character";
  // A single letter from A to J is refused for tabsnap, while K to Z pass. The first character is
  // already known to be an upper-case letter here.
  if (writer == Writer::tabsnap && name.size() == 1 && name[0] <= 'J') return "field name " + name + " is a work area";
  return {};
}

// The name is judged first, so the later messages, which quote it, quote a well-formed one.
inline std::string field_problem(const Field& field, Writer writer) {
  std::string problem = name_problem(field.name, writer);
  if (!problem.empty()) return problem;
  auto bad = [&field](const char* what) { return std::string(what) + " in field " + field.name; };
  // The classic rules are complete in this branch, which returns before the per-type switch: C
  // only, width 3 to 254, no decimals.
  if (writer == Writer::classic) {
    if (field.type != 'C') return bad("a type other than C");
    if (field.width < 3 || field.width > 254) return bad("a width outside 3 to 254");
    if (field.decimals != 0) return bad("decimals");
    return {};
  }
  switch (field.type) {
    case 'C': if (field.width < 1 || field.width > 253 || field.decimals != 0) return bad("a bad C width or decimals"); break;
    case 'N':
      if (field.width < 1 || field.width > 19) return bad("a bad N width");
      if (field.decimals < 0 || field.decimals > 15 || field.decimals > field.width) return bad("bad N decimals");
      break;
    case 'D': if (field.width != 8 || field.decimals != 0) return bad("a bad D width"); break;
    case 'L': if (field.width != 1 || field.decimals != 0) return bad("a bad L width"); break;
    case 'M': if (field.width != 10 || field.decimals != 0) return bad("a bad M width"); break;
    default: return bad("an unknown type");
  }
  return {};
}

}  // namespace detail

// What a field's bytes in a record may hold, by its type.
inline std::string value_problem(const Field& field, std::string_view value) {
  auto bad = [&](const char* what) { return std::string(what) + " in field " + field.name + ": [" + std::string(value) + "]"; };
  switch (field.type) {
    case 'N': {
      if (value.find_first_not_of('*') == std::string_view::npos) return {};
      std::size_t at = value.find_first_not_of(' ');
      if (at == std::string_view::npos) return {};  // null: an empty value of delimited data or JSON
      if (value[at] == '-') ++at;
      std::size_t digits = 0;
      while (at < value.size() && detail::is_digit(value[at])) ++at, ++digits;
      if (digits == 0) return bad("a number without digits");
      if (field.decimals > 0) {
        if (at >= value.size() || value[at] != '.') return bad("a number without its point");
        ++at;
        std::size_t fraction = 0;
        while (at < value.size() && detail::is_digit(value[at])) ++at, ++fraction;
        if (fraction != static_cast<std::size_t>(field.decimals)) return bad("a number with other decimals");
      }
      if (at != value.size()) return bad("a number followed by other characters");
      return {};
    }
    case 'D': {
      bool digits = true, blanks = true;
      for (char c : value) digits = digits && detail::is_digit(c), blanks = blanks && c == ' ';
      if (blanks) return {};
      if (!digits || value.size() != 8) return bad("a date that is neither digits nor blank");
      auto number = [&](std::size_t at, std::size_t size) { return std::stoi(std::string(value.substr(at, size))); };
      int year = number(0, 4), month = number(4, 2), day = number(6, 2);
      static constexpr int kMonthLength[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
      if (year < 1 || month < 1 || month > 12 || day < 1 || day > kMonthLength[month - 1] ||
          (month == 2 && day == 29 && !leap))
        return bad("a date that no calendar has");
      return {};
    }
    case 'L':  // '?': not set, an empty value of delimited data or JSON
      return value == "T" || value == "F" || value == "?" ? std::string() : bad("a logical that is neither T, F nor ?");
    case 'M': return value.find_first_not_of(' ') == std::string_view::npos ? std::string() : bad("memo text");
    default: return {};
  }
}

// Reads the header and the descriptors. Empty when they are well-formed; the record count is not
// compared with the file's size here.
inline std::string read_header(std::string_view bytes, Table& table, Writer writer = Writer::tabsnap) {
  if (bytes.size() < 33) return "a file of " + std::to_string(bytes.size()) + " bytes holds no header";
  table = Table{};
  table.version = byte_at(bytes, 0);
  table.count = u32_at(bytes, 4);
  table.header_length = u16_at(bytes, 8);
  table.record_length = u16_at(bytes, 10);
  if (table.version != 0x03 && table.version != 0x83) return "version byte " + std::to_string(table.version);
  for (std::size_t at = 12; at < 32; ++at)
    if (bytes[at] != 0 && at != 29) return "a nonzero byte in the header's reserved part";  // 29: the code page mark
  std::size_t at = 32;
  std::size_t widths = 0;
  bool memo = false;
  while (at < bytes.size() && bytes[at] != '\x0d') {
    if (at + 32 > bytes.size()) return "a descriptor cut short";
    std::string_view d = bytes.substr(at, 32);
    Field field;
    std::size_t length = 0;
    while (length < 11 && d[length] != 0) ++length;
    if (length == 11) return "a field name without its zero byte";
    field.name = std::string(d.substr(0, length));
    for (std::size_t i = length; i < 11; ++i)
      if (d[i] != 0) return "bytes after the zero that ends field name " + field.name;
    field.type = d[11];
    field.width = static_cast<int>(byte_at(d, 16));
    field.decimals = static_cast<int>(byte_at(d, 17));
    for (std::size_t i : {12, 13, 14, 15})
      if (d[i] != 0) return "a nonzero reserved byte in descriptor " + field.name;
    for (std::size_t i = 18; i < 32; ++i)
      if (d[i] != 0) return "a nonzero reserved byte in descriptor " + field.name;
    std::string problem = detail::field_problem(field, writer);
    if (!problem.empty()) return problem;
    for (const Field& other : table.fields)
      if (other.name == field.name) return "field name " + field.name + " twice";
    memo = memo || field.type == 'M';
    widths += static_cast<std::size_t>(field.width);
    table.fields.push_back(field);
    at += 32;
  }
  if (at >= bytes.size()) return "no header terminator";
  if (table.fields.size() > 128) return std::to_string(table.fields.size()) + " fields";
  if (writer == Writer::classic && table.fields.size() != 1) return "a classic table without exactly one field";
  std::size_t terminator_end = at + 1;
  if (table.header_length == at + 2 && at + 1 < bytes.size() && bytes[at + 1] == 0) terminator_end = at + 2;
  if (table.header_length != terminator_end)
    return "header length " + std::to_string(table.header_length) + " where the terminator ends at " +
           std::to_string(terminator_end);
  if (table.record_length != widths + 1)
    return "record length " + std::to_string(table.record_length) + " for fields of " + std::to_string(widths) +
           " bytes";
  // The mark without a memo field is what a failed memo file leaves: the table was marked first.
  if (memo && table.version != 0x83) return "a memo field in a table not marked as having memos";
  return {};
}

// Record n (from 0) of a table whose header has been read.
inline std::string_view record(std::string_view bytes, const Table& table, std::size_t n) {
  // The caller must know that the record lies in the file: substr throws when the start is past
  // the end and returns a shorter view when the record is cut. With a header of 65 and records of
  // 79, record 2 starts at 223.
  return bytes.substr(table.header_length + n * table.record_length, table.record_length);
}

// Every record's deletion flag and field values; records 0 to count - 1 must lie in the file.
inline std::string records_problem(std::string_view bytes, const Table& table, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) {
    std::string_view r = record(bytes, table, n);
    if (r[0] != ' ') return "record " + std::to_string(n + 1) + " is not marked as not deleted";
    // Values begin after the deletion flag. read_header has matched the widths with the record
    // length, so these slices cover the record exactly.
    std::size_t at = 1;
    for (const Field& field : table.fields) {
      std::string problem = value_problem(field, r.substr(at, static_cast<std::size_t>(field.width)));
      if (!problem.empty()) return "record " + std::to_string(n + 1) + ": " + problem;
      at += static_cast<std::size_t>(field.width);
    }
  }
  return {};
}

// A table as a finished run leaves it: a well-formed header, exactly `count` records of the
// declared length, and the end marker as the last byte.
inline std::string closed_table_problem(std::string_view bytes, Writer writer = Writer::tabsnap) {
  Table table;
  std::string problem = read_header(bytes, table, writer);
  if (!problem.empty()) return problem;
  std::size_t expected = table.header_length + std::size_t{table.count} * table.record_length + 1;
  // The exact size is settled before any record is read, because records_problem relies on all of
  // them being there. Three records of 79 after a header of 65 need 303 bytes.
  if (bytes.size() != expected)
    return "a file of " + std::to_string(bytes.size()) + " bytes where header, " + std::to_string(table.count) +
           " records of " + std::to_string(table.record_length) + " bytes and the end marker make " +
           std::to_string(expected);
  if (bytes.back() != '\x1a') return "no end marker";
  return records_problem(bytes, table, table.count);
}

}  // namespace table_check
