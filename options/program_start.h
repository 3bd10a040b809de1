// What both programs do first, written once: the standard descriptors made ready, and the long
// options read before anything else, with the runs that end there (no arguments, an option that
// does not read, --help, --version); and the rows of the long options that both programs have.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "options/long_options.h"
#include "platform/text_encoding.h"

namespace options {

// Descriptors 0 to 2 open (on the null device where the caller left one closed), a broken pipe
// and a file size limit an error of the write instead of a signal, and the standard streams
// binary: the first step of both programs' main().
void prepare_standard_streams();

// The settings of the long options that both programs have; each program's own settings add
// theirs to these.
struct SharedSettings {
  bool help = false;
  bool version = false;
  bool summary = false;  // --summary, and --strict
  bool strict = false;   // --strict: status 2 when a table lost a value
  bool quiet = false;    // --quiet: no warnings that repeat per record
  bool sync = false;     // --sync: each table on the disk itself at its close (and safe mode's flushes)
  // --encoding, --input-encoding: the text of every table of the run, and of its input.
  platform::TextEncodings encodings;
};

// The rows of the shared options, for a program's table. --help, --summary, --strict and --quiet
// are described in the program's own words; --version and the encodings alike in both.
// A shared option that only turns its flag of SharedSettings on.
template <class Settings, bool SharedSettings::*flag>
constexpr OptionRow<Settings> shared_flag_row(std::string_view name, std::string_view help) {
  return {{name, ArgumentKind::None, "", help}, [](Settings& settings, const FoundOption&) -> std::string {
            settings.*flag = true;
            return {};
          }};
}
template <class Settings>
constexpr OptionRow<Settings> help_row(std::string_view help) {
  return shared_flag_row<Settings, &SharedSettings::help>("help", help);
}
template <class Settings>
constexpr OptionRow<Settings> version_row() {
  return shared_flag_row<Settings, &SharedSettings::version>("version", "show the version, then exit");
}
template <class Settings>
constexpr OptionRow<Settings> summary_row(std::string_view help) {
  return shared_flag_row<Settings, &SharedSettings::summary>("summary", help);
}
template <class Settings>
constexpr OptionRow<Settings> strict_row(std::string_view help) {
  return {{"strict", ArgumentKind::None, "", help}, [](Settings& settings, const FoundOption&) -> std::string {
            settings.summary = settings.strict = true;
            return {};
          }};
}
template <class Settings>
constexpr OptionRow<Settings> quiet_row(std::string_view help) {
  return shared_flag_row<Settings, &SharedSettings::quiet>("quiet", help);
}
template <class Settings>
constexpr OptionRow<Settings> sync_row() {
  return shared_flag_row<Settings, &SharedSettings::sync>(
      "sync", "each table on the disk itself, not only in its cache, when it is closed");
}
template <class Settings>
constexpr OptionRow<Settings> encoding_row() {
  return {{"encoding", ArgumentKind::Required, "NAME", "text in code page NAME (cp1252, cp850, ...) or utf-8"},
          [](Settings& settings, const FoundOption& found) {
            return platform::choose_encoding(settings.encodings, platform::EncodingUse::Table, found.value);
          }};
}
template <class Settings>
constexpr OptionRow<Settings> input_encoding_row() {
  return {{"input-encoding", ArgumentKind::Required, "NAME", "the input's encoding when it is not utf-8 (latin1, ...)"},
          [](Settings& settings, const FoundOption& found) {
            return platform::choose_encoding(settings.encodings, platform::EncodingUse::Input, found.value);
          }};
}

// The lines that --help prints after the program's own help.
template <class Settings>
std::string long_options_help(std::span<const OptionRow<Settings>> rows) {
  return "Long options:\n" + format_long_options_help(rows);
}

// A program as its start shows it.
struct ProgramTexts {
  std::string_view name;  // "tabsnap": in the version's line and the usage errors
  std::string_view version;
  std::string_view no_arguments;  // printed, with status 1, for an empty command line
  std::string_view help;          // printed for --help before the long options' lines,
  std::string_view help_gap;      // with this between them
};

// What the start gives: the output of a run that ends there and its status, or the arguments
// that are left for the program's own reading.
struct Start {
  std::optional<int> exit_status;  // set: the run ends here
  std::string output;              // for standard output
  std::string error;               // for standard error
  ParsedArguments arguments;       // without the long options, when the run goes on
};

// The start of both programs: for an empty command line the program's text and status 1; else
// the long options ("-h", "-?" and "/?" alone ask for --help too) taken into `settings`, and
// `accept(settings)` asked whether the program can do what they ask (an error text if not). An
// option that does not read, or an error of accept, is the usage error on standard error and
// status 1; then --help prints the program's help and the long options, --version its name and
// version, each with status 0.
template <class Settings, class Accept>
Start start_program(const std::vector<std::string>& command_line, const ProgramTexts& program,
                    std::span<const OptionRow<Settings>> rows, bool slash_leads_options, Settings& settings,
                    Accept&& accept) {
  Start start;
  if (command_line.empty()) {
    start.output = program.no_arguments;
    start.exit_status = 1;
    return start;
  }
  if (asks_for_help(command_line, slash_leads_options)) settings.help = true;
  start.arguments = read_long_options(command_line, rows, settings);
  std::string& error = start.arguments.error;
  if (error.empty()) error = accept(settings);
  if (!error.empty()) {
    start.error = usage_error(program.name, error);
    start.exit_status = 1;
  } else if (settings.help) {
    start.output = std::string(program.help) + std::string(program.help_gap) + long_options_help(rows);
    start.exit_status = 0;
  } else if (settings.version) {
    start.output = std::string(program.name) + " " + std::string(program.version) + "\n";
    start.exit_status = 0;
  }
  return start;
}

}  // namespace options
