// The main flow of tabsnap, from the command line to the exit status.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "options/summary.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "tabsnap/capture/capture_loop.h"
#include "tabsnap/capture/delimited_capture.h"
#include "tabsnap/json/json_capture.h"
#include "tabsnap/messages.h"
#include "tabsnap/run.h"
#include "tabsnap/script/script_reader.h"
#include "tabsnap/table/table_names.h"
#include "tabsnap/table/tables.h"

namespace tabsnap {

namespace {

// The one warning for the text that the table's encoding could not hold, at every end of a run.
void report_replaced(Run& run) {
  // Only a recoding replaces characters, so a count names the table's code page.
  if (run.state.characters_replaced > 0)
    warn_replaced(run.console, run.state.characters_replaced, run.settings.encodings.table->name);
}

// The ending of a run after a fatal error: the open table is finished and closed, so that the
// file left behind is complete. Failures to write are no longer reported here.
int end_after_fatal_error(Run& run) {
  finish_and_close_quietly(run);
  report_replaced(run);
  run.console.write("Fatal error.\n");
  return 1;
}

// The same for a fatal error about a file: what the system said of it on standard error too.
int end_after_fatal_error(Run& run, const FatalError& error) {
  run.console.flush();  // the numbered message first, where both streams reach one terminal
  report_file_failure(run.console_err, error.code);
  return end_after_fatal_error(run);
}

// The ending of a run that an interrupt stopped: the open table finished as at the end of the
// input, with its records so far. The interrupt itself is told at the end of the run.
int end_after_interrupt(Run& run) {
  run.state.table_to_make.clear();  // its structure never came: the old table stays
  try {
    finish_and_close(run);
  } catch (const FatalError& error) {
    return end_after_fatal_error(run, error);
  }
  report_replaced(run);
  return 0;
}

// --dry-run: the structure that the capture would infer, from the input named or standard input.
int dry_run(Run& run) {
  const RunSettings& settings = run.settings;
  if (settings.specs_on_command_line || !infers_structure(run.settings)) {
    run.console_err.write(options::usage_error(
        "tabsnap", "option '--dry-run' needs a script, or a structure to infer: --header or --infer, and no fields "
                   "given on the command line"));
    return 1;
  }
  platform::TextInput file;
  platform::TextInput& input = settings.input_from_file
                                   ? open_named_stream(run, settings.input_name, file, ErrorCode::CantOpenInput)
                                   : use_standard_input(run);
  if (run.settings.json)
    print_json_structure(run, input);
  else
    print_inferred_structure(run, input);
  input.close();
  report_replaced(run);  // what the table would lose, as the other warnings of the input say
  return 0;
}

// The options of the command line that do not go together, as the error for them; "" when they
// do. Quoted values are whole as they are, and a tab's spaces would join what a tab separates.
std::string clashing_options(const Run& run) {
  if (!run.settings.csv) return {};
  if (run.settings.rest_of_line) return "option '--rest' does not go with '--csv', whose values are whole already";
  if (run.settings.detab && run.settings.csv_separator == '\t')
    return "option '-B' does not go with '--csv=tab': the spaces of its tabs would join the values";
  return {};
}

// The run from the arguments that the long options left, to its exit status.
int run_tables(Run& run, const std::vector<std::string>& arguments, std::size_t first_operand) {
  RunSettings& settings = run.settings;
  try {
    read_arguments(run, arguments, first_operand);
    if (std::string clash = clashing_options(run); !clash.empty()) {
      run.console_err.write(options::usage_error("tabsnap", clash));
      return 1;
    }
    // A script goes through its steps, its tables written nowhere (Run::table_files).
    if (run.settings.dry_run && !settings.script_mode) return dry_run(run);

    if (settings.table_name.empty() && !settings.script_mode) fatal(run.console, ErrorCode::CantCreateFile);
    // The input file is opened before the table replaces anything, so that a wrong name, or the
    // table's own, costs no data.
    platform::TextInput input_file;
    platform::TextInput* input = nullptr;
    if (!settings.script_mode && !settings.empty_table) {
      std::string table = table_file_name(settings.table_name);
      if (settings.input_from_file)
        input = &open_input_file(run, settings.input_name, input_file, table);
      else  // redirected from the table or its backup
        refuse_file_of_table(run, run.standard_input.identity(), table, "standard input");
    }
    if (!settings.table_name.empty()) open_table(run, settings.specs_on_command_line && gives_memo_field(arguments));

    if (settings.script_mode)
      run_script(run);
    else if (settings.specs_on_command_line)
      add_field_specs(run, arguments);
    else if (!run.settings.header_line && !infers_structure(run.settings) && !run.table.appending())
      // one character field, named after the table, holding whole lines
      add_field(run, PendingField{.width = settings.field_width});

    bool captures = !settings.empty_table && !(settings.script_mode && run.state.capture_done);
    // A script's table is made once its fields are in, its input still unread: that input is
    // checked first, so that no backup replaces it.
    if (captures && settings.script_mode && has_table(run)) refuse_input_after_script(run, table_path(run));
    // A header line or the data may still give the table its fields; a script's table waits for
    // its input file to be opened.
    bool opens_input_first = captures && settings.script_mode && settings.input_from_file;
    if (!captures || (!capture_makes_fields(run) && !opens_input_first)) finish_header(run);

    if (captures) {
      if (input) {
        capture_from_file(run, settings.input_name, *input);
      } else if (settings.input_from_file) {
        capture_from_file(run, settings.input_name);
      } else {
        if (!has_table(run)) fatal(run.console, ErrorCode::InputWithoutTable);
        capture_loop(run, use_standard_input(run));
      }
    }
    finish_header(run);
    close_table(run);
    report_replaced(run);
    return 0;
  } catch (const QuitRun&) {
    report_replaced(run);
    return 0;
  } catch (const Interrupted&) {
    return end_after_interrupt(run);
  } catch (const FatalError& error) {
    return end_after_fatal_error(run, error);
  } catch (const std::bad_alloc&) {
    warn(run.console, ErrorCode::InsufficientMemory);
    return end_after_fatal_error(run);
  }
}

// --summary's lines, one per table of the run; with --strict a table that lost a value, or a
// character that the table's code page lacks, makes a run that went well end with status 2.
// Asked for none of these, nor for --quiet, a run still names each table that lost values.
int report_tables(Run& run, int status) {
  if (!run.settings.summary) {
    if (run.settings.quiet) return status;
    run.console.flush();
    for (const TableSummary& table : run.state.closed_tables)
      if (table.counts.lost_any()) run.console_err.write(options::loss_line("tabsnap", table.name, table.counts));
    return status;
  }
  run.console.flush();  // after the run's messages, where both streams reach one terminal
  bool lost = false;
  for (const TableSummary& table : run.state.closed_tables) {
    run.console_err.write(options::summary_line("tabsnap", table.name, table.counts));
    lost = lost || table.counts.lost_any();
  }
  lost = lost || run.state.characters_replaced > 0;
  bool commands_failed = run.state.commands_failed > 0;  // their output is missing from the tables
  return run.settings.strict && (lost || commands_failed) && status == 0 ? 2 : status;
}

}  // namespace

void read_arguments(Run& run, const std::vector<std::string>& arguments, std::size_t first_operand) {
  int illegal_flags = parse_arguments(arguments, run.settings, first_operand);
  for (int i = 0; i < illegal_flags; ++i) warn(run.console, ErrorCode::IllegalFlag);
}

bool names_standard_input(const std::string& name) {
  return platform::same_ignoring_case(name, "CON") || platform::same_ignoring_case(name, "STDIN");
}

platform::FileIdentity input_identity(Run& run, const std::string& name) {
  return names_standard_input(name) ? run.standard_input.identity() : run.files.identity(name);
}

platform::TextInput& use_standard_input(Run& run) {
  if (run.standard_input_is_terminal && !run.state.terminal_hint_given) {
    run.console.flush();
    run.console_err.write(platform::terminal_input_hint());
    run.console_err.flush();
    run.state.terminal_hint_given = true;
  }
  return run.standard_input;
}

void check_input_end(Run& run, const platform::TextInput& input) {
  if (input.interrupted()) throw Interrupted{};
  // A read that failed is no end of the input: the lines after it are missing from the table.
  if (input.failed()) fatal(run.console, ErrorCode::CantReadFile);
}

platform::TextInput& open_named_stream(Run& run, const std::string& name, platform::TextInput& file, ErrorCode code) {
  if (names_standard_input(name)) return use_standard_input(run);
  if (!file.open(name, run.files)) fatal(run.console, code);
  return file;
}

int run_tabsnap(Run& run, const std::vector<std::string>& command_line) {
  platform::take_file_failure();  // what failed before the run is none of its messages' business
  const options::ProgramTexts program{"tabsnap", TABSNAP_VERSION, help_text(), help_text(), ""};
  options::Start start =
      options::start_program(command_line, program, long_option_rows(), platform::is_option_lead('/'),
                             static_cast<OptionSettings&>(run.settings), [&run](const OptionSettings& settings) {
                               std::string error = check_long_options(settings);
                               return error.empty() ? run.text_converter.open(settings.encodings) : error;
                             });
  if (!start.output.empty()) run.console.write(start.output);
  if (!start.error.empty()) run.console_err.write(start.error);
  if (start.exit_status) return *start.exit_status;
  const options::ParsedArguments& parsed = start.arguments;
  // The long options are gone: the rest is read as it always was, "--" aside.
  int status = run_tables(run, parsed.remaining, parsed.first_operand);
  // An interrupt that came once the input was read ends the run the same way: the tables are
  // finished all the same, and the one who sent it learns that it came.
  if (status == 0 && platform::interrupted()) {
    run.console.flush();
    run.console_err.write(std::string("tabsnap: interrupted by ") + platform::interrupt_name() + "\n");
    status = platform::interrupted_exit_status();
  }
  return report_tables(run, status);
}

}  // namespace tabsnap
