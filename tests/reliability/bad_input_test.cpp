// Bad input: bytes that no text should hold, lines and scripts far beyond the sizes the programs
// name, the limits of the 16-bit line number. No crash, no record of the wrong length, memory
// bounded, and what the rules say.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reliability.h"

namespace fs = std::filesystem;
using reliability::Launch;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

using namespace std::string_literals;

namespace {

// A NUL in a file name would end the name at the system call: "sale\0x" would open "sale", where
// a table and its memo file, both cut to that name, overwrote each other.
TEST(NulBytes, AFileNameHoldingOneNamesNoFile) {
  ScratchDir dir;
  write_bytes("s.DEF", "#FILE sale\0x\nnote m\nname c 5\n#INLINE\none\n#END\n"s);
  Launch launch;
  launch.arguments = {"-fs"};
  auto outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Tabsnap Error: Can't create file\n\aFatal error.\n");
  EXPECT_FALSE(fs::exists("sale"));

  write_bytes("s.DEF", "#FILE t\nname c 5\n#INPUT s.DEF\0x\n"s);
  outcome = reliability::run(reliability::kTabsnap, launch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Tabsnap Error: Can't open input file\n\aFatal error.\n");
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.DBF"), 0u);
}

// Memory stays bounded by the programs' own blocks, not by the length of what arrives: the peak
// of a run over ten megabytes in one line stays near that of a run over one short line.
constexpr long kMemoryAllowanceKb = 16 * 1024;

long peak_memory_kb(const std::string& program, const std::vector<std::string>& arguments, const std::string& input) {
  Launch launch;
  launch.arguments = arguments;
  launch.input = input;
  launch.measure_memory = true;
  auto outcome = reliability::run(program, launch);
  EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status;
  EXPECT_GT(outcome.peak_memory_kb, 0);
  return outcome.peak_memory_kb;
}

// A definition script whose line never ends, as binary data piped into -fcon makes it: the
// reader keeps the line's start and passes over the rest instead of holding it all.
TEST(LongLines, AScriptLineOfAnyLengthTakesBoundedMemory) {
  ScratchDir dir;
  long baseline = peak_memory_kb(reliability::kTabsnap, {"-fcon"}, "#FILE t\nx c 10\n#ECHO y\n");
  long big = peak_memory_kb(reliability::kTabsnap, {"-fcon"}, "#FILE t\nx c 10\n#ECHO " + std::string(64 << 20, 'y'));
  EXPECT_LT(big, baseline + kMemoryAllowanceKb) << "baseline " << baseline << " KB";
  EXPECT_EQ(reliability::expect_closed_table_of_first_lines("t.DBF"), 0u);
}

}  // namespace
