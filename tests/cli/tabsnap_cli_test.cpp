#include <gtest/gtest.h>

#include "cli_support.h"

using testing_support::read_bytes;
using testing_support::ScratchDir;

namespace {

std::string descriptor(const std::string& name, char type, int width, int decimals) {
  std::string d(32, '\0');
  d.replace(0, name.size(), name);
  d[11] = type;
  d[16] = static_cast<char>(width);
  d[17] = static_cast<char>(decimals);
  return d;
}

std::string header(unsigned version, unsigned count, unsigned header_length, unsigned record_length) {
  std::string h(32, '\0');
  h[0] = static_cast<char>(version);
  h[1] = 87, h[2] = 12, h[3] = 25;  // replaced by today's date
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  h[8] = static_cast<char>(header_length & 0xFF), h[9] = static_cast<char>(header_length >> 8);
  h[10] = static_cast<char>(record_length & 0xFF), h[11] = static_cast<char>(record_length >> 8);
  return h;
}

}  // namespace

TEST(TabsnapCli, NoArgumentsPrintsTheHelpAndFails) {
  ScratchDir dir;
  auto result = cli::tabsnap({});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.substr(0, 72), "\nCreates, and captures external program output in, dBase III .DBF files\n");
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TabsnapCli, TheOverviewsDirectoryTable) {
  ScratchDir dir;
  auto result = cli::tabsnap({"-t", "name,c,8", "ext,c,3", "size,n,8", "dir"}, "report txt 12345\n\nfoo c 12\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  std::string expected = header(3, 2, 129, 20) + descriptor("NAME", 'C', 8, 0) + descriptor("EXT", 'C', 3, 0) +
                         descriptor("SIZE", 'N', 8, 0) + "\r" + " report  txt   12345" + " foo     c        12" +
                         "\x1a";
  EXPECT_EQ(read_bytes("dir.DBF"), cli::with_todays_date(expected));
}
