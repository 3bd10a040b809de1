#include "dbf/table_writer.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace dbf {

namespace {

// Records reach the disk in blocks this large; smaller ones are tried when memory is short.
constexpr std::size_t kLargeBuffers[] = {64 * 1024, 4096, 512};
// With large buffers, the disk space set aside ahead of the writes: the file system allocates the
// table in pieces this large, which costs its writes less than an allocation per write.
constexpr std::size_t kReserveAhead = 16 << 20;

bool write_at(platform::FileSystem& files, const std::string& path, std::uint64_t offset, const char* bytes,
              std::size_t size) {
  platform::BinaryFile file;
  if (!file.open(path, platform::OpenMode::Update, files)) return false;
  file.seek(static_cast<std::int64_t>(offset));
  file.write(bytes, size);
  return file.close();
}

}  // namespace

Status TableWriter::use_buffer(Buffering buffering) {
  switch (buffering) {
    case Buffering::Default: return stream_.buffer_size() > 0 ? Status::Ok : Status::NoMemory;
    case Buffering::Large:
      stream_.reserve_ahead(kReserveAhead);
      for (std::size_t size : kLargeBuffers)
        if (stream_.set_buffer(size)) return Status::Ok;
      return Status::NoMemory;
    case Buffering::LargeIfPossible: stream_.set_buffer(kLargeBuffers[0]); return Status::Ok;
  }
  return Status::Ok;
}

Status TableWriter::create(const std::string& path, const platform::Date& today, Buffering buffering,
                           platform::FileSystem& files, std::uint8_t code_page_mark) {
  close_as_it_stands();
  header_ = TableHeader{};
  header_.code_page_mark = code_page_mark;
  if (Status opened = open_stream(path, platform::OpenMode::Create, today, buffering, files); opened != Status::Ok)
    return opened;
  auto image = header_.bytes();
  stream_.write(reinterpret_cast<const char*>(image.data()), image.size());
  return status();
}

Status TableWriter::append_to(const std::string& path, const TableStructure& existing, const platform::Date& today,
                              Buffering buffering, platform::FileSystem& files) {
  close_as_it_stands();
  header_ = existing.header;
  if (Status opened = open_stream(path, platform::OpenMode::Update, today, buffering, files); opened != Status::Ok)
    return opened;
  appending_ = true;
  existing_fields_ = existing.fields;
  records_before_ = header_.record_count;
  records_counted_ = header_.record_count;
  unfinished_ = existing.unfinished;
  // The first record goes over the end marker.
  stream_.seek(
      static_cast<std::int64_t>(header_.header_length + std::uint64_t{header_.record_count} * header_.record_length));
  return status();
}

Status TableWriter::open_stream(const std::string& path, platform::OpenMode mode, const platform::Date& today,
                                Buffering buffering, platform::FileSystem& files) {
  files_ = &files;
  header_finished_ = false;
  folder_synced_ = false;
  appending_ = false;
  existing_fields_.clear();
  fields_given_ = 0;
  records_before_ = 0;
  records_counted_ = 0;
  unfinished_ = false;
  if (!stream_.open(path, mode, files)) return Status::CantCreate;
  path_ = path;
  if (Status buffered = use_buffer(buffering); buffered != Status::Ok) {
    stream_.close();
    return buffered;
  }
  open_ = true;
  header_.year = static_cast<std::uint8_t>((today.year - 1900) & 0xFF);
  header_.month = static_cast<std::uint8_t>(today.month);
  header_.day = static_cast<std::uint8_t>(today.day);
  return Status::Ok;
}

