#include "tabsnap/table/memo_file.h"

#include "platform/files.h"
#include "platform/platform.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/table/dbf_layout.h"
#include "tabsnap/table/table_file.h"

namespace tabsnap {

std::string memo_file_name(const std::string& table_name) {
  std::string name = table_name;
  if (!name.empty()) name.back() = 'T';
  return name;
}

void create_memo_file(Run& run) {
  TableFile& table = run.table;
  std::int64_t position = table.stream.tell();
  std::string name = memo_file_name(run.settings.table_name);
  table.header.version = dbf::kVersionWithMemo;
  run.settings.memo_pending = false;
  table.stream.seek(dbf::kVersionOffset);
  table.stream.put(static_cast<char>(dbf::kVersionWithMemo));
  table.stream.seek(position);
  check_table_writes(run);

  // A table whose name ends in "T" (x.T, or x.dbt where the file system ignores case) would get
  // itself as its memo file: backing that up or truncating it would destroy the open table.
  require(run, !platform::same_file(platform::identity_of(name), table.stream.identity()), ErrorCode::CantCreateMemo);
  if (!run.settings.no_backup) backup_existing(name, BackupKind::Memo);
  platform::BinaryFile memo;
  require(run, memo.open(name, "wb"), ErrorCode::CantCreateMemo);
  require(run, memo.buffer_size() > 0, ErrorCode::InsufficientMemory);
  // Readers take the first four bytes as the next free block; block 0 is this header.
  unsigned char block[dbf::kMemoBlockSize] = {};
  dbf::put_u32(block, 1);
  memo.write(reinterpret_cast<const char*>(block), sizeof block);
  if (!memo.close()) {
    platform::remove_file(name);  // a memo file cut short is no memo file: readers refuse it
    require(run, false, ErrorCode::CantWriteFile);
  }
}

}  // namespace tabsnap
