// The script reader and execute_command on random scripts, run in the work folder with the
// command interpreter and the key read replaced by fakes: a byte of options, then the script.
// The fake interpreter carries out the redirection that #PIPE writes, so the pipe file holds the
// command's text, one line per ';'-separated piece. Every file the run leaves must be a finished
// table, an empty memo file or one of the harness's own.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "test_support.h"
#include "tabsnap/run.h"
#include "tabsnap/script/commands.h"

namespace {

using fuzz::check;

// File names come only from command lines: a '/' in them is made '_' so that every file the run
// opens stays in the work folder. Other lines (field lines, inline data) keep their bytes.
std::string confined(std::string_view script) {
  std::string text(script);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t first = start;
    while (first < end && static_cast<unsigned char>(text[first]) >= 1 && static_cast<unsigned char>(text[first]) <= ' ')
      ++first;
    if (first < end && text[first] == '#')
      for (std::size_t i = first; i < end; ++i)
        if (text[i] == '/') text[i] = '_';
    start = end + 1;
  }
  return text;
}

std::set<std::string> pipe_contents;

// What the interpreter would do with "command >pipe.xyz": the file replaced by the command's output.
void fake_command(const std::string& line) {
  std::string suffix = std::string(" >") + tabsnap::kPipeFile;
  if (line.size() < suffix.size() || line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) return;
  std::string output;
  for (const std::string& piece : fuzz::split(std::string_view(line).substr(0, line.size() - suffix.size()), ';'))
    output += piece + "\n";
  // Written aside and renamed into place, as a new file: a table of that name stays whole.
  testing_support::write_bytes("pipe.new", output);
  std::filesystem::rename("pipe.new", tabsnap::kPipeFile);
  pipe_contents.insert(output);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::set_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t options = data[0];
  std::string script = confined(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  fuzz::clear_work();
  pipe_contents.clear();

  bool from_standard_input = options & 1;
  std::vector<std::string> arguments = {from_standard_input ? "-fcon" : "-fs"};
  const char* flags[] = {"-s", "-v", "-t", "-u", "-n", "-3"};
  for (int bit = 0; bit < 6; ++bit)
    if (options & (4 << bit)) arguments.push_back(flags[bit]);
  if (options & 2) arguments.push_back("t");
  if (!from_standard_input) testing_support::write_bytes("s.DEF", script);

  testing_support::TestRun test;
  test.platform.on_command = fake_command;
  test.run.standard_input.attach(
      fuzz::input_descriptor(from_standard_input ? script : std::string("first 1 12/25/87 T\nsecond 2\n\nthird\n")));
  int status = test.start(arguments);
  check(status == 0 || status == 1, "exit status " + std::to_string(status));
  check(test.platform.keys_read <= static_cast<int>(size), "keys read");

  std::set<std::string> own = pipe_contents;
  own.insert(script);
  fuzz::check_work_files(own);
  return 0;
}
