#include "dbf/table_reader.h"

#include <memory>

#include "dbf/layout.h"

namespace dbf {

namespace {

constexpr std::size_t kMaxDescriptors = 255;  // more than any table this layout's programs make

std::uint16_t u16_at(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

std::uint32_t u32_at(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Exactly `size` bytes, or false.
bool read_exactly(platform::File& file, unsigned char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    long long got = file.read(reinterpret_cast<char*>(into) + done, size - done);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The descriptor's field, if it is one that a dBase III table holds: a name of letters, digits
// and '_' zero-filled to its end, and a type letter with a width and decimals that fit it.
bool read_descriptor(const unsigned char* descriptor, FieldDescriptor& field) {
  std::size_t length = 0;
  while (length < kNameSize && descriptor[length] != 0) ++length;
  if (length == 0 || length > kMaxNameLength) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (!is_name_character(static_cast<char>(descriptor[i]))) return false;
  for (std::size_t i = length; i < kNameSize; ++i)
    if (descriptor[i] != 0) return false;
  field.name.assign(reinterpret_cast<const char*>(descriptor), length);
  field.type = static_cast<char>(descriptor[kTypeOffset]);
  field.width = descriptor[kWidthOffset];
  field.decimals = descriptor[kDecimalsOffset];
  switch (field.type) {
    case 'C': return field.width > 0 && field.decimals == 0;
    case 'N': return field.width > 0 && field.width <= 20 && field.decimals <= 15 && field.decimals < field.width;
    case 'D': return field.width == 8 && field.decimals == 0;
    case 'L': return field.width == 1 && field.decimals == 0;
    case 'M': return field.width == 10 && field.decimals == 0;
    default: return false;
  }
}

// The file's kind before it is opened: a missing name and a file that is no regular one are no
// tables to read.
ReadStatus kind_of(platform::FileSystem& files, const std::string& path) {
  switch (files.kind(path)) {
    case platform::FileKind::Missing: return ReadStatus::Missing;
    case platform::FileKind::Unknown: return ReadStatus::CantRead;
    case platform::FileKind::Regular: return ReadStatus::Ok;
    case platform::FileKind::Directory:
    case platform::FileKind::Other: return ReadStatus::NotRegular;
  }
  return ReadStatus::CantRead;
}

std::int64_t size_of(platform::File& file) {
  if (!file.seek(0, true)) return -1;
  return file.tell();
}

}  // namespace

ReadStatus read_structure(const std::string& path, TableStructure& structure, platform::FileSystem& files) {
  if (ReadStatus kind = kind_of(files, path); kind != ReadStatus::Ok) return kind;
  std::unique_ptr<platform::File> file = files.open(path, platform::OpenMode::Read);
  if (!file) return ReadStatus::CantRead;
  std::int64_t size = size_of(*file);
  if (size < 0 || !file->seek(0, false)) return ReadStatus::CantRead;
  unsigned char header[kHeaderSize];
  if (size < static_cast<std::int64_t>(kHeaderSize)) return ReadStatus::BadSize;
  if (!read_exactly(*file, header, sizeof header)) return ReadStatus::CantRead;

  TableStructure read;
  TableHeader& image = read.header;
  image.version = header[kVersionOffset];
  image.year = header[kDateOffset];
  image.month = header[kDateOffset + 1];
  image.day = header[kDateOffset + 2];
  image.record_count = u32_at(&header[kRecordCountOffset]);
  image.header_length = u16_at(&header[kHeaderLengthOffset]);
  image.record_length = u16_at(&header[kRecordLengthOffset]);
  image.code_page_mark = header[kCodePageMarkOffset];
  if (image.version != kVersionPlain && image.version != kVersionWithMemo) return ReadStatus::BadVersion;

  // Descriptors up to the terminator, which stands where the next descriptor would begin.
  std::size_t record_length = 1;
  bool has_memo = false;
  for (;;) {
    std::int64_t at = static_cast<std::int64_t>(kHeaderSize + read.fields.size() * kDescriptorSize);
    if (at >= size) return ReadStatus::BadHeaderLength;
    unsigned char first = 0;
    if (!read_exactly(*file, &first, 1)) return ReadStatus::CantRead;
    if (first == static_cast<unsigned char>(kHeaderTerminator)) break;
    if (read.fields.size() == kMaxDescriptors || at + static_cast<std::int64_t>(kDescriptorSize) > size)
      return ReadStatus::BadHeaderLength;
    unsigned char descriptor[kDescriptorSize];
    descriptor[0] = first;
    if (!read_exactly(*file, descriptor + 1, sizeof descriptor - 1)) return ReadStatus::CantRead;
    FieldDescriptor field;
    if (!read_descriptor(descriptor, field)) return ReadStatus::BadField;
    record_length += field.width;
    has_memo = has_memo || field.type == 'M';
    read.fields.push_back(std::move(field));
  }
  if (read.fields.empty()) return ReadStatus::BadField;
  // The version byte tells a reader to look for the memo file: it must say so exactly when there is one.
  if (has_memo != (image.version == kVersionWithMemo)) return ReadStatus::BadVersion;

  std::size_t terminator_end = kHeaderSize + read.fields.size() * kDescriptorSize + 1;
  if (image.header_length == terminator_end + 1) {
    unsigned char zero = 0xFF;
    if (!read_exactly(*file, &zero, 1)) return ReadStatus::BadHeaderLength;
    if (zero != 0) return ReadStatus::BadHeaderLength;
    read.dbase3 = true;
  } else if (image.header_length != terminator_end) {
    return ReadStatus::BadHeaderLength;
  }
  if (image.record_length != record_length) return ReadStatus::BadRecordLength;

  // A table whose count names records that are not there is refused. Bytes after the counted
  // records other than the end mark are what a run that was stopped before its close left: the
  // counted records are whole, and the table is unfinished.
  std::uint64_t end_mark = image.header_length + std::uint64_t{image.record_count} * image.record_length;
  if (static_cast<std::uint64_t>(size) < end_mark) return ReadStatus::BadSize;
  unsigned char last = 0;
  if (static_cast<std::uint64_t>(size) == end_mark + 1) {
    if (!file->seek(static_cast<std::int64_t>(end_mark), false) || !read_exactly(*file, &last, 1))
      return ReadStatus::CantRead;
  }
  read.unfinished = last != static_cast<unsigned char>(kEndOfFile);
  file->close();
  structure = std::move(read);
  return ReadStatus::Ok;
}

std::string_view refusal_reason(ReadStatus status) {
  switch (status) {
    case ReadStatus::Ok: return "";
    case ReadStatus::Missing: return "no such file";
    case ReadStatus::NotRegular: return "not a regular file";
    case ReadStatus::CantRead: return "can't read it";
    case ReadStatus::BadVersion: return "not a dBase III table (its version byte)";
    case ReadStatus::BadField: return "not a dBase III table (a field descriptor)";
    case ReadStatus::BadHeaderLength: return "not a whole table (its header length does not match its fields)";
    case ReadStatus::BadRecordLength: return "not a whole table (its record length does not match its fields)";
    case ReadStatus::BadSize: return "not a whole table (shorter than its header and the records it counts)";
  }
  return "";
}

std::string_view memo_refusal_reason(ReadStatus status) {
  if (status == ReadStatus::BadSize) return "not a whole memo file (shorter than a block, or text beyond its next free block)";
  return refusal_reason(status);
}

ReadStatus read_next_memo_block(const std::string& path, std::uint32_t& next_block, platform::FileSystem& files) {
  if (ReadStatus kind = kind_of(files, path); kind != ReadStatus::Ok) return kind;
  std::unique_ptr<platform::File> file = files.open(path, platform::OpenMode::Read);
  if (!file) return ReadStatus::CantRead;
  std::int64_t size = size_of(*file);
  if (size < 0 || !file->seek(0, false)) return ReadStatus::CantRead;
  if (size < static_cast<std::int64_t>(kMemoBlockSize)) return ReadStatus::BadSize;
  unsigned char first[4];
  if (!read_exactly(*file, first, sizeof first)) return ReadStatus::CantRead;
  file->close();
  std::uint32_t next = u32_at(first);
  // Text written beyond the next free block would be overwritten by the next memo.
  if (next == 0 || static_cast<std::uint64_t>(size) > std::uint64_t{next} * kMemoBlockSize) return ReadStatus::BadSize;
  next_block = next;
  return ReadStatus::Ok;
}

}  // namespace dbf
