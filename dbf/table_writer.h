// TableWriter, the one writer of dBase III tables: it creates the file with its header, adds the
// field descriptors, finishes the header, takes the records into its buffer, makes the file
// complete on disk at a checkpoint, and closes it. It prints nothing and throws nothing: every
// step returns a Status, and the program that uses it words the message.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/layout.h"
#include "dbf/memo_writer.h"
#include "dbf/status.h"
#include "dbf/structure.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace dbf {

// The buffer the table's records collect in.
enum class Buffering {
  Default,          // the file's own 4 KB buffer; no memory for it is NoMemory
  Large,            // 64 KB, else 4 KB, else 512 bytes, none of them NoMemory; disk space set aside ahead
  LargeIfPossible,  // 64 KB when the memory is there, the file's own buffer otherwise
};

// What close does with a file that a failed write has left shorter than the header says.
enum class OnFailure {
  KeepWholeRecords,  // cut it back to the records that reached it whole (or remove it)
  LeaveAsItStands,   // leave it as the failure left it, the record count not brought up to date
};

class TableWriter {
 public:
  TableWriter() = default;
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Creates (or truncates) the file and writes the header image dated `today`, with the code
  // page mark that names the text's code page (0 for none). On CantCreate and NoMemory no table
  // is open.
  Status create(const std::string& path, const platform::Date& today, Buffering buffering,
                platform::FileSystem& files = platform::system_files(), std::uint8_t code_page_mark = 0);
  // Opens the table that read_structure read as `existing`, to add records after its own; nothing
  // is written until the first record. Fields added now are compared with the table's instead of
  // written: the first that differs is FieldDiffers, and so is finish_header after fewer of them
  // than the table has; with none added the table's own stand. close rewrites the count and the
  // date (`today`) and puts the end marker after the last record; a failure never leaves fewer
  // records than the table had, and a table refused before its header was finished is closed
  // untouched.
  Status append_to(const std::string& path, const TableStructure& existing, const platform::Date& today,
                   Buffering buffering, platform::FileSystem& files = platform::system_files());

  // One field descriptor; the name is cut to its first ten characters. Counts the width in
  // the record length. For a table being added to: the comparison with its next field.
  Status add_field(std::string_view name, char type, std::uint8_t width, std::uint8_t decimals);
  // Marks the table as having a memo companion (version 0x83), also once descriptors follow.
  Status mark_memo();
  // The terminator (and a zero byte after it for `dbase3`), and the header and record lengths
  // patched into place. Once per table; later calls do nothing.
  Status finish_header(bool dbase3);

  // Room for one record of record_length() bytes; the caller fills it and commits it, which
  // counts the record. Only after finish_header.
  char* record_room() {
    std::size_t length = header_.record_length;
    staged_ = stream_.room_left() < length;
    if (!staged_) return stream_.room();
    // A record that the buffer takes only in part is built aside: the buffer is written out
    // in the middle of it.
    if (scratch_.size() < length) scratch_.resize(length);
    return scratch_.data();
  }
  Status commit_record() {
    std::size_t length = header_.record_length;
    if (staged_) {
      // The buffer goes to the file in the middle of this record: the memo text that its records
      // point to goes first.
      if (memo_.is_open() && memo_.drain() != Status::Ok) {
        staged_ = false;
        return Status::WriteFailed;
      }
      stream_.write(scratch_.data(), length);
    } else {
      stream_.commit(length);
    }
    staged_ = false;
    ++header_.record_count;
    return stream_.failed() ? Status::WriteFailed : Status::Ok;
  }

  // Room for consecutive records, for a caller that fills several at once: as many as the
  // buffer takes whole before it must be written out, so that the file sees the same writes as
  // with one record at a time, and exactly one after a write that failed, so that the failure
  // is met at the same record. The caller may write kRecordSpare bytes beyond the last record.
  static constexpr std::size_t kRecordSpare = 64;
  struct RecordRoom {
    char* data = nullptr;
    std::size_t count = 0;
  };
  RecordRoom records_room();
  // Counts the first `count` records of the room as written.
  Status commit_records(std::size_t count);
  // Records made elsewhere, `count` of them back to back, written as commit_record writes
  // them; `added` tells how many were counted, up to the one that met a failed write.
  Status add_records(const char* records, std::size_t count, std::size_t& added);

