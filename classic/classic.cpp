#include "classic/classic.h"

#include <cstdio>
#include <optional>

#include "options/summary.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/text_encoding.h"

namespace classic {

namespace {

// Far beyond any width, and well inside a long: reading more digits changes nothing.
constexpr long kWidthReadCap = 1'000'000;

bool is_blank(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte == ' ' || (byte >= 0x01 && byte <= 0x1F);
}

bool holds_nonblank(std::string_view text) {
  for (char c : text)
    if (!is_blank(c)) return true;
  return false;
}

// The mode of a flag letter, in either case; none for any other character.
std::optional<ClassicMode> mode_for_flag(char letter) {
  switch (letter) {
    case 'S': case 's': return ClassicMode::safe;
    case 'T': case 't': return ClassicMode::trim;
    case 'E': case 'e': return ClassicMode::empty;
    case 'F': case 'f': return ClassicMode::field_file;
    default: return std::nullopt;
  }
}

// Reads the arguments into the run: mode, table name, field name and width, with the width's
// warnings. A first argument that came after "--" holds no flag.
void read_arguments(ClassicRun& run, const std::vector<std::string>& arguments, bool first_is_operand) {
  std::string first = arguments[0];
  if (!first_is_operand && !first.empty() && platform::is_option_lead(first[0])) {
    std::optional<ClassicMode> mode = first.size() > 1 ? mode_for_flag(first[1]) : std::nullopt;
    if (!mode) fatal_error(run.console, "illegal flag");
    run.mode = *mode;
    first.erase(0, 2);
  }
  run.table_name = first;
  // A table in another folder is named after its file alone: a separator never makes a valid name.
  run.field_name = arguments.size() > 1 ? arguments[1] : platform::file_name_part(first);
  run.field_name_given = arguments.size() > 1;
  run.width_given = arguments.size() > 2;

  long width = arguments.size() > 2 ? read_width(arguments[2]) : kDefaultWidth;
  if (width < kMinWidth) {
    show_error(run.console, "field too narrow: using default 78");
    width = kDefaultWidth;
  } else if (width > kMaxWidth) {
    show_error(run.console, "field too wide: using max 254");
    width = kMaxWidth;
  }
  run.width = static_cast<int>(width);
}

// The field definition file is not read yet; only whether it opens decides the message.
[[noreturn]] void refuse_field_file(ClassicRun& run) {
  const std::string& name = run.table_name;
  if (!run.files.open(name, platform::OpenMode::Read)) fatal_error(run.console, name + ": can't open");
  fatal_error(run.console, "FILEDEF not yet implemented");
}

void capture(ClassicRun& run) {
  if (run.mode == ClassicMode::empty) return;
  if (run.input_is_terminal) run.errors.write(platform::terminal_input_hint());
  run.input.attach(run.input_fd);
  // One character more than the width is enough to tell that a line does not fit. Recoded,
  // one character of the table may take up to four bytes of the input.
  const std::size_t limit = (static_cast<std::size_t>(run.width) + 1) * (run.options.encodings.recodes() ? 4 : 1);
  ClassicTable& table = run.table;
  std::string line;
  if (run.mode == ClassicMode::trim) {
    while (read_nonblank_line(run.input, line, limit)) table.write_record(line);
  } else {
    while (run.input.read_line(line, limit)) {
      table.write_record(line);
      // After records 1, 9, 17, ...: the first record is on disk as soon as it is read.
      if (run.mode == ClassicMode::safe && (table.record_count() - 1) % 8 == 0) table.flush_table();
    }
  }
  // A read that failed is no end of the input: the lines after it are missing from the table.
  if (run.input.failed()) fatal_error(run.console, "Can't read file");
}

// The one warning, at the end of the run, for the characters that the table's encoding lacks.
void report_replaced(ClassicRun& run) {
  std::uint64_t count = run.table.replaced();
  if (count == 0) return;
  show_error(run.console, platform::replaced_characters_text(count, run.options.encodings.table->name));
}

}  // namespace

long read_width(std::string_view text) {
  std::size_t at = 0;
  bool negative = !text.empty() && text[0] == '-';
  if (negative) ++at;
  long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > kWidthReadCap) value = kWidthReadCap;
  }
  return negative ? -value : value;
}

bool read_nonblank_line(ClassicInput& input, std::string& buffer, std::size_t max_chars) {
  buffer.clear();
  for (;;) {
    if (holds_nonblank(buffer)) return true;
    if (!input.read_line(buffer, max_chars)) return false;
    // A blank start longer than the limit: the rest of the line decides whether it is blank.
    std::string rest;
    while (!holds_nonblank(buffer) && input.line_continues()) {
      rest.clear();
      input.read_more(rest, max_chars);
      if (holds_nonblank(rest)) return true;
    }
  }
}

