// Small helpers shared by the tests: a fresh run with a fixed date and a recording platform,
// a scratch folder, and whole-file reads.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "faulty_files.h"
#include "platform/platform.h"
#include "scratch_files.h"
#include "table_bytes.h"
#include "tabsnap/capture/capture_plan.h"
#include "tabsnap/console.h"
#include "tabsnap/run.h"
#include "tabsnap/table/tables.h"

namespace testing_support {

// The help text, all 22 lines, as tabsnap prints it.
inline const char* const kHelp =
    "\n"
    "Creates, and captures external program output in, dBase III .DBF files\n"
    " \n"
    "-T : trim blank lines \t-B[n] : detab to n spaces\t-D[D]<del> : delims\n"
    "-E : empty DBF file \t-K<n> : skip n lines \t\t-V : verbose\n"
    "-S : safer (and slower)\t-3 : make dBase 3, not Plus\t-G<str> : ignore str\n"
    "-I<file> : take input from file instead of from stdin\t-U : no backup\n"
    "-F<file> : make DBF file from script file\t\t-N : empty num field<>0\n"
    " \n"
    "dir | tabsnap -v-t name,c,8 ext,c,3 size,n,8 date,d time,c,6 dir\n"
    "  (creates dBase file DIR.DBF from output of DOS directory)\n"
    "tabsnap -s -itabsnap.txt doc  (DOC.DBF, char field DOC, 78 wide, safe,\n"
    "  input from tabsnap.txt)\n"
    "tabsnap -finvoice.def  (makes DBF from commands in script invoice.def)\n"
    "run tabsnap -v-s -b4 test < tabsnap.c  (makes TEST.DBF from\n"
    "  tabsnap.c, verbose & safe, 4 spaces per detab)\n"
    " \n"
    "Some script commands: #file <dbffile>, #close <dbffile>, #input <filename>,\n"
    "  #echo <msg>, #inline [until #end], #wait, #help, #safe, #verbose, #empty,\n"
    "  #run <dos cmd>, #delim <input delims>, #quit, #pipe <cmd>, #skip <lines>\n"
    "To specify fields: <name>,<type>,<size>,[decimals]\n"
    " \n";

// The empty memo file: one 512-byte block naming block 1 as the next free one.
inline const std::string kEmptyMemo = std::string("\x01\0\0\0", 4) + std::string(508, '\0');

class FakePlatform : public platform::Services {
 public:
  platform::Date date{1987, 12, 25};
  std::vector<std::string> commands;     // every line given to the interpreter
  bool interpreter_starts = true;
  int exit_status = 0;  // of every command
  std::function<void(const std::string&)> on_command;  // optional effect of a command
  int keys_read = 0;

  platform::Date today() override { return date; }
  platform::CommandOutcome run_shell(const std::string& line) override {
    commands.push_back(line);
    if (!interpreter_starts) return {};
    if (on_command) on_command(line);
    return {true, exit_status, 0};
  }
  void read_key() override { ++keys_read; }
};

// A run whose console output is kept as text, and whose files fail where a test says.
struct TestRun {
  tabsnap::Console out;
  tabsnap::Console err;
  FakePlatform platform;
  FaultyFiles files;
  tabsnap::Run run{out, err, platform, files};

  int start(const std::vector<std::string>& arguments) { return tabsnap::run_tabsnap(run, arguments); }
  const std::string& output() const { return out.text(); }
};

// Opens the table `name` in the current folder with the given fields and finishes its header,
// ready for records.
inline void open_table_with(tabsnap::Run& run, const std::string& name, const std::vector<tabsnap::FieldDef>& fields) {
  run.settings.table_name = name;
  tabsnap::open_table(run);
  for (const tabsnap::FieldDef& field : fields) {
    run.pending = field;
    tabsnap::add_field(run);
  }
  tabsnap::finish_header(run);
}

// The fatal error that the call raised, after checking that it raised one.
inline tabsnap::ErrorCode fatal_error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const tabsnap::FatalError& error) {
    return error.code;
  }
  ADD_FAILURE() << "no fatal error";
  return tabsnap::ErrorCode::IllegalFlag;
}

// One record for the line in the open table, converted with the run's fields, delimiters, date
// order and flags, as a capture converts it.
inline void add_record(tabsnap::Run& run, std::string_view line) {
  tabsnap::write_record(tabsnap::record_sink(run), tabsnap::record_rules(run), line);
}

// The records of a table file's bytes: what lies between the header and the end marker.
inline std::string records_of(const std::string& file) {
  if (file.size() < 12) return {};
  std::size_t header_length = static_cast<unsigned char>(file[8]) | static_cast<unsigned char>(file[9]) << 8;
  std::size_t end = file.size() - (file.back() == '\x1a' ? 1 : 0);
  return header_length <= end ? file.substr(header_length, end - header_length) : std::string();
}

}  // namespace testing_support
