// The copy of standard input that an inferred structure reads twice: made only under a name that
// nothing has, and gone when the run ends, also when a fatal error ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace

TEST(StandardInputCopy, IsRemovedAfterAFatalErrorInEitherPass) {
  struct Case {
    const char* what;
    const char* only;  // the file that fails
    int fail_write;
    int fail_read;
    const char* message;
    std::vector<std::string> left;
  } cases[] = {
      {"the copy cannot be written", ".$$$", 1, 0, "Tabsnap Error: Can't write file\n\a", {"in.csv", "t.DBF"}},
      {"the copy cannot be read back", ".$$$", 0, 1, "Tabsnap Error: Can't read file\n\a", {"in.csv", "t.DBF"}},
      // A table that cannot hold its header is removed as well.
      {"the table cannot be written", ".DBF", 1, 0, "Tabsnap Error: Can't write file\n\a", {"in.csv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_bytes("in.csv", kInput);
    {
      TestRun t;
      t.files.only = c.only;
      t.files.fail_write = c.fail_write;
      t.files.fail_read = c.fail_read;
      ASSERT_TRUE(t.run.standard_input.open("in.csv"));
      EXPECT_EQ(t.start({"--csv", "--header", "t"}), 1);
      EXPECT_TRUE(t.output().starts_with(c.message)) << t.output();
      EXPECT_TRUE(t.output().ends_with("Fatal error.\n")) << t.output();
    }
    EXPECT_EQ(names_in(), c.left);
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
  ASSERT_TRUE(t.run.standard_input.open("in.csv"));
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
