// A table's structure as the file holds it: the header image and the field descriptors. The
// writer makes it, the reader reads it back from a table on disk.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dbf/layout.h"

namespace dbf {

// The in-memory image of the file's first 32 bytes; it also holds the running record count.
struct TableHeader {
  std::uint8_t version = kVersionPlain;
  std::uint8_t year = 0;  // year - 1900, kept to its low 8 bits
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint32_t record_count = 0;  // 32 bits, as the header holds it: beyond that it wraps
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
  std::uint8_t code_page_mark = 0;  // 0: the header names no code page

  std::array<unsigned char, kHeaderSize> bytes() const {
    std::array<unsigned char, kHeaderSize> image{};
    image[kVersionOffset] = version;
    image[kDateOffset] = year;
    image[kDateOffset + 1] = month;
    image[kDateOffset + 2] = day;
    put_u32(&image[kRecordCountOffset], record_count);
    put_u16(&image[kHeaderLengthOffset], header_length);
    put_u16(&image[kRecordLengthOffset], record_length);
    image[kCodePageMarkOffset] = code_page_mark;
    return image;
  }
};

// One field as its descriptor holds it.
struct FieldDescriptor {
  std::string name;  // up to ten characters, as the descriptor holds it
  char type = 'C';
  std::uint8_t width = 0;
  std::uint8_t decimals = 0;

  bool operator==(const FieldDescriptor&) const = default;
};

// A table as read: its header image (record count included), its fields in order, whether
// its header ends with 0x0D 0x00 (dBase III) instead of 0x0D alone, and whether what follows the
// counted records is other than the end mark alone: the uncounted records, or part of one, that
// a run stopped before its close (a kill, a power loss) left there.
struct TableStructure {
  TableHeader header;
  std::vector<FieldDescriptor> fields;
  bool dbase3 = false;
  bool unfinished = false;
};

}  // namespace dbf