  // The file made complete on disk as it stands (end marker, record count) while it stays open,
  // the next record going over the end marker. A failed write: with KeepWholeRecords the file
  // is cut back and closed as close does it; with LeaveAsItStands it stays open for
  // close_as_it_stands.
  Status checkpoint(OnFailure on_failure);
  // The end marker and the record count, then the file closed. Nothing when no table is open.
  // With LeaveAsItStands a failed write before the count keeps the file open for
  // close_as_it_stands.
  Status close(OnFailure on_failure);
  // Closes the file without bringing its end or its count up to date. Never fails.
  void close_as_it_stands();
  // Closes and removes the file: for a table whose header never reached the disk (one being
  // added to is only closed).
  void discard();

  // From the next table on, every checkpoint and close waits until the table and its memo text
  // are on the disk itself, not only in the system's cache, and with them the entries of their
  // folder (at the first checkpoint and at the close): a power failure then keeps what a kill
  // keeps. A sync that fails is WriteFailed, as a write that fails.
  void sync_to_disk(bool sync) { sync_ = sync; }

  // The memo text of the table's records, when the program writes it: the writer checkpoints
  // and closes it before the table that points into it, and closes it with the table.
  MemoWriter& memo() { return memo_; }

  bool is_open() const { return open_; }
  bool header_finished() const { return header_finished_; }
  bool has_memo() const { return header_.version == kVersionWithMemo; }
  // Records are being added to a table that was there.
  bool appending() const { return open_ && appending_; }
  // The fields of the table being added to, and how many fields were found equal to them.
  const std::vector<FieldDescriptor>& existing_fields() const { return existing_fields_; }
  std::size_t fields_given() const { return fields_given_; }
  // The records the table had before this run added any.
  std::uint32_t records_before() const { return records_before_; }
  bool write_failed() const { return stream_.failed(); }
  std::size_t buffer_size() const { return stream_.buffer_size(); }
  // The open file's identity; unknown when none is open.
  platform::FileIdentity identity() const { return stream_.identity(); }
  // Whether `path` names the open table, by whatever name; false when none is open.
  bool is_file(const std::string& path) const {
    return open_ && platform::same_file(files_->identity(path), identity());
  }
  const TableHeader& header() const { return header_; }
  // The records written; after a failed write cut the file back, the records that it holds.
  std::uint32_t record_count() const { return header_.record_count; }
  std::uint16_t record_length() const { return header_.record_length; }
  const std::string& path() const { return path_; }  // as created

 private:
  // The file opened in `mode` with its buffer, the header image dated `today`, and nothing of an
  // earlier table kept.
  Status open_stream(const std::string& path, platform::OpenMode mode, const platform::Date& today, Buffering buffering,
                     platform::FileSystem& files);
  Status use_buffer(Buffering buffering);
  Status status() const { return stream_.failed() ? Status::WriteFailed : Status::Ok; }
  void keep_whole_records();
  void write_date_and_count();

  platform::BinaryFile stream_;
  MemoWriter memo_;
  platform::FileSystem* files_ = nullptr;
  std::string path_;
  TableHeader header_;
  bool open_ = false;
  bool header_finished_ = false;
  std::vector<char> scratch_;
  bool staged_ = false;  // the room handed out is scratch_, to be written into the buffer
  bool appending_ = false;
  std::vector<FieldDescriptor> existing_fields_;
  std::size_t fields_given_ = 0;
  std::uint32_t records_before_ = 0;
  std::uint32_t records_counted_ = 0;  // the count on disk: at the open, then at each checkpoint
  bool unfinished_ = false;            // added to after a stopped run: see TableStructure
  bool sync_ = false;
  bool folder_synced_ = false;  // since the table was opened
};

// The memo companion of a table without memo text: one 512-byte block that names block 1 as
// the next free one. A file whose write fails is removed: a memo file cut short is refused by
// readers.
// With `sync` the file is on the disk itself when this returns Ok.
Status write_empty_memo(const std::string& path, platform::FileSystem& files = platform::system_files(),
                        bool sync = false);

// The companion that names a table's code page for the readers that look for it beside the
// table (GDAL, QGIS): the table's name with ".CPG" for its extension.
std::string code_page_file_name(const std::string& table_path);
// Writes the companion's text ("1252", "UTF-8") with no line end: those readers take its first
// line. A file whose write fails is removed.
// With `sync` the file is on the disk itself when this returns Ok.
Status write_code_page_file(const std::string& path, std::string_view text,
                            platform::FileSystem& files = platform::system_files(), bool sync = false);

}  // namespace dbf
