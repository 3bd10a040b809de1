// TableFile, the one table that tabsnap has open: creating it with its header, adding field
// descriptors, finishing the header, the safe-mode flush, closing, and the backup of a file that
// is about to be recreated.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "tabsnap/table/dbf_layout.h"

namespace tabsnap {

struct Run;

// The in-memory image of the file's first 32 bytes; it also holds the running record count.
struct TableHeader {
  std::uint8_t version = dbf::kVersionPlain;
  std::uint8_t year = 0;  // year - 1900, kept to its low 8 bits
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint32_t record_count = 0;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;

  std::array<unsigned char, dbf::kHeaderSize> bytes() const;
};

struct TableFile {
  platform::BinaryFile stream;
  bool table_open = false;
  bool header_finished = false;
  TableHeader header;
  std::int64_t saved_position = 0;
  std::string file_name;  // as created; a script names the next table before this one closes
};

enum class BackupKind { Table, Memo };

// Appends ".DBF" to a table name that holds no "." anywhere, as open_table does.
void complete_table_name(std::string& name);
void open_table(Run& run);
void add_field(Run& run);
void finish_header(Run& run);
void close_table(Run& run);
void safe_flush(Run& run);
void backup_existing(const std::string& name, BackupKind kind);
// The name a backup of `name` gets: the folder stays, and in the last component the part
// before its first "." is followed by ".BAK" or ".BTK".
std::string backup_name(const std::string& name, BackupKind kind);
void install_buffer(Run& run, platform::BinaryFile& stream);

// Any write to the table that has failed so far ends the run with "Can't write file".
void check_table_writes(Run& run);

}  // namespace tabsnap