Status TableWriter::add_field(std::string_view name, char type, std::uint8_t width, std::uint8_t decimals) {
  if (appending_) {
    FieldDescriptor given{std::string(name.substr(0, kMaxNameLength)), type, width, decimals};
    if (fields_given_ >= existing_fields_.size() || !(existing_fields_[fields_given_] == given))
      return Status::FieldDiffers;
    ++fields_given_;
    return Status::Ok;
  }
  header_.record_length = static_cast<std::uint16_t>(header_.record_length + width);
  unsigned char descriptor[kDescriptorSize] = {};
  for (std::size_t i = 0; i < name.size() && i < kMaxNameLength; ++i)
    descriptor[i] = static_cast<unsigned char>(name[i]);
  descriptor[kTypeOffset] = static_cast<unsigned char>(type);
  descriptor[kWidthOffset] = width;
  descriptor[kDecimalsOffset] = decimals;
  stream_.write(reinterpret_cast<const char*>(descriptor), sizeof descriptor);
  return status();
}

Status TableWriter::mark_memo() {
  header_.version = kVersionWithMemo;
  std::int64_t position = stream_.tell();
  stream_.seek(kVersionOffset);
  stream_.put(static_cast<char>(kVersionWithMemo));
  stream_.seek(position);
  return status();
}

Status TableWriter::finish_header(bool dbase3) {
  if (header_finished_ || !open_) return Status::Ok;
  if (appending_) {
    // The table's header stays as it is; with fields given, they are all of the table's.
    if (fields_given_ != 0 && fields_given_ != existing_fields_.size()) return Status::FieldDiffers;
    header_finished_ = true;
    return Status::Ok;
  }
  stream_.put(kHeaderTerminator);
  if (dbase3) stream_.put('\0');
  header_.record_length = static_cast<std::uint16_t>(header_.record_length + 1);  // the deletion flag
  std::int64_t records_start = stream_.tell();
  header_.header_length = static_cast<std::uint16_t>(records_start);
  auto image = header_.bytes();
  // Both lengths at once: they stand side by side.
  stream_.seek(kHeaderLengthOffset);
  stream_.write(reinterpret_cast<const char*>(&image[kHeaderLengthOffset]), 4);
  stream_.seek(records_start);
  header_finished_ = true;
  return status();
}

Status TableWriter::close(OnFailure on_failure) {
  if (!open_) return Status::Ok;
  if (appending_ && !header_finished_) {
    close_as_it_stands();  // refused before a record: the table stays as it was
    return Status::Ok;
  }
  // The memo text first: the records that the count names point into it. Records still in the
  // buffer whose text did not reach the memo file never reach the table.
  if (memo_.close(sync_) != Status::Ok) {
    stream_.drop_buffered();
    close_as_it_stands();
    if (on_failure == OnFailure::KeepWholeRecords) keep_whole_records();
    return Status::WriteFailed;
  }
  stream_.put(kEndOfFile);
  // Moving drains what is still buffered: a count must not name records that failed to reach
  // the disk.
  stream_.seek(kDateOffset);
  if (stream_.failed() && on_failure == OnFailure::LeaveAsItStands) return Status::WriteFailed;
  write_date_and_count();
  if (sync_) stream_.sync();
  stream_.close();
  open_ = false;
  if (!stream_.failed()) {
    // An unfinished table added to: what its stopped run left after the records now counted goes.
    // Where it cannot, the table stays a table that reads and takes records as before.
    if (unfinished_ && files_)
      files_->resize(path_, header_.header_length + std::uint64_t{header_.record_count} * header_.record_length + 1);
    if (sync_ && files_ && !files_->sync_folder(path_)) return Status::WriteFailed;
    return Status::Ok;
  }
  if (on_failure == OnFailure::KeepWholeRecords) keep_whole_records();
  return Status::WriteFailed;
}

