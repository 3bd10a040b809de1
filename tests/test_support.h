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
#include "help_text.h"
#include "platform/platform.h"
#include "scratch_files.h"
#include "table_bytes.h"
#include "tabsnap/capture/capture_plan.h"
#include "tabsnap/console.h"
#include "tabsnap/run.h"
#include "tabsnap/table/tables.h"

namespace testing_support {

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

  // The table steps as the drivers call them: the table `name` opened in the current folder with
  // the settings made so far, a field added, a line stored as a capture stores it (with the run's
  // fields, delimiters, date order and flags), the header finished and the table closed.
  void open_table(const std::string& name) {
    run.settings.table_name = name;
    tabsnap::open_table(run);
  }
  void add_field(const tabsnap::FieldDef& field) { tabsnap::add_field(run, field); }
  void add_record(std::string_view line) {
    tabsnap::write_record(tabsnap::record_sink(run), tabsnap::record_rules(run, tabsnap::capture_plan(run)), line);
  }
  void finish_and_close() {
    tabsnap::finish_header(run);
    tabsnap::close_table(run);
  }
};

// Opens the table `name` in the current folder with the given fields and finishes its header,
// ready for records.
inline void open_table_with(tabsnap::Run& run, const std::string& name, const std::vector<tabsnap::FieldDef>& fields) {
  run.settings.table_name = name;
  tabsnap::open_table(run);
  for (const tabsnap::FieldDef& field : fields) tabsnap::add_field(run, field);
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

}  // namespace testing_support
