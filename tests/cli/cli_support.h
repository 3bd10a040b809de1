// Runs a built program as a user would: in a scratch folder, through the shell, with standard
// input from a file and standard output and error captured separately.
//
// The programs under test are the ones this build made, unless TABSNAP_UNDER_TEST or
// CLASSIC_UNDER_TEST name others (the Windows .exe files, say); TABSNAP_RUNNER is put in front of
// every command line (for example "timeout 60 wine"). With TABSNAP_TARGET_WINDOWS set, the
// programs run on Windows rules: tests of POSIX-only behaviour skip themselves.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "help_text.h"
#include "platform/platform.h"
#include "scratch_files.h"
#include "table_bytes.h"
#include "threads_under_test.h"

namespace cli {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

inline std::string tabsnap_program() { return env_or("TABSNAP_UNDER_TEST", TABSNAP_PATH); }
inline std::string classic_program() { return env_or("CLASSIC_UNDER_TEST", CLASSIC_PATH); }

inline bool target_is_windows() { return std::getenv("TABSNAP_TARGET_WINDOWS") != nullptr; }

// Single quotes for the shell: every byte of the argument arrives unchanged.
inline std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Runs program with the arguments in the current folder, standard input redirected from the
// file `input_file`.
inline Result run_program_reading(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& input_file) {
  namespace fs = std::filesystem;
  static int counter = 0;
  std::string tag = ".cli-" + std::to_string(++counter);
  fs::path out = fs::temp_directory_path() / ("tabsnap" + tag + "-" + std::to_string(::getpid()) + ".out");
  fs::path err = out;
  err.replace_extension(".err");
  std::string line = env_or("TABSNAP_RUNNER", "");
  line += " ";
  line += shell_quote(program);
  auto append = [&line](const char* separator, const std::string& word) {
    line += separator;
    line += shell_quote(word);
  };
  for (const std::string& argument : arguments) append(" ", argument);
  append(" <", input_file);
  append(" >", out.string());
  append(" 2>", err.string());
  int raw = std::system(line.c_str());
  Result result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = testing_support::read_bytes(out);
  result.err = testing_support::read_bytes(err);
  std::error_code ignored;
  fs::remove(out, ignored);
  fs::remove(err, ignored);
  // Windows programs write their console text with CR LF; the tests compare the text alone.
  if (target_is_windows()) {
    for (std::string* text : {&result.out, &result.err}) {
      std::string plain;
      for (std::size_t i = 0; i < text->size(); ++i)
        if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n')) plain += (*text)[i];
      *text = plain;
    }
  }
  return result;
}

// Runs program with the arguments in the current folder; standard input holds `input`.
inline Result run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& input = "") {
  namespace fs = std::filesystem;
  static int counter = 0;
  fs::path in = fs::temp_directory_path() /
                ("tabsnap.cli-in-" + std::to_string(++counter) + "-" + std::to_string(::getpid()) + ".in");
  testing_support::write_bytes(in, input);
  Result result = run_program_reading(program, arguments, in.string());
  std::error_code ignored;
  fs::remove(in, ignored);
  return result;
}

inline Result tabsnap(const std::vector<std::string>& arguments, const std::string& input = "") {
  return run_program(tabsnap_program(), testing_support::with_threads_under_test(arguments), input);
}

// A run of tabsnap at a thread count: what it gave, and the table t that it made.
struct ThreadRun {
  std::string threads;
  Result result;
  std::string table;
};

// tabsnap with `arguments` (the table t last) on `input` at 1, 2 and 5 threads, each run in a
// scratch folder of its own, the run on one thread first.
inline std::vector<ThreadRun> run_at_thread_counts(const std::vector<std::string>& arguments,
                                                   const std::string& input) {
  std::vector<ThreadRun> runs;
  for (const char* threads : {"--threads=1", "--threads=2", "--threads=5"}) {
    testing_support::ScratchDir dir;
    std::vector<std::string> given = {threads};
    given.insert(given.end(), arguments.begin(), arguments.end());
    Result result = tabsnap(given, input);
    runs.push_back({threads, result, testing_support::read_bytes("t.DBF")});
  }
  return runs;
}

// Every run gave the table, the output, the messages and the status of the run on one thread.
inline void expect_the_bytes_of_one_thread(const std::vector<ThreadRun>& runs) {
  for (const ThreadRun& run : runs) {
    SCOPED_TRACE(run.threads);
    EXPECT_EQ(run.result.status, runs[0].result.status);
    EXPECT_TABLE(run.table, runs[0].table);
    EXPECT_TRUE(run.result.out == runs[0].result.out);
    EXPECT_EQ(run.result.err, runs[0].result.err);
  }
}

// Header bytes 1 to 3 hold today's date; the expected bytes carry a placeholder date that this
// replaces by the date actually written, after checking that it is today's.
inline std::string with_todays_date(std::string expected) {
  platform::Date today = platform::local_date_today();
  if (expected.size() >= 4) {
    expected[1] = static_cast<char>((today.year - 1900) & 0xFF);
    expected[2] = static_cast<char>(today.month);
    expected[3] = static_cast<char>(today.day);
  }
  return expected;
}

using Field = testing_support::TableField;

// The whole table file, dated today: table_bytes, as the built program writes it.
inline std::string table_file(const std::vector<Field>& fields, const std::vector<std::string>& records) {
  return with_todays_date(testing_support::table_bytes(fields, records));
}

// A table of one character field named `name` of `width` holding the values, as the whole file.
inline std::string one_field_table(const std::string& name, std::size_t width, const std::vector<std::string>& values) {
  std::vector<std::string> records;
  for (const std::string& value : values) {
    std::string kept = value.substr(0, width);
    records.push_back(" " + kept + std::string(width - kept.size(), ' '));
  }
  return table_file({{name, 'C', static_cast<int>(width)}}, records);
}

}  // namespace cli