Status TableWriter::checkpoint(OnFailure on_failure) {
  if (!open_) return Status::Ok;
  // The memo text is complete in its file before the count names the records that point into it;
  // records whose text did not reach it are dropped.
  if (memo_.checkpoint() != Status::Ok || (sync_ && memo_.sync() != Status::Ok)) {
    stream_.drop_buffered();
    if (on_failure == OnFailure::KeepWholeRecords) {
      close_as_it_stands();
      keep_whole_records();
    }
    return Status::WriteFailed;
  }
  // The file stays open: the end marker and the count are written where they belong, each write
  // naming its place, so that a checkpoint costs two writes and no moves.
  stream_.place_writes();
  std::int64_t end_marker = stream_.tell();  // the next record overwrites the end marker
  stream_.put(kEndOfFile);
  // Moving drains the records first: a count must not name records that failed to reach the disk.
  stream_.seek(kDateOffset);
  if (!stream_.failed()) {
    write_date_and_count();
    stream_.seek(end_marker);
    if (sync_) stream_.sync();
    if (!stream_.failed()) {
      records_counted_ = header_.record_count;
      if (!sync_ || folder_synced_) return Status::Ok;
      folder_synced_ = files_ && files_->sync_folder(path_);
      if (folder_synced_) return Status::Ok;
    }
  }
  if (on_failure == OnFailure::KeepWholeRecords) {
    close_as_it_stands();
    keep_whole_records();
  }
  return Status::WriteFailed;
}

// The date of the last update and the record count stand side by side: one write for both, the
// same date as create wrote for a new table.
void TableWriter::write_date_and_count() {
  auto image = header_.bytes();
  stream_.write(reinterpret_cast<const char*>(&image[kDateOffset]), kRecordCountOffset + 4 - kDateOffset);
}

void TableWriter::close_as_it_stands() {
  memo_.close_as_it_stands();
  stream_.close();
  open_ = false;
}

void TableWriter::discard() {
  close_as_it_stands();
  if (appending_) return;  // the table was there before: never removed
  if (files_) files_->remove(path_);  // what cannot be removed is left as it is: nothing more to do
}

// After a failed write (a full disk, a file size limit) the file holds less than the header image
// says. It is cut back to the records that reached it whole, as many as leave room for the end
// marker, and their count goes into the header, so that what is left is still a table. When not
// even the header and the end marker fit, the file is removed: better no table than a broken one.
// A table that was added to keeps at least the records it had, and is never removed. A device,
// which is no regular file, is left as it is.
void TableWriter::keep_whole_records() {
  platform::FileSystem& files = *files_;
  std::optional<std::uint64_t> size = files.size(path_);
  if (!size) return;
  // A write that failed before the header was finished makes the header length in the image
  // longer than the file, so such a file never passes this test.
  std::uint64_t header_length = header_.header_length;
  std::uint64_t record_length = header_.record_length;
  bool settled = false;
  std::uint64_t kept = 0;
  if (header_finished_ && *size >= header_length) {
    kept = std::min<std::uint64_t>(header_.record_count, (*size - header_length) / record_length);
    // An unfinished table's size tells nothing of this run's records: the bytes after them may be
    // those its stopped run left. Only the records that a count on disk named are known whole.
    if (unfinished_) kept = records_counted_;
    kept = std::max<std::uint64_t>(kept, records_before_);
    settled = write_at(files, path_, header_length + kept * record_length, &kEndOfFile, 1);
    // No room after the last whole record: the end marker goes over that record's first byte.
    if (!settled && kept > records_before_)
      settled = write_at(files, path_, header_length + --kept * record_length, &kEndOfFile, 1);
  }
  if (settled) {
    unsigned char count[4];
    put_u32(count, static_cast<std::uint32_t>(kept));
    settled = write_at(files, path_, kRecordCountOffset, reinterpret_cast<const char*>(count), sizeof count) &&
              files.resize(path_, header_length + kept * record_length + 1);
  }
  // A file that cannot be removed either stays as the failure left it.
  if (!settled && !appending_) files.remove(path_);
  // What the file holds: a table added to whose end could not be settled still has its own records.
  header_.record_count = static_cast<std::uint32_t>(settled ? kept : (appending_ ? records_before_ : 0));
}