const char* const kUsageText =
    "TABSNAP v. 1.02 (1987)\n"
    "Captures external program output in dBase III .DBF files\n"
    "Syntax:  [RUN] TABSNAP [-T, -E or -S]<.DBF filename> [field name] [field width]\n"
    "\n"
    "Example: run dir | tabsnap dir file 45  [makes DIR.DBF, field FILE, width 45]\n"
    "Example: C>tabsnap help < help.txt      [makes HELP.DBF, field HELP, width 78]\n"
    "Example: run find . | tabsnap -Tdir [-T removes blank lines]\n"
    "Example: run tabsnap -Eseed\n"
    "\t    -E creates an empty .DBF file, from which dBase can generate \n"
    "\t    other .DBF files using COPY STRUCTURE EXTENDED\n"
    "Example: run tabsnap -stest < tabsnap.txt\n"
    "\t    -S employs a safer method of DBF writing (try turning off your\n"
    "\t    PC in the middle of using TABSNAP -S to see how this works:\n"
    "\t    dBase WON'T say \"Not a dBASE database\" or \"Rec: None\")\n"
    "\n"
    "NOTE: If you tell TABSNAP to make a file with the same name \n"
    "as an already-existing file, the OLD ONE WILL BE OVERWRITTEN.\n"
    "\n"
    "Suggestions and comments are welcome: the README file that comes\n"
    "with tabsnap tells where to send them.\n";

int run_classic(ClassicRun& run, const std::vector<std::string>& command_line) {
  platform::take_file_failure();  // what failed before the run is none of its messages' business
  // The usage text ends without the blank line that tabsnap's help has.
  const options::ProgramTexts program{"tabsnap-classic", run.version, kUsageText, kUsageText, "\n"};
  options::Start start = options::start_program(
      command_line, program, long_option_rows(), platform::is_option_lead('/'), run.options,
      [&run](const OptionSettings& settings) { return run.table.use_encodings(settings.encodings); });
  if (!start.output.empty()) run.console.write(start.output);
  if (!start.error.empty()) run.errors.write(start.error);
  if (start.exit_status) return *start.exit_status;
  const options::ParsedArguments& parsed = start.arguments;
  const std::vector<std::string>& arguments = parsed.remaining;
  if (arguments.empty()) {  // long options alone name no table
    run.console.write(kUsageText);
    return 1;
  }
  int status = 0;
  bool table_made = false;
  try {
    read_arguments(run, arguments, parsed.first_operand == 0);
    if (run.mode == ClassicMode::field_file) refuse_field_file(run);
    std::string file_name = run.table_name;
    // Only a dot of the file's own name is an extension, not one in a folder's ("./dotted").
    if (platform::file_name_part(file_name).find('.') == std::string::npos) file_name += ".dbf";
    run.table_name = file_name;
    // With --append a table of that name takes the lines after its own records.
    std::optional<std::string> field_name;
    std::optional<int> width;
    if (run.field_name_given) field_name = run.field_name;
    if (run.width_given) width = run.width;
    run.table.sync_to_disk(run.options.sync);
    if (!run.options.append || !run.table.append_table(file_name, field_name, width))
      run.table.create_table(file_name, run.field_name, run.width);
    run.width = run.table.width();
    table_made = true;
    capture(run);
    run.table.finish_table();
    report_replaced(run);
  } catch (const FatalError&) {
    run.table.close_where_it_stands();
    status = 1;
    // The file that a failure was about, and why, after the tool's own message (written at once).
    platform::FileFailure failure = platform::take_file_failure();
    if (!failure.path.empty()) run.errors.write("tabsnap-classic: " + failure.path + ": " + failure.reason + "\n");
  }
  // An interrupt ended the input: the table was finished as at its end, with the lines read.
  if (status == 0 && platform::interrupted()) {
    run.errors.write(std::string("tabsnap-classic: interrupted by ") + platform::interrupt_name() + "\n");
    status = platform::interrupted_exit_status();
  }
  // A line is stored whole or the run stops, so the table loses nothing but what a fatal error
  // leaves unread and the characters that its code page lacks: with --strict those alone make a
  // run that went well end with status 2.
  if (run.options.strict && status == 0 && table_made && run.table.replaced() > 0) status = 2;
  if (run.options.summary && table_made) {
    options::TableCounts counts;
    counts.records = run.table.records_added();
    run.errors.write(options::summary_line("tabsnap-classic", run.table_name, counts));
  }
  return status;
}

}  // namespace classic
