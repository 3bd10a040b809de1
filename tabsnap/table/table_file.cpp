#include "tabsnap/table/table_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/platform.h"
#include "tabsnap/fields/fields.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"

namespace tabsnap {

namespace {

// Records reach the disk in blocks this large; smaller ones are tried when memory is short.
constexpr std::size_t kBufferSizes[] = {64 * 1024, 4096, 512};

void write_header_field(platform::BinaryFile& stream, std::size_t offset, const unsigned char* bytes,
                        std::size_t size) {
  stream.seek(static_cast<std::int64_t>(offset));
  stream.write(reinterpret_cast<const char*>(bytes), size);
}

bool write_at(const std::string& path, std::uint64_t offset, const char* bytes, std::size_t size) {
  platform::BinaryFile file;
  if (!file.open(path, "r+b")) return false;
  file.seek(static_cast<std::int64_t>(offset));
  file.write(bytes, size);
  return file.close();
}

// After a failed write (a full disk, a file size limit) the file holds less than the header image
// says. It is cut back to the records that reached it whole, as many as leave room for the end
// marker, and their count goes into the header, so that what is left is still a table. When not
// even the header and the end marker fit, the file is removed: better no table than a broken one.
// A device, which is no regular file, is left as it is.
void keep_whole_records(Run& run) {
  namespace fs = std::filesystem;
  const TableFile& table = run.table;
  const std::string& name = table.file_name;
  std::error_code error;
  if (!fs::is_regular_file(name, error)) return;
  std::uint64_t size = fs::file_size(name, error);
  if (error) return;
  // A write that failed before the header was finished makes the header length in the image
  // longer than the file, so such a file never passes this test.
  std::uint64_t header_length = table.header.header_length;
  std::uint64_t record_length = table.header.record_length;
  bool settled = false;
  std::uint64_t kept = 0;
  if (table.header_finished && size >= header_length) {
    kept = std::min<std::uint64_t>(table.header.record_count, (size - header_length) / record_length);
    settled = write_at(name, header_length + kept * record_length, &dbf::kEndOfFile, 1);
    // No room after the last whole record: the end marker goes over that record's first byte.
    if (!settled && kept > 0) settled = write_at(name, header_length + --kept * record_length, &dbf::kEndOfFile, 1);
  }
  if (settled) {
    unsigned char count[4];
    dbf::put_u32(count, static_cast<std::uint32_t>(kept));
    settled = write_at(name, dbf::kRecordCountOffset, reinterpret_cast<const char*>(count), sizeof count);
    fs::resize_file(name, header_length + kept * record_length + 1, error);
    settled = settled && !error;
  }
  if (!settled) fs::remove(name, error);
}

}  // namespace

std::array<unsigned char, dbf::kHeaderSize> TableHeader::bytes() const {
  std::array<unsigned char, dbf::kHeaderSize> image{};
  image[dbf::kVersionOffset] = version;
  image[dbf::kDateOffset] = year;
  image[dbf::kDateOffset + 1] = month;
  image[dbf::kDateOffset + 2] = day;
  dbf::put_u32(&image[dbf::kRecordCountOffset], record_count);
  dbf::put_u16(&image[dbf::kHeaderLengthOffset], header_length);
  dbf::put_u16(&image[dbf::kRecordLengthOffset], record_length);
  return image;
}

void check_table_writes(Run& run) {
  if (run.table.stream.failed() && !run.ending) require(run, false, ErrorCode::CantWriteFile);
}

void install_buffer(Run& run, platform::BinaryFile& stream) {
  for (std::size_t size : kBufferSizes)
    if (stream.set_buffer(size)) return;
  require(run, false, ErrorCode::InsufficientMemory);
}

std::string backup_name(const std::string& name, BackupKind kind) {
  std::size_t folder_end = name.find_last_of("/\\");
  std::size_t base = folder_end == std::string::npos ? 0 : folder_end + 1;
  std::size_t dot = name.find('.', base);
  return name.substr(0, dot) + (kind == BackupKind::Table ? ".BAK" : ".BTK");
}

void backup_existing(const std::string& name, BackupKind kind) {
  // A folder of that name is no file to keep: it stays, and creating the file then fails.
  if (!platform::file_exists(name) || platform::is_directory(name)) return;
  std::string backup = backup_name(name, kind);
  if (platform::file_exists(backup)) platform::remove_file(backup);
  platform::rename_file(name, backup);
}

void complete_table_name(std::string& name) {
  if (name.find('.') == std::string::npos) name += ".DBF";
}

void open_table(Run& run) {
  RunSettings& settings = run.settings;
  TableFile& table = run.table;
  complete_table_name(settings.table_name);
  if (!settings.no_backup) backup_existing(settings.table_name, BackupKind::Table);
  require(run, table.stream.open(settings.table_name, "wb"), ErrorCode::CantCreateFile);
  table.file_name = settings.table_name;
  // In safe mode the table keeps the stream's own buffer, which a short memory can refuse too.
  if (!settings.safe_mode)
    install_buffer(run, table.stream);
  else
    require(run, table.stream.buffer_size() > 0, ErrorCode::InsufficientMemory);
  table.table_open = true;
  table.header_finished = false;
  settings.memo_pending = true;

  platform::Date today = run.services.today();
  table.header = TableHeader{};
  table.header.year = static_cast<std::uint8_t>((today.year - 1900) & 0xFF);
  table.header.month = static_cast<std::uint8_t>(today.month);
  table.header.day = static_cast<std::uint8_t>(today.day);
  auto image = table.header.bytes();
  table.stream.write(reinterpret_cast<const char*>(image.data()), image.size());
  check_table_writes(run);
}

void add_field(Run& run) {
  TableFile& table = run.table;
  // A descriptor written once records follow would land among them.
  if (!table.table_open || table.header_finished) {
    report_error(run, ErrorCode::FieldsWithoutTable);
    return;
  }
  if (!validate_field(run)) return;
  const FieldDef& field = run.pending;
  table.header.record_length = static_cast<std::uint16_t>(table.header.record_length + field.width);

  unsigned char descriptor[dbf::kDescriptorSize] = {};
  for (std::size_t i = 0; i < field.name.size() && i < dbf::kMaxNameLength; ++i)
    descriptor[i] = static_cast<unsigned char>(field.name[i]);
  descriptor[dbf::kTypeOffset] = static_cast<unsigned char>(field.type);
  descriptor[dbf::kWidthOffset] = static_cast<unsigned char>(field.width);
  descriptor[dbf::kDecimalsOffset] = static_cast<unsigned char>(field.decimals);
  table.stream.write(reinterpret_cast<const char*>(descriptor), sizeof descriptor);
  check_table_writes(run);
  if (run.settings.verbose) list_field(run, run.fields.count());
}

void finish_header(Run& run) {
  TableFile& table = run.table;
  if (table.header_finished || !table.table_open) return;
  table.stream.put(dbf::kHeaderTerminator);
  if (run.settings.dbase3_header) table.stream.put('\0');
  table.header.record_length = static_cast<std::uint16_t>(table.header.record_length + 1);
  table.saved_position = table.stream.tell();
  table.header.header_length = static_cast<std::uint16_t>(table.saved_position);
  auto image = table.header.bytes();
  write_header_field(table.stream, dbf::kHeaderLengthOffset, &image[dbf::kHeaderLengthOffset], 4);
  table.stream.seek(table.saved_position);
  table.header_finished = true;
  check_table_writes(run);
}

void close_table(Run& run) {
  TableFile& table = run.table;
  if (!table.table_open) return;
  table.stream.put(dbf::kEndOfFile);
  auto image = table.header.bytes();
  write_header_field(table.stream, dbf::kRecordCountOffset, &image[dbf::kRecordCountOffset], 4);
  table.stream.close();
  table.table_open = false;
  if (table.stream.failed()) keep_whole_records(run);
  check_table_writes(run);
}

void safe_flush(Run& run) {
  TableFile& table = run.table;
  table.saved_position = table.stream.tell();
  close_table(run);
  require(run, table.stream.open(run.settings.table_name, "r+b"), ErrorCode::SafeCantReopen);
  table.table_open = true;
  table.stream.seek(table.saved_position);
  if (run.settings.verbose) {
    char line[32];
    std::snprintf(line, sizeof line, "%lu records added\n", static_cast<unsigned long>(table.header.record_count));
    run.console.write(line);
  }
}

}  // namespace tabsnap
