// The services that differ between the systems, as both programs rely on them: files written
// without translation and read by our own text rules, and the command interpreter. The same
// tests run natively and, cross-built, under Windows.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "faulty_files.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/text_encoding.h"

using testing_support::NotingFiles;
using testing_support::text_of;

namespace {

namespace fs = std::filesystem;

// A fresh folder, the current one for the test's lifetime.
class ScratchDir {
 public:
  ScratchDir() {
    static std::mt19937_64 random{std::random_device{}()};
    path_ = fs::temp_directory_path() / ("tabsnap-platform-test-" + std::to_string(random()));
    fs::create_directories(path_);
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code error;
    fs::current_path(previous_, error);
    fs::remove_all(path_, error);
  }

 private:
  fs::path path_;
  fs::path previous_;
};

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(BinaryFile, WritesEveryByteUnchanged) {
  ScratchDir dir;
  const std::string bytes("a\nb\r\nc\r\x1a" "d\0e\n", 12);
  platform::BinaryFile file;
  ASSERT_TRUE(file.open("t.DBF", platform::OpenMode::Create));
  file.write(bytes.data(), bytes.size());
  ASSERT_TRUE(file.close());
  EXPECT_EQ(read_bytes("t.DBF"), bytes);
}

#ifdef __linux__
// Disk space set aside ahead of the writes changes no byte and no size, and what is left of it
// beyond the file's end is given back at the close, so that a table takes no more of the disk
// than its bytes. Where the file system sets nothing aside, only the bytes are checked.
TEST(BinaryFile, SpaceSetAsideAheadIsGivenBackAtTheClose) {
  ScratchDir dir;
  std::string bytes(3 << 20, 'r');
  for (std::size_t i = 0; i < bytes.size(); i += 977) bytes[i] = static_cast<char>('a' + i % 26);
  platform::BinaryFile file;
  ASSERT_TRUE(file.open("t.DBF", platform::OpenMode::Create));
  file.reserve_ahead(16 << 20);
  file.write(bytes.data(), 1 << 20);
  file.seek(0);  // going back and on again, as a table's header is patched
  file.write(bytes.data(), 1 << 20);
  file.write(bytes.data() + (1 << 20), bytes.size() - (1 << 20));
  file.drain();
  struct stat status {};
  ASSERT_EQ(::stat("t.DBF", &status), 0);
  EXPECT_EQ(status.st_size, static_cast<off_t>(bytes.size()));
  bool set_aside = static_cast<std::uint64_t>(status.st_blocks) * 512 >= (16u << 20);
  ASSERT_TRUE(file.close());
  EXPECT_EQ(read_bytes("t.DBF"), bytes);
  ASSERT_EQ(::stat("t.DBF", &status), 0);
  EXPECT_LT(static_cast<std::uint64_t>(status.st_blocks) * 512, bytes.size() + (1u << 20));
  if (!set_aside) GTEST_SKIP() << "the file system here sets no space aside";
}
#endif

// The same whether each write names its place in the file or goes where the file stands.
TEST(BinaryFile, UpdatesAnExistingFileInPlaceAndAppendsAtItsEnd) {
  for (bool placed : {false, true}) {
    SCOPED_TRACE(placed ? "writes placed" : "writes where the file stands");
    ScratchDir dir;
    write_bytes("t.DBF", std::string("0123\n5678\x1a", 10));
    platform::BinaryFile file;
    ASSERT_TRUE(file.open("t.DBF", platform::OpenMode::Update));
    file.write("0", 1);
    if (placed) file.place_writes();
    EXPECT_EQ(file.tell(), 1);
    file.seek(4);
    file.write("\r\n", 2);
    file.seek(9);  // before the end marker
    EXPECT_EQ(file.tell(), 9);
    file.write("9\n\x1a", 3);
    EXPECT_EQ(file.tell(), 12);
    file.seek(0);
    file.put('x');
    file.seek(12);
    file.put('!');
    EXPECT_FALSE(file.failed());
    file.seek(-1);  // before the start
    EXPECT_TRUE(file.failed());
    EXPECT_FALSE(file.close());
    EXPECT_EQ(read_bytes("t.DBF"), "x123\r\n6789\n\x1a!");
  }
}

// The buffer goes to the file where the file reaches a multiple of its size: after a move, the
// first write ends at the next boundary and the others are whole blocks, whatever pieces the
// bytes came in; a move or the close writes what the buffer holds.
TEST(BinaryFile, WritesWholeBlocksAtBlockBoundaries) {
  ScratchDir dir;
  NotingFiles files;
  platform::BinaryFile file;
  ASSERT_TRUE(file.open("t.DBF", platform::OpenMode::Create, files));
  ASSERT_EQ(file.buffer_size(), 4096u);
  std::string expected(100, 'h');
  file.write(expected.data(), 100);
  file.seek(10);
  file.write("abc", 3);
  expected.replace(10, 3, "abc");
  file.seek(100);
  for (int i = 0; i < 1500; ++i) {
    std::string piece = std::to_string(i) + ",";
    file.write(piece.data(), piece.size());
    expected += piece;
  }
  file.fill(' ', 5000);
  expected += std::string(5000, ' ');
  file.put('\x1a');
  expected += '\x1a';
  ASSERT_TRUE(file.close());
  EXPECT_EQ(read_bytes("t.DBF"), expected);
  std::vector<std::string> writes = {"write 100 at 0", "write 3 at 10", "write 3996 at 100"};
  for (std::size_t at = 4096; at + 4096 < expected.size(); at += 4096)
    writes.push_back("write 4096 at " + std::to_string(at));
  writes.push_back("write " + std::to_string(expected.size() % 4096) + " at " +
                   std::to_string(expected.size() / 4096 * 4096));
  EXPECT_EQ(files.calls, writes);
}

// A new file is made only where the name is free: a file or a folder of that name stays as it
// is, and so does a link, even one to a file that does not exist, which is never followed.
TEST(BinaryFile, CreatesANewFileOnlyWhereTheNameIsFree) {
  ScratchDir dir;
  write_bytes("taken", "keep");
  fs::create_directory("folder");
  platform::BinaryFile file;
  EXPECT_FALSE(file.open("taken", platform::OpenMode::CreateNew));
  EXPECT_FALSE(file.open("folder", platform::OpenMode::CreateNew));
  EXPECT_EQ(read_bytes("taken"), "keep");
  std::error_code error;
  fs::create_symlink("target", "link", error);
  if (!error) {
    EXPECT_FALSE(file.open("link", platform::OpenMode::CreateNew));
    EXPECT_FALSE(fs::exists("target"));
  }
  ASSERT_TRUE(file.open("new", platform::OpenMode::CreateNew));
  file.write("a\r\n", 3);
  ASSERT_TRUE(file.close());
  EXPECT_EQ(read_bytes("new"), "a\r\n");
}

// A file open for writing is held until it is closed: a second writer (here another open of
// this process's, as another run's would be) gets nothing, and its Create empties nothing.
TEST(SystemFiles, AFileOpenForWritingIsHeldUntilItIsClosed) {
  ScratchDir dir;
  platform::FileSystem& files = platform::system_files();
  write_bytes("t.DBF", "old");
  EXPECT_FALSE(files.in_use("t.DBF"));
  for (platform::OpenMode mode : {platform::OpenMode::Update, platform::OpenMode::Create}) {
    std::unique_ptr<platform::File> writer = files.open("t.DBF", mode);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("new", 3));
    EXPECT_TRUE(files.in_use("t.DBF"));
    EXPECT_FALSE(files.open("t.DBF", platform::OpenMode::Create));
    EXPECT_FALSE(files.open("t.DBF", platform::OpenMode::Update));
    EXPECT_TRUE(files.open("t.DBF", platform::OpenMode::Read));  // readers still read it
    EXPECT_EQ(read_bytes("t.DBF"), "new");
    ASSERT_TRUE(writer->close());
    EXPECT_FALSE(files.in_use("t.DBF"));
  }
  EXPECT_FALSE(files.in_use("missing.DBF"));
}

