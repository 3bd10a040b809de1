// The JSON capture on random input: a byte of options, a byte for the size of the pieces in which
// the input reaches the JSON reader, then the input. The reader must hand on the same records,
// skipped lines and refusal whatever the pieces; the whole program, run with --json on the input
// as standard input, must end with status 0 or 1, leave only finished tables, and make the same
// table with the same messages on one thread and on three.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "test_support.h"
#include "tabsnap/json/json_records.h"
#include "tabsnap/run.h"

namespace {

using fuzz::check;

// Everything the reader hands on, written out in order.
class Transcript final : public tabsnap::JsonEvents {
 public:
  void record(std::span<const tabsnap::JsonMember> members) override {
    text += "{";
    for (const tabsnap::JsonMember& member : members) {
      text += std::string(member.key) + "=" + std::to_string(static_cast<int>(member.kind)) + ":";
      text += std::string(member.text) + ";";
    }
    text += "}";
  }
  void line_skipped(const tabsnap::JsonPlace& place) override {
    text += "skip " + std::to_string(place.line) + "," + std::to_string(place.byte) + " " + place.reason + "\n";
  }
  std::string text;
};

// The reader's transcript of `input` handed out `piece` bytes at a time.
std::string read_in_pieces(const std::string& input, std::size_t piece) {
  std::size_t at = 0;
  auto next = [&](tabsnap::JsonChunk& chunk, tabsnap::JsonReadPoint) {
    if (at >= input.size()) return false;
    std::size_t size = std::min(piece, input.size() - at);
    chunk.bytes = platform::LineBytes{input.data() + at, size, platform::BytesEnd::MoreToRead, false};
    at += size;
    return true;
  };
  Transcript transcript;
  std::optional<tabsnap::JsonPlace> refused = tabsnap::read_json_records(next, transcript);
  if (refused)
    transcript.text += "refused " + std::to_string(refused->line) + "," + std::to_string(refused->byte) + " " +
                       refused->reason;
  return transcript.text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::set_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto options = provider.ConsumeIntegral<std::uint8_t>();
  const std::size_t piece = provider.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string input = provider.ConsumeRemainingBytesAsString();

  check(read_in_pieces(input, piece) == read_in_pieces(input, input.size() + 1),
        "the records depend on the pieces the input comes in");

  // The run on one thread and on three: the same table and the same messages.
  std::string table, output;
  for (const char* threads : {"--threads=1", "--threads=3"}) {
    fuzz::clear_work();
    std::vector<std::string> arguments = {"--json", "--summary", threads};
    if (options & 1) arguments.insert(arguments.end(), {"aa,c,10", "bb,n,8,2", "cc_d,d", "ee,l"});
    if (options & 4) arguments.push_back("--encoding=cp1252");
    if (options & 8) arguments.push_back("-s");
    if (options & 16) arguments.push_back("--quiet");
    arguments.push_back("t");
    testing_support::TestRun test;
    test.run.standard_input.attach(fuzz::input_descriptor(input));
    int status = test.start(arguments);
    check(status == 0 || status == 1, "exit status " + std::to_string(status));
    fuzz::check_work_files({"1252"});  // the code page file beside a cp1252 table
    std::string made = testing_support::read_bytes("t.DBF");
    if (made.size() >= 4) made.replace(1, 3, "YMD");  // the date of the last update
    if (std::string_view(threads) == "--threads=1") {
      table = made, output = test.output();
    } else {
      check(made == table, "another table on three threads");
      check(test.output() == output, "other messages on three threads");
    }
  }
  return 0;
}
