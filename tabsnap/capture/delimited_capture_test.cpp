// Standard input that an inferred structure reads twice: a regular file read again from where
// the run found it, anything else copied, the copy made only under a name that nothing has, held
// by the run alone and gone when the run ends, also when a fatal error ends it. The table is made
// only once the first pass has given its structure.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

#include "test_support.h"

using testing_support::names_in;
using testing_support::read_bytes;
using testing_support::records_of;
using testing_support::ScratchDir;
using testing_support::TestRun;
using testing_support::write_bytes;

namespace fs = std::filesystem;

namespace {

const std::string kInput = "name,qty\n\"Lee, Ann\",34\nBo,5\n";

// A file's bytes as a pipe gives them: read once, with no way back.
class ReadOnce final : public platform::File {
 public:
  explicit ReadOnce(const std::string& path) : file_(platform::system_files().open(path, platform::OpenMode::Read)) {}
  long long read(char* data, std::size_t size) override { return file_ ? file_->read(data, size) : -1; }
  bool write(const char*, std::size_t) override { return false; }
  bool seek(std::int64_t, bool) override { return false; }
  std::int64_t tell() override { return -1; }
  bool close() override { return file_ && file_->close(); }
  platform::FileIdentity identity() const override { return {}; }

 private:
  std::unique_ptr<platform::File> file_;
};

void read_once_as_standard_input(TestRun& t, const std::string& path) {
  t.run.standard_input.attach(std::make_unique<ReadOnce>(path));
}

}  // namespace

// A copy that cannot be written fails the first pass, before the table is made: the old table
// and its backup stay as they were.
TEST(StandardInputCopy, IsRemovedAfterAFatalErrorInEitherPass) {
  struct Case {
    const char* what;
    const char* only;  // the file that fails
    int fail_write;
    int fail_read;
    const char* message;
    std::vector<std::string> left;
  } cases[] = {
      {"the copy cannot be written", ".$$$", 1, 0, "Tabsnap Error: Can't write file\n\a", {"in.csv", "t.BAK", "t.DBF"}},
      {"the copy cannot be read back", ".$$$", 0, 1, "Tabsnap Error: Can't read file\n\a", {"in.csv", "t.BAK", "t.DBF"}},
      // A table that cannot hold its header is removed as well.
      {"the table cannot be written", ".DBF", 1, 0, "Tabsnap Error: Can't write file\n\a", {"in.csv", "t.BAK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_bytes("in.csv", kInput);
    write_bytes("t.DBF", "the old table");
    write_bytes("t.BAK", "the old backup");
    {
      TestRun t;
      t.files.only = c.only;
      t.files.fail_write = c.fail_write;
      t.files.fail_read = c.fail_read;
      read_once_as_standard_input(t, "in.csv");
      EXPECT_EQ(t.start({"--csv", "--header", "t"}), 1);
      EXPECT_TRUE(t.output().starts_with(c.message)) << t.output();
      EXPECT_TRUE(t.output().ends_with("Fatal error.\n")) << t.output();
    }
    EXPECT_EQ(names_in(), c.left);
    bool first_pass_failed = c.fail_write && std::string(c.only) == ".$$$";
    EXPECT_EQ(read_bytes("t.BAK"), first_pass_failed ? "the old backup" : "the old table");
    if (first_pass_failed) {
      EXPECT_TABLE(read_bytes("t.DBF"), "the old table");
    }
  }
}

// The copy has no name while the run reads it: what is put where its name was is never read, and
// nothing is left there. With every name taken, the run is refused before the table is touched,
// and says why.
TEST(StandardInputCopy, IsHeldByTheRunAlone) {
  {
    ScratchDir dir;
    write_bytes("in.csv", kInput);
    TestRun t;
    read_once_as_standard_input(t, "in.csv");
    t.files.after_open = [](const std::string& path) {
      if (path == "t.$$$") write_bytes(path, "other,lines\nput,here\n");
    };
    EXPECT_EQ(t.start({"--csv", "--header", "t"}), 0);
    EXPECT_EQ(records_of(read_bytes("t.DBF")), " Lee, Ann34 Bo       5");
#ifndef _WIN32
    // Windows keeps the name until the copy is closed, and takes the file away with it.
    EXPECT_EQ(read_bytes("t.$$$"), "other,lines\nput,here\n");
#endif
  }
  {
    ScratchDir dir;
    write_bytes("in.csv", kInput);
    write_bytes("t.DBF", "the old table");
    write_bytes("t.$$$", "taken");
    for (int n = 1; n < 100; ++n) write_bytes("t.$" + std::string(n < 10 ? "0" : "") + std::to_string(n), "taken");
    TestRun t;
    read_once_as_standard_input(t, "in.csv");
    EXPECT_EQ(t.start({"--csv", "--header", "t"}), 1);
    EXPECT_EQ(t.output(), "Tabsnap Error: Can't create file\n\aFatal error.\n");
    EXPECT_EQ(t.err.text(),
              "tabsnap: t.$$$: no name is free for the copy of the input: t.$$$ and t.$01 to t.$99 are all taken\n");
    EXPECT_TABLE(read_bytes("t.DBF"), "the old table");
    EXPECT_FALSE(fs::exists("t.BAK"));
  }
}

// A name that is taken, by a file, a folder or a link to nowhere, is passed over and left as it
// is; nothing is ever written through a link.
TEST(StandardInputCopy, TakesANameThatNothingHas) {
  ScratchDir dir;
  write_bytes("in.csv", kInput);
  write_bytes("t.$$$", "someone's file");
  fs::create_directory("t.$01");
  bool links = true;
  std::error_code error;
  fs::create_symlink("nowhere.txt", "t.$02", error);
  if (error) links = false;  // a system without links for this user
  TestRun t;
  read_once_as_standard_input(t, "in.csv");
  EXPECT_EQ(t.start({"--csv", "--header", "t"}), 0);
  EXPECT_EQ(t.output(), "");
  EXPECT_EQ(records_of(read_bytes("t.DBF")), " Lee, Ann34 Bo       5");
  EXPECT_EQ(read_bytes("t.$$$"), "someone's file");
  EXPECT_TRUE(fs::is_directory("t.$01"));
  EXPECT_FALSE(fs::exists("nowhere.txt"));
  std::vector<std::string> expected = {"in.csv", "t.$$$", "t.$01", "t.DBF"};
  if (links) expected.insert(expected.begin() + 3, "t.$02");
  EXPECT_EQ(names_in(), expected);
}

// A regular file is read again from where the run found it, also past lines read before the
// capture, and no copy is made: one would fail here.
TEST(StandardInputCopy, NoneForARegularFile) {
  for (std::size_t lines_before : {0, 1}) {
    SCOPED_TRACE(lines_before);
    ScratchDir dir;
    write_bytes("in.csv", (lines_before ? "seen\n" : "") + kInput);
    TestRun t;
    t.files.only = ".$$$";
    t.files.open_mode = platform::OpenMode::CreateHeld;
    t.files.fail_open = 1;
    ASSERT_TRUE(t.run.standard_input.open("in.csv"));
    platform::Line line;
    for (std::size_t i = 0; i < lines_before; ++i) ASSERT_TRUE(t.run.standard_input.read_line(line, 100));
    EXPECT_EQ(t.start({"--csv", "--header", "t"}), 0);
    EXPECT_EQ(t.output(), "");
    EXPECT_EQ(records_of(read_bytes("t.DBF")), " Lee, Ann34 Bo       5");
    EXPECT_EQ(names_in(), (std::vector<std::string>{"in.csv", "t.DBF"}));
  }
}