TEST(FileIdentity, OneFileByAnyNameAndNoOther) {
  ScratchDir dir;
  platform::FileSystem& files = platform::system_files();
  fs::create_directory("sub");
  write_bytes("a.txt", "a");
  write_bytes("b.txt", "a");
  platform::FileIdentity a = files.identity("a.txt");
  EXPECT_TRUE(a.known);
  EXPECT_TRUE(platform::same_file(a, files.identity("./a.txt")));
  EXPECT_TRUE(platform::same_file(a, files.identity("sub/../a.txt")));
  EXPECT_FALSE(platform::same_file(a, files.identity("b.txt")));  // same bytes, other file
  EXPECT_FALSE(files.identity("missing.txt").known);
  EXPECT_FALSE(platform::same_file(files.identity("missing.txt"), files.identity("missing.txt")));

  platform::BinaryFile written;  // an open file is the file of its name
  ASSERT_TRUE(written.open("a.txt", platform::OpenMode::Update));
  EXPECT_TRUE(platform::same_file(written.identity(), a));
  platform::TextInput read;
  ASSERT_TRUE(read.open("./a.txt"));
  EXPECT_TRUE(platform::same_file(read.identity(), written.identity()));
  read.close();
  EXPECT_FALSE(read.identity().known);
  written.close();
}