namespace {

// A new companion file of the table holding `bytes` (on the disk itself with `sync`); removed when
// its write fails.
Status write_companion(const std::string& path, std::string_view bytes, platform::FileSystem& files, bool sync) {
  platform::BinaryFile file;
  if (!file.open(path, platform::OpenMode::Create, files)) return Status::CantCreate;
  if (file.buffer_size() == 0) return Status::NoMemory;
  file.write(bytes.data(), bytes.size());
  if (sync) file.sync();
  if (file.close()) return Status::Ok;
  files.remove(path);
  return Status::WriteFailed;
}

}  // namespace

Status write_empty_memo(const std::string& path, platform::FileSystem& files, bool sync) {
  // Readers take the first four bytes as the next free block; block 0 is this header.
  unsigned char block[kMemoBlockSize] = {};
  put_u32(block, 1);
  return write_companion(path, std::string_view(reinterpret_cast<const char*>(block), sizeof block), files, sync);
}

TableWriter::RecordRoom TableWriter::records_room() {
  std::size_t length = header_.record_length;
  std::size_t left = stream_.room_left();
  if (!stream_.failed() && left >= length + kRecordSpare) {
    staged_ = false;
    return {stream_.room(), (left - kRecordSpare) / length};
  }
  // The last records before the buffer is written out, which it may take only in part, and the
  // record that meets a failed write: one at a time, built aside with room to spare.
  if (scratch_.size() < length + kRecordSpare) scratch_.resize(length + kRecordSpare);
  staged_ = true;
  return {scratch_.data(), 1};
}

Status TableWriter::commit_records(std::size_t count) {
  std::size_t length = header_.record_length;
  if (staged_) {
    staged_ = false;
    if (count == 0) return status();
    stream_.write(scratch_.data(), length);
    ++header_.record_count;
    return status();
  }
  stream_.commit(count * length);
  header_.record_count += static_cast<std::uint32_t>(count);
  return status();
}

Status TableWriter::add_records(const char* records, std::size_t count, std::size_t& added) {
  // The records' bytes go into the buffer as commit_record puts them there, the buffer written
  // out when the byte after a full one comes; an empty buffer's worth goes to the file at once,
  // uncopied. A write that fails is met by the record that the next byte belongs to, which
  // goes into the buffer whole, as it would one record at a time.
  std::size_t length = header_.record_length;
  std::size_t total = count * length;
  std::size_t done = 0;  // bytes handed over
  added = 0;
  if (stream_.failed() && count > 0) {
    stream_.write(records, length);
    added = 1;
    ++header_.record_count;
    return Status::WriteFailed;
  }
  while (done < total) {
    std::size_t left = stream_.room_left();
    if (total - done <= left) {
      std::memcpy(stream_.room(), records + done, total - done);
      stream_.commit(total - done);
      break;
    }
    if (left == 0) {
      stream_.drain();
    } else if (stream_.is_empty()) {
      stream_.write_through(records + done, left);
      done += left;
    } else {
      std::memcpy(stream_.room(), records + done, left);
      stream_.commit(left);
      done += left;
      stream_.drain();
    }
    if (stream_.failed()) {
      std::size_t met = done / length + 1;
      stream_.write(records + done, met * length - done);
      added = met;
      header_.record_count += static_cast<std::uint32_t>(met);
      return Status::WriteFailed;
    }
  }
  added = count;
  header_.record_count += static_cast<std::uint32_t>(count);
  return status();
}

std::string code_page_file_name(const std::string& table_path) {
  std::size_t folder_end = table_path.find_last_of("/\\");
  std::size_t base = folder_end == std::string::npos ? 0 : folder_end + 1;
  std::size_t dot = table_path.rfind('.');
  if (dot == std::string::npos || dot < base) dot = table_path.size();
  return table_path.substr(0, dot) + ".CPG";
}

Status write_code_page_file(const std::string& path, std::string_view text, platform::FileSystem& files, bool sync) {
  return write_companion(path, text, files, sync);
}

}  // namespace dbf
