#include "tabsnap/capture/spool.h"

#include "platform/platform.h"
#include "tabsnap/capture/line_source.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/table/tables.h"

namespace tabsnap {

namespace {

// Where the second pass can read `input` again, when it is standard input from a regular file
// that the run writes nothing to while it reads: not the table (a script can make the table that
// standard input comes from) and not standard output or error, which the second pass writes
// to. -1 when it must be copied.
std::int64_t rereadable_start(Run& run, platform::TextInput& input, CaptureKind kind) {
  if (kind != CaptureKind::Input) return -1;
  platform::FileIdentity read = input.identity();
  if (platform::same_file(read, run.files.identity(table_path(run))) ||
      platform::same_file(read, platform::identity_of_descriptor(1)) ||
      platform::same_file(read, platform::identity_of_descriptor(2)))
    return -1;
  return input.reread_position();
}

}  // namespace

Spool::Spool(Run& run) : run_(run) {
  create(table_path(run));
  if (!file_.set_buffer(1 << 16)) fatal(run.console, ErrorCode::InsufficientMemory);
}

std::unique_ptr<platform::File> Spool::finish() {
  std::unique_ptr<platform::File> file = file_.release();
  if (!file) fatal(run_.console, ErrorCode::CantWriteFile);
  if (!file->seek(0, false)) fatal(run_.console, ErrorCode::CantReadFile);
  return file;
}

// A new file named as the table with the extension .$$$, or .$01 to .$99 when that name is
// taken. Only a file made here is ever written or removed: a file, folder or link that has the
// name already is left as it is. When every name is taken the run says so.
void Spool::create(const std::string& table) {
  std::size_t name_start = 0;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (platform::is_path_separator(table[i])) name_start = i + 1;
  std::size_t dot = table.rfind('.');
  std::string stem = table.substr(0, dot != std::string::npos && dot >= name_start ? dot : table.size());
  bool all_taken = true;
  for (int n = 0; n < 100; ++n) {
    std::string name = stem + ".$";
    if (n == 0)
      name += "$$";
    else
      name.append(1, static_cast<char>('0' + n / 10)).append(1, static_cast<char>('0' + n % 10));
    if (file_.open(name, platform::OpenMode::CreateHeld, run_.files)) return;
    all_taken = all_taken && run_.files.kind(name) != platform::FileKind::Missing;
  }
  warn(run_.console, ErrorCode::CantCreateFile);
  if (all_taken) {
    run_.console.flush();
    run_.console_err.write("tabsnap: " + stem + ".$$$: no name is free for the copy of the input: " + stem +
                           ".$$$ and " + stem + ".$01 to " + stem + ".$99 are all taken\n");
  }
  throw FatalError{ErrorCode::CantCreateFile};
}

TwoReadings::TwoReadings(Run& run, platform::TextInput& input, CaptureKind kind, const std::string& reopen)
    : run_(run), input_(input), reopen_(reopen), start_(reopen.empty() ? rereadable_start(run, input, kind) : -1) {
  if (start_ < 0 && (reopen.empty() || run.files.kind(reopen) != platform::FileKind::Regular)) spool_.emplace(run);
}

platform::TextInput& TwoReadings::second() {
  if (start_ >= 0) {
    if (!input_.reread_from(start_)) fatal(run_.console, ErrorCode::CantReadFile);
    return input_;
  }
  if (spool_) {
    again_.attach(spool_->finish());
    return again_;
  }
  if (!again_.open(reopen_, run_.files)) fatal(run_.console, ErrorCode::CantOpenInput);
  // The named file, read from its start again, begins with the mark again; the spool, and the
  // position read again, begin after it.
  skip_byte_order_mark(again_, run_.settings.encodings, true);
  return again_;
}

}  // namespace tabsnap