TEST(RunShell, CarriesOutTheLinesRedirectionAndWaitsForTheCommand) {
  ScratchDir dir;
  ASSERT_TRUE(platform::run_shell("echo captured>pipe.xyz").succeeded());
  // The interpreter writes its own line ends (CR LF on Windows); read as text they are the same.
  EXPECT_EQ(text_of("pipe.xyz"), "captured\n");
}

TEST(RunShell, TellsTheCommandsExitStatus) {
  ScratchDir dir;
  platform::CommandOutcome outcome = platform::run_shell("exit 3");
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_status, 3);
  EXPECT_FALSE(outcome.succeeded());
  EXPECT_TRUE(platform::run_shell("exit 0").succeeded());
#ifndef _WIN32
  outcome = platform::run_shell("kill -TERM $$");
  EXPECT_EQ(outcome.signal, 15);
  EXPECT_FALSE(outcome.succeeded());
#endif
}

#ifdef _WIN32
namespace {
// Sets COMSPEC (or removes it for an empty value) for one test and restores it afterwards.
class ComspecAs {
 public:
  explicit ComspecAs(const char* value) {
    const char* old = std::getenv("COMSPEC");
    if (old) saved_ = old;
    had_ = old != nullptr;
    _putenv_s("COMSPEC", value);
  }
  ~ComspecAs() { _putenv_s("COMSPEC", had_ ? saved_.c_str() : ""); }

 private:
  std::string saved_;
  bool had_ = false;
};
}  // namespace

TEST(RunShell, AnInterpreterThatCannotBeStartedIsTheOnlyFailure) {
  ScratchDir dir;
  ComspecAs missing("C:\\no such folder\\cmd.exe");
  EXPECT_FALSE(platform::run_shell("echo never>pipe.xyz").started);
  EXPECT_FALSE(fs::exists("pipe.xyz"));
}

TEST(RunShell, WithoutComspecTheCommandPromptRunsTheLine) {
  ScratchDir dir;
  ComspecAs unset("");
  ASSERT_TRUE(platform::run_shell("echo captured>pipe.xyz").succeeded());
  EXPECT_EQ(text_of("pipe.xyz"), "captured\n");
}
#endif
