// Windows half of the platform layer.
//
// Standard input is switched to binary mode: the programs apply their own text rules to it (a CR
// before LF dropped, 0x1A ends the input), so that a line reads the same on both systems, and a
// lone CR or a byte after a 0x1A inside a long line are seen as they are. Standard output and
// standard error stay in text mode, so console messages end their lines with CR LF as those of
// other Windows programs do; tables are never written through them.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/native_files.h"
#include "platform/platform.h"

namespace platform {

Date local_date_today() {
  // The system's own clock and zone. The CRT's localtime would read a TZ variable, and a TZ set
  // in the POSIX form ("Europe/Berlin") quietly gives it UTC instead.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

namespace {

// A copy of one of our standard handles that the child may inherit; null when there is none.
HANDLE inheritable_copy(DWORD which) {
  HANDLE original = GetStdHandle(which);
  if (original == nullptr || original == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  HANDLE self = GetCurrentProcess();
  if (!DuplicateHandle(self, original, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) return nullptr;
  return copy;
}

}  // namespace

CommandOutcome run_shell(const std::string& command_line) {
  const char* named = std::getenv("COMSPEC");
  std::string interpreter = named && *named ? named : "cmd.exe";
  // The line goes to the interpreter as it was written, after "/c", as if typed at its prompt.
  // The interpreter's name is quoted for a path with blanks ("C:\Program Files\...").
  std::string line = "\"" + interpreter + "\" /c " + command_line;
  std::vector<char> writable(line.begin(), line.end());
  writable.push_back('\0');

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable_copy(STD_INPUT_HANDLE);
  startup.hStdOutput = inheritable_copy(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable_copy(STD_ERROR_HANDLE);

  PROCESS_INFORMATION child{};
  // No application name: the interpreter is looked for as a typed command would be, in the
  // system folders and along PATH, which also finds "cmd.exe" when COMSPEC is unset.
  bool started = CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                &child) != 0;
  for (HANDLE copy : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (copy) CloseHandle(copy);
  if (!started) return {};
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD exit_code = 0;
  CommandOutcome outcome;
  outcome.started = true;
  if (GetExitCodeProcess(child.hProcess, &exit_code)) outcome.exit_status = static_cast<int>(exit_code);
  CloseHandle(child.hProcess);
  return outcome;
}

void read_key_no_echo() {
  // _getch reads the console, not standard input. Without a console (a batch run, a service,
  // CI) there is nobody to press a key, and it must neither wait nor take captured input.
  HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  bool is_console = GetConsoleMode(console, &mode) != 0;
  CloseHandle(console);
  if (!is_console) return;
  int key = _getch();
  // A function or arrow key arrives as a prefix and a second code; both belong to one key.
  if (key == 0 || key == 0xE0) _getch();
}

bool is_option_lead(char c) { return c == '-' || c == '/'; }

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

namespace {
FileIdentity identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) return {};
  return {true, information.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}
}  // namespace

FileIdentity native::identity_of(const std::string& path) {
  // No access asked for: only the file's information is read, also of a file open elsewhere.
  HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  FileIdentity identity = identity_of_handle(handle);
  CloseHandle(handle);
  return identity;
}

// Opening a named pipe that no server offers fails at once here: nothing waits.
int native::open_for_reading(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY); }

// The share mode is the lock: while the file is open so, no other process opens it for writing
// (which its own truncation would come after), and readers still read it.
int native::open_for_writing(const std::string& path, OpenMode mode) {
  int flags = _O_BINARY | _O_NOINHERIT;
  switch (mode) {
    case OpenMode::Create: flags |= _O_WRONLY | _O_CREAT | _O_TRUNC; break;
    case OpenMode::CreateNew: flags |= _O_WRONLY | _O_CREAT | _O_EXCL; break;
    // Removed by the system when its last handle closes, also when the process is ended.
    case OpenMode::CreateHeld: flags |= _O_RDWR | _O_CREAT | _O_EXCL | _O_TEMPORARY; break;
    case OpenMode::Update:
    case OpenMode::Read: flags |= _O_RDWR; break;
  }
  int fd = -1;
  if (_sopen_s(&fd, path.c_str(), flags, _SH_DENYWR, _S_IREAD | _S_IWRITE) == 0) return fd;
  if (_doserrno == ERROR_SHARING_VIOLATION) errno = EWOULDBLOCK;  // not EACCES: the file is held
  return -1;
}

// No space is set aside on Windows: its way (SetFileInformationByHandle with FileAllocationInfo)
// waits for a measurement there that shows it worth having.
bool native::reserve_space(int, std::int64_t, std::int64_t) { return false; }
bool native::give_back_reserved_space(int) { return true; }

bool native::sync_descriptor(int fd) {
  if (fd < 0) return false;
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (FlushFileBuffers(handle)) return true;
  // A console or a pipe has no disk behind it.
  DWORD error = GetLastError();
  if (error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_FUNCTION) return true;
  errno = EIO;
  return false;
}

// FlushFileBuffers of a file writes its own metadata too; a folder can be flushed only by a
// program with backup rights, so its entries are left to the file system's journal.
bool native::sync_folder(const std::string&) { return true; }

bool native::held_by_a_writer(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(handle);
  return false;
}

// rename() of the C library refuses a name that is taken; a backup replaces the older one.
bool native::rename_replacing(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  switch (GetLastError()) {  // the reason, as errno tells it on POSIX
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    default: errno = EIO; break;
  }
  return false;
}

FileIdentity identity_of_descriptor(int fd) {
  if (fd < 0) return {};
  return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

void use_binary_stdio() { _setmode(_fileno(stdin), _O_BINARY); }

void open_missing_standard_streams() {
  const struct {
    DWORD which;
    int fd;
    std::FILE* stream;
    const char* mode;
  } standard_streams[] = {{STD_INPUT_HANDLE, 0, stdin, "r"},
                          {STD_OUTPUT_HANDLE, 1, stdout, "w"},
                          {STD_ERROR_HANDLE, 2, stderr, "w"}};
  for (const auto& standard : standard_streams) {
    HANDLE handle = GetStdHandle(standard.which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    int null_device = _open("NUL", standard.fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null_device < 0) continue;
    if (null_device != standard.fd) {
      _dup2(null_device, standard.fd);
      _close(null_device);
    }
    SetStdHandle(standard.which, reinterpret_cast<HANDLE>(_get_osfhandle(standard.fd)));
    // A stream that found no descriptor at start is bound to the null device as well.
    if (_fileno(standard.stream) != standard.fd) std::freopen("NUL", standard.mode, standard.stream);
  }
}

const char* terminal_input_hint() { return "reading lines from the terminal; end with Ctrl-Z, then Enter\n"; }

bool is_terminal(std::FILE* stream) {
  // _isatty is true for NUL too, which is a character device; only a console is a terminal.
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace platform
