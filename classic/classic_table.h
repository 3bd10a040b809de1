// The one table of a tabsnap-classic run: a dBase III file with a single character field,
// written through the table writer. The tool's own parts are the field name's rules, the
// messages, and a fatal path that leaves the file as it stands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "classic/console.h"
#include "dbf/table_writer.h"
#include "platform/line_recoder.h"
#include "platform/platform.h"
#include "platform/text_encoding.h"

namespace classic {

class ClassicTable {
 public:
  using DateSource = std::function<platform::Date()>;

  ClassicTable(Console& console, DateSource today, platform::FileSystem& files = platform::system_files())
      : console_(console), today_(std::move(today)), files_(files) {}

  // The encodings of the table's text and of the input, before create_table; returns what
  // stands in the way of them, or "". Without it every byte is kept as read.
  std::string use_encodings(const platform::TextEncodings& encodings);
  // --sync, before the table is made: the table and its .CPG on the disk itself at the close and
  // at each safe-mode flush (dbf::TableWriter::sync_to_disk).
  void sync_to_disk(bool sync) {
    sync_ = sync;
    writer_.sync_to_disk(sync);
  }
  // Creates (or truncates) the file and writes the header up to its terminator; the field name
  // is checked, shortened and upper-cased here, with the warnings. Fatal when the file cannot
  // be created. With an encoding, the header's code page mark names it and a .CPG file beside
  // the table too.
  void create_table(const std::string& file_name, const std::string& field_name, int width);
  // --append: the table `file_name`, when there is one, opened to take records after its own;
  // false when there is none (nor a regular file of that name). Its one character field must be
  // named `field_name` (checked as create_table checks it) and be `width` wide, where they are
  // given. Fatal, the table untouched, when it is no whole table of one character field, when
  // they differ, and when its code page mark is not the encoding's.
  bool append_table(const std::string& file_name, const std::optional<std::string>& field_name,
                    std::optional<int> width);
  // Appends one record: a blank, the line (recoded when an encoding is in use), blanks up to
  // the width, and counts it. Fatal when the line is longer than the width.
  void write_record(std::string_view line);
  // Ends the file with 0x1A, puts the record count in the header and closes it.
  void finish_table();
  // Makes the file on disk a finished table (the end byte and the count) while it stays open,
  // the next record to overwrite the end byte. Fatal when a write fails; the table then stays
  // open for close_where_it_stands.
  void flush_table();
  // After a fatal error: closes the file as it stands; neither the count nor the end byte is
  // brought up to date.
  void close_where_it_stands();

  bool is_open() const { return writer_.is_open(); }
  // 32 bits, as the header holds it: a count beyond that wraps, as the file format would.
  std::uint32_t record_count() const { return writer_.record_count(); }
  // The records this run wrote.
  std::uint32_t records_added() const { return writer_.record_count() - writer_.records_before(); }
  int width() const { return width_; }
  // The name as written into the descriptor.
  const std::string& field_name() const { return field_name_; }
  // The characters that the table's encoding lacks, written as '?'.
  std::uint64_t replaced() const { return encodings_.recodes() ? recoder_.replaced() : 0; }

 private:
  // The field name as typed made valid, with the warnings.
  std::string checked_field_name(const std::string& field_name);

  Console& console_;
  DateSource today_;
  platform::FileSystem& files_;
  dbf::TableWriter writer_;
  std::string field_name_;
  int width_ = 0;
  platform::TextEncodings encodings_;
  platform::TextConverter converter_;
  platform::LineRecoder recoder_{converter_};
  bool sync_ = false;
};

}  // namespace classic
