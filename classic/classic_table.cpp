#include "classic/classic_table.h"

#include <algorithm>
#include <cstddef>

#include "tabsnap/table/dbf_layout.h"

namespace classic {

namespace {
// Records go out in blocks this large; the file's own default is used if the memory is refused.
constexpr std::size_t kTableBuffer = 64 * 1024;
constexpr char kFieldType = 'C';
const char* const kFallbackName = "LINE";

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A letter first, then only letters, digits and "_"; a byte with the high bit set is none of them.
bool is_valid_field_name(std::string_view name) {
  if (name.empty() || !is_letter(name[0])) return false;
  for (char c : name.substr(1))
    if (!is_letter(c) && !is_digit(c) && c != '_') return false;
  return true;
}

}  // namespace

void ClassicTable::use_large_buffer() { file_.set_buffer(kTableBuffer); }

void ClassicTable::check_writes() {
  if (file_.failed()) fatal_error(console_, "Can't write file");
}

void ClassicTable::create_table(const std::string& file_name, const std::string& field_name, int width) {
  if (!file_.open(file_name, "wb")) fatal_error(console_, "Can't create file");
  use_large_buffer();
  width_ = width;
  record_count_ = 0;

  unsigned char header[dbf::kHeaderSize] = {};
  platform::Date today = today_();
  header[dbf::kVersionOffset] = dbf::kVersionPlain;
  header[dbf::kDateOffset] = static_cast<unsigned char>((today.year - 1900) & 0xFF);
  header[dbf::kDateOffset + 1] = static_cast<unsigned char>(today.month);
  header[dbf::kDateOffset + 2] = static_cast<unsigned char>(today.day);
  // The record count and the header length stay zero here; both are written into place later.
  dbf::put_u16(header + dbf::kRecordLengthOffset, static_cast<std::uint16_t>(width + 1));
  file_.write(reinterpret_cast<const char*>(header), sizeof header);

  // The validity test covers the whole name as typed, also beyond the 10th character.
  std::string name = field_name;
  if (name.size() > dbf::kMaxNameLength) show_error(console_, "field name truncated");
  if (!is_valid_field_name(name)) {
    show_error(console_, "illegal field name: using LINE");
    name = kFallbackName;
  }
  name.resize(std::min(name.size(), dbf::kMaxNameLength));
  for (char& c : name) c = to_upper(c);
  field_name_ = name;

  unsigned char descriptor[dbf::kDescriptorSize] = {};
  for (std::size_t i = 0; i < name.size(); ++i) descriptor[i] = static_cast<unsigned char>(name[i]);
  descriptor[dbf::kTypeOffset] = kFieldType;
  descriptor[dbf::kWidthOffset] = static_cast<unsigned char>(width);
  descriptor[dbf::kDecimalsOffset] = 0;
  file_.write(reinterpret_cast<const char*>(descriptor), sizeof descriptor);
  file_.put(dbf::kHeaderTerminator);

  // The header length is where the file now stands.
  std::int64_t after_header = file_.tell();
  unsigned char length[2];
  dbf::put_u16(length, static_cast<std::uint16_t>(after_header));
  file_.seek(dbf::kHeaderLengthOffset);
  file_.write(reinterpret_cast<const char*>(length), sizeof length);
  file_.seek(after_header);
  if (file_.failed()) {  // not even the header reached the disk: no table rather than a broken one
    file_.close();
    platform::remove_file(file_name);
  }
  check_writes();
}

void ClassicTable::write_record(std::string_view line) {
  if (line.size() > static_cast<std::size_t>(width_)) fatal_error(console_, "Input line exceeds field width");
  file_.put(dbf::kNotDeleted);
  file_.write(line.data(), line.size());
  file_.fill(' ', static_cast<std::size_t>(width_) - line.size());
  check_writes();
}

void ClassicTable::finish_table() {
  file_.put(dbf::kEndOfFile);
  // Moving drains what is still buffered; a count must never name records that failed to reach
  // the disk, so a failed write ends the run before the count is written.
  file_.seek(dbf::kRecordCountOffset);
  check_writes();
  unsigned char count[4];
  dbf::put_u32(count, record_count_);
  file_.seek(dbf::kRecordCountOffset);
  file_.write(reinterpret_cast<const char*>(count), sizeof count);
  if (!file_.close()) fatal_error(console_, "Can't write file");
}

void ClassicTable::reopen_table(const std::string& file_name) {
  finish_table();
  // "r+b" writes where the file stands; an appending mode would put every record at the end.
  if (!file_.open(file_name, "r+b")) fatal_error(console_, "SAFE: Can't reopen file");
  use_large_buffer();
  file_.seek_end(-1);  // onto the end byte, which the next record overwrites
  check_writes();
}

void ClassicTable::close_where_it_stands() { file_.close(); }

}  // namespace classic
