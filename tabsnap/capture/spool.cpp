#include "tabsnap/capture/spool.h"

#include "platform/platform.h"
#include "tabsnap/capture/line_source.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"

namespace tabsnap {

namespace {

// Where the second pass can read `input` again, when it is standard input from a regular file
// that the run writes nothing to while it reads: not the table (a script can make the table that
// standard input comes from) and not standard output or error, which the second pass writes
// to. -1 when it must be copied.
std::int64_t rereadable_start(Run& run, platform::TextInput& input, CaptureKind kind) {
  if (kind != CaptureKind::Input) return -1;
  platform::FileIdentity read = input.identity();
  if (platform::same_file(read, run.table.identity()) || platform::same_file(read, platform::identity_of_descriptor(1)) ||
      platform::same_file(read, platform::identity_of_descriptor(2)))
    return -1;
  return input.reread_position();
}

}  // namespace

Spool::Spool(Run& run) : run_(run) {
  if (!create(run.table.path())) fatal(run.console, ErrorCode::CantCreateFile);
  if (!file_.set_buffer(1 << 16)) fatal(run.console, ErrorCode::InsufficientMemory);
}

Spool::~Spool() {
  file_.close();
  if (!path_.empty()) run_.files.remove(path_);  // a spool that cannot be removed is left: no message from here
}

void Spool::finish() {
  if (!file_.close() || file_.failed()) fatal(run_.console, ErrorCode::CantWriteFile);
}

// A new file named as the table with the extension .$$$, or .$01 to .$99 when that name is
// taken. Only a file made here is ever written or removed: a file, folder or link that has the
// name already is left as it is.
bool Spool::create(const std::string& table) {
  std::size_t name_start = 0;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (platform::is_path_separator(table[i])) name_start = i + 1;
  std::size_t dot = table.rfind('.');
  std::string stem = table.substr(0, dot != std::string::npos && dot >= name_start ? dot : table.size());
  for (int n = 0; n < 100; ++n) {
    std::string name = stem + ".$";
    if (n == 0)
      name += "$$";
    else
      name.append(1, static_cast<char>('0' + n / 10)).append(1, static_cast<char>('0' + n % 10));
    if (file_.open(name, platform::OpenMode::CreateNew, run_.files)) {
      path_ = name;
      return true;
    }
  }
  return false;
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
  if (spool_) spool_->finish();
  if (!again_.open(spool_ ? spool_->path() : reopen_, run_.files)) fatal(run_.console, ErrorCode::CantOpenInput);
  // The named file, read from its start again, begins with the mark again; the spool, and the
  // position read again, begin after it.
  if (!spool_) skip_byte_order_mark(again_, run_.options.encodings, true);
  return again_;
}

}  // namespace tabsnap
