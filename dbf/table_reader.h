// The structure of a table on disk read back, for a run that adds records to it: the header,
// the field descriptors and the checks that the file is a whole table as the writer leaves it.
// Nothing is written, printed or thrown; every answer is a ReadStatus.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table_writer.h"
#include "platform/files.h"

namespace dbf {

enum class ReadStatus {
  Ok,
  Missing,          // no file of that name
  NotRegular,       // a folder, a device or a pipe: nothing to read a structure from
  CantRead,         // it cannot be opened or read
  BadVersion,       // the first byte is neither 0x03 nor 0x83 (0x83 with a memo field only)
  BadField,         // a descriptor that no dBase III table holds (type, width, name)
  BadHeaderLength,  // the header length is not that of its descriptors and terminator
  BadRecordLength,  // the record length is not the deletion flag and the fields' widths
  BadSize,          // the file is shorter than header + count x record length
};

// Reads the table at `path`. With Ok, `structure` holds it; with anything else it is untouched.
ReadStatus read_structure(const std::string& path, TableStructure& structure,
                          platform::FileSystem& files = platform::system_files());

// What is wrong with a table that read_structure refused, in a few words for a message.
std::string_view refusal_reason(ReadStatus status);

// The same for a memo file that read_next_memo_block refused.
std::string_view memo_refusal_reason(ReadStatus status);

// The memo file's next free block, from its first four bytes. A file shorter than one block or
// whose next free block lies beyond its end (and beyond the block that a file just made holds)
// is BadSize.
ReadStatus read_next_memo_block(const std::string& path, std::uint32_t& next_block,
                                platform::FileSystem& files = platform::system_files());

}  // namespace dbf
