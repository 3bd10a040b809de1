// The dBase III table layout, named once. The writer in this folder is the only code that puts
// these bytes in a file; both programs write their tables through it.
//
// File:       header (32 bytes) | field descriptors (32 bytes each) | 0x0D [0x00] | records | 0x1A
// Header:     0 version | 1..3 date (year-1900, month, day) | 4..7 record count (u32 LE)
//             8..9 header length (u16 LE) | 10..11 record length (u16 LE) | 12..28 zero
//             29 code page mark (0: none named) | 30..31 zero
// Descriptor: 0..10 name, zero-filled | 11 type letter | 12..15 zero | 16 width | 17 decimals
//             18..31 zero
// Record:     0x20 (not deleted), then every field at its full width.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dbf {

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kDescriptorSize = 32;

inline constexpr std::size_t kVersionOffset = 0;
inline constexpr std::size_t kDateOffset = 1;
inline constexpr std::size_t kRecordCountOffset = 4;
inline constexpr std::size_t kHeaderLengthOffset = 8;
inline constexpr std::size_t kRecordLengthOffset = 10;
// The language driver byte of dBase IV and FoxPro: readers that know it take the text's code
// page from it. dBase III leaves it 0.
inline constexpr std::size_t kCodePageMarkOffset = 29;

inline constexpr std::size_t kNameSize = 11;  // ten characters and at least one zero byte
inline constexpr std::size_t kMaxNameLength = 10;
inline constexpr std::size_t kTypeOffset = 11;
inline constexpr std::size_t kWidthOffset = 16;
inline constexpr std::size_t kDecimalsOffset = 17;

inline constexpr std::uint8_t kVersionPlain = 0x03;
inline constexpr std::uint8_t kVersionWithMemo = 0x83;
inline constexpr char kHeaderTerminator = 0x0D;
inline constexpr char kEndOfFile = 0x1A;
inline constexpr char kNotDeleted = ' ';
inline constexpr char kLogicalNotSet = '?';  // a logical field with no value: null to readers

// An empty memo file: one 512-byte block whose first four bytes name block 1 as the next free one.
inline constexpr std::size_t kMemoBlockSize = 512;

inline void put_u16(unsigned char* at, std::uint16_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>(value >> 8);
}

inline void put_u32(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

// The characters of a field's name: ASCII letters, digits and '_' (its first is a letter).
constexpr bool is_name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace dbf
