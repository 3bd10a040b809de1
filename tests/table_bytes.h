// Expected table bytes spelled out, and a comparison of two table files byte for byte that,
// where they differ, names the place as a reader of the format would: the header field, the
// field descriptor and its part, or the record and the field within it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// The empty memo file: one 512-byte block naming block 1 as the next free one.
inline const std::string kEmptyMemo = std::string("\x01\0\0\0", 4) + std::string(508, '\0');

// The records of a table file's bytes: what lies between the header and the end marker.
inline std::string records_of(const std::string& file) {
  if (file.size() < 12) return {};
  std::size_t header_length = static_cast<unsigned char>(file[8]) | static_cast<unsigned char>(file[9]) << 8;
  std::size_t end = file.size() - (file.back() == '\x1a' ? 1 : 0);
  return header_length <= end ? file.substr(header_length, end - header_length) : std::string();
}

// Expected table bytes, spelled out: the 32-byte header (dated 1987-12-25, the fake platform's
// date) and a 32-byte field descriptor, multi-byte numbers little-endian.
inline std::string dbf_header(unsigned version, unsigned record_count, unsigned header_length, unsigned record_length) {
  std::string h(32, '\0');
  h[0] = static_cast<char>(version);
  h[1] = 87, h[2] = 12, h[3] = 25;
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>((record_count >> (8 * i)) & 0xFF);
  h[8] = static_cast<char>(header_length & 0xFF), h[9] = static_cast<char>(header_length >> 8);
  h[10] = static_cast<char>(record_length & 0xFF), h[11] = static_cast<char>(record_length >> 8);
  return h;
}

inline std::string dbf_descriptor(const std::string& name, char type, int width, int decimals) {
  std::string d(32, '\0');
  d.replace(0, name.size(), name);
  d[11] = type;
  d[16] = static_cast<char>(width);
  d[17] = static_cast<char>(decimals);
  return d;
}

// Where in a table the byte at `offset` stands, read from the table's own header.
inline std::string table_place(const std::string& table, std::size_t offset) {
  auto byte = [&](std::size_t at) { return at < table.size() ? static_cast<unsigned char>(table[at]) : 0u; };
  auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(byte(at) | byte(at + 1) << 8); };
  if (offset < 32) {
    struct Part {
      std::size_t end;
      const char* name;
    } parts[] = {{1, "version"},      {2, "date: year"},     {3, "date: month"},    {4, "date: day"},
                 {8, "record count"}, {10, "header length"}, {12, "record length"}, {29, "reserved"},
                 {30, "code page mark"}, {32, "reserved"}};
    for (const Part& part : parts)
      if (offset < part.end) return std::string("header, ") + part.name;
  }
  std::size_t header_length = u16(8);
  std::size_t record_length = u16(10);
  std::size_t descriptors_end = 32;
  while (descriptors_end < table.size() && byte(descriptors_end) != 0x0D) descriptors_end += 32;
  if (offset < descriptors_end) {
    std::size_t number = (offset - 32) / 32 + 1;
    std::size_t at = (offset - 32) % 32;
    const char* part = at < 11 ? "name" : at == 11 ? "type" : at == 16 ? "width" : at == 17 ? "decimals" : "reserved";
    return "descriptor " + std::to_string(number) + ", " + part;
  }
  if (offset < header_length || record_length == 0) return "header terminator";
  std::size_t records = (offset - header_length) / record_length;
  std::size_t at = (offset - header_length) % record_length;
  if (offset + 1 == table.size() && byte(offset) == 0x1A && at == 0) return "end marker";
  std::string place = "record " + std::to_string(records + 1) + ", ";
  if (at == 0) return place + "deletion flag";
  std::size_t field_start = 1;
  for (std::size_t d = 32; d < descriptors_end; d += 32) {
    std::size_t width = byte(d + 16);
    if (at < field_start + width) {
      std::string name;
      for (std::size_t i = d; i < d + 11 && byte(i) != 0; ++i) name += static_cast<char>(byte(i));
      return place + "field " + std::to_string((d - 32) / 32 + 1) + " (" + name + ") byte " +
             std::to_string(at - field_start + 1);
    }
    field_start += width;
  }
  return place + "beyond its fields";
}

// A field of an expected table, as table_bytes spells it out.
struct TableField {
  std::string name;
  char type;
  int width;
  int decimals = 0;
};

// The whole table file as expected: the header (dated 1987-12-25, of `version`, with the code
// page mark `code_page_mark` at byte 29), the descriptors, the records as given (each with its
// deletion flag already in front), the end marker.
inline std::string table_bytes(const std::vector<TableField>& fields, const std::vector<std::string>& records,
                               unsigned char version = 0x03, unsigned char code_page_mark = 0) {
  unsigned record_length = 1;
  std::string descriptors;
  for (const TableField& field : fields) {
    record_length += static_cast<unsigned>(field.width);
    descriptors += dbf_descriptor(field.name, field.type, field.width, field.decimals);
  }
  std::string file =
      dbf_header(version, static_cast<unsigned>(records.size()), static_cast<unsigned>(32 + 32 * fields.size() + 1),
                 record_length);
  file[29] = static_cast<char>(code_page_mark);
  file += descriptors + "\r";
  for (const std::string& record : records) file += record;
  return file + "\x1a";
}

inline ::testing::AssertionResult same_table(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  auto shown = [](const std::string& bytes, std::size_t offset) {
    if (offset >= bytes.size()) return std::string("(end of file)");
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(bytes[offset]));
    return std::string(text);
  };
  return ::testing::AssertionFailure() << "tables differ first at byte " << at << " (" << table_place(expected, at)
                                       << "): " << shown(actual, at) << " where " << shown(expected, at)
                                       << " was expected; sizes " << actual.size() << " and " << expected.size();
}

// A whole table compared with the one expected: where they differ, the failure names the place
// (same_table), not two escaped strings.
#define EXPECT_TABLE(actual, expected) EXPECT_TRUE(::testing_support::same_table((actual), (expected)))

}  // namespace testing_support
