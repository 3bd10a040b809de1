/*
 * Turns lines of text into the records of a table with one character field, adding to the general
 * table writer the rules for the field name, the console messages and the fatal cases.
 * create_table, or append_table when it returns true, comes first: both set the width that
 * write_record pads to. flush_table and finish_table then bring the file up to date. Failed writes
 * go through fatal_error, which throws, so the lines after such a call count on not being reached.
 */
#include "classic/classic_table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "dbf/table_reader.h"

namespace classic {

namespace {
constexpr char kFieldType = 'C';
const char* const kFallbackName = "LINE";

// Plain ranges, not isalpha, whose answer depends on the locale and which is undefined for a
// negative char, as a high-bit byte is where char is signed.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A letter first, then only letters, digits and "_"; a byte with the high bit set is none of them.
bool is_valid_field_name(std::string_view name) {
  // The empty test stands first so that name[0] and substr(1) are reached only when there is a
  // character.
  if (name.empty() || !is_letter(name[0])) return false;
  for (char c : name.substr(1))
    if (!is_letter(c) && !is_digit(c) && c != '_') return false;
  return true;
}

}  // namespace

// The copy kept here supplies the header mark in create_table and append_table; the converter
// opened here is the one that recoder_ was built on.
std::string ClassicTable::use_encodings(const platform::TextEncodings& encodings) {
  encodings_ = encodings;
  return converter_.open(encodings);
}

// The file is made before the name is checked, so a failed creation prints no name warning.
// Without an encoding the header mark is 0 and no companion is written.
void ClassicTable::create_table(const std::string& file_name, const std::string& field_name, int width) {
  const platform::Encoding* encoding = encodings_.table;
  // Records go out in blocks of 64 KB; the file's own buffer is used if the memory is refused.
  if (writer_.create(file_name, today_(), dbf::Buffering::LargeIfPossible, files_,
                     encoding ? encoding->header_mark : 0) == dbf::Status::CantCreate)
    fatal_error(console_, "Can't create file");
  width_ = width;
  if (encoding) {
    // Overwritten like the table; a table named like its companion (x.CPG) would be lost to it.
    std::string companion = dbf::code_page_file_name(file_name);
    // The first test only notes the reason; the second short-circuits the write below, so the
    // companion is not written over the open table.
    if (writer_.is_file(companion)) platform::note_file_failure(companion, "is the table itself");
    if (writer_.is_file(companion) ||
        dbf::write_code_page_file(companion, encoding->cpg_text, files_, sync_) != dbf::Status::Ok)
      fatal_error(console_, "Can't create file");
  }

  std::string name = checked_field_name(field_name);
  field_name_ = name;

  // The descriptor takes the width as one byte, so the caller must keep it within 255: 300 would
  // be stored as 44.
  writer_.add_field(name, kFieldType, static_cast<std::uint8_t>(width), 0);
  if (writer_.finish_header(false) != dbf::Status::Ok) {
    writer_.discard();  // not even the header reached the disk: no table rather than a broken one
    fatal_error(console_, "Can't write file");
  }
}

std::string ClassicTable::checked_field_name(const std::string& field_name) {
  // The validity test covers the whole name as typed, also beyond the 10th character.
  std::string name = field_name;
  if (name.size() > dbf::kMaxNameLength) show_error(console_, "field name truncated");
  if (!is_valid_field_name(name)) {
    show_error(console_, "illegal field name: using LINE");
    name = kFallbackName;
  }
  // Cut only after the test above. The min keeps resize from lengthening a short name with NULs:
  // "dir" stays three characters.
  name.resize(std::min(name.size(), dbf::kMaxNameLength));
  platform::ascii_upper(name);
  return name;
}

// All comparisons are made on the structure read beforehand, and append_to comes last, so a
// refused table has not been opened for writing. On false no member has changed, and the caller
// can go on to create_table.
bool ClassicTable::append_table(const std::string& file_name, const std::optional<std::string>& field_name,
                                std::optional<int> width) {
  dbf::TableStructure existing;
  dbf::ReadStatus read = dbf::read_structure(file_name, existing, files_);
  if (read == dbf::ReadStatus::Missing || read == dbf::ReadStatus::NotRegular) return false;
  std::string refused = "can't append to " + file_name + ": ";
  if (read != dbf::ReadStatus::Ok) fatal_error(console_, refused + std::string(dbf::refusal_reason(read)));
  const dbf::FieldDescriptor& field = existing.fields[0];
  if (existing.fields.size() != 1 || field.type != kFieldType)
    fatal_error(console_, refused + "it holds more than one character field");
  // A name or width that is not given is taken from the table and so matches. A given name is
  // normalised first, so "dir" fits a field DIR.
  std::string name = field_name ? checked_field_name(*field_name) : field.name;
  int wanted = width.value_or(field.width);
  if (name != field.name || wanted != field.width)
    fatal_error(console_, refused + "its field is " + field.name + " " + std::to_string(field.width) + " wide, not " +
                              name + " " + std::to_string(wanted));
  const platform::Encoding* encoding = encodings_.table;
  // Without an encoding the expected mark is 0, so a table that carries a mark is refused then
  // too.
  if (existing.header.code_page_mark != (encoding ? encoding->header_mark : 0))
    fatal_error(console_, refused + "its code page mark is not that of the encoding asked for");
  if (writer_.append_to(file_name, existing, today_(), dbf::Buffering::LargeIfPossible, files_) != dbf::Status::Ok ||
      writer_.finish_header(false) != dbf::Status::Ok)
    fatal_error(console_, "Can't create file");
  field_name_ = field.name;
  width_ = field.width;
  return true;
}

// Recoding comes first because the width limits the bytes stored, and recoding may change their
// number.
void ClassicTable::write_record(std::string_view line) {
  if (encodings_.recodes()) line = recoder_.recode(line);
  // Tested before room is asked for: nothing of a long line reaches the writer, and the
  // subtraction in the padding below cannot wrap.
  if (line.size() > static_cast<std::size_t>(width_)) fatal_error(console_, "Input line exceeds field width");
  char* out = writer_.record_room();
  *out = dbf::kNotDeleted;
  // With width 5, "abc" becomes a blank, the three characters and two blanks: 6 bytes, the width
  // plus one.
  std::memcpy(out + 1, line.data(), line.size());
  std::memset(out + 1 + line.size(), ' ', static_cast<std::size_t>(width_) - line.size());
  if (writer_.commit_record() != dbf::Status::Ok) fatal_error(console_, "Can't write file");
}

// A failure here leaves the records already written in place, where a failed header in
// create_table discards the file.
void ClassicTable::finish_table() {
  if (writer_.close(dbf::OnFailure::LeaveAsItStands) != dbf::Status::Ok) fatal_error(console_, "Can't write file");
}

void ClassicTable::flush_table() {
  if (writer_.checkpoint(dbf::OnFailure::LeaveAsItStands) != dbf::Status::Ok) fatal_error(console_, "Can't write file");
}

void ClassicTable::close_where_it_stands() { writer_.close_as_it_stands(); }

}  // namespace classic
