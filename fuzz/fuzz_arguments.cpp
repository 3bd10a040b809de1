// The argument reader: arguments, one a line, then optionally a NUL byte and what standard input
// holds. The settings read are checked against a model of the reading rules written apart from
// the reader; then, when every name the run could open stays in the work folder, the whole run is
// made and every table it leaves must be well-formed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "test_support.h"
#include "tabsnap/run.h"

namespace {

using fuzz::check;

// The harnesses run on POSIX, where only "-" leads an option ("/" begins a path).
bool is_lead(char c) { return c == '-'; }
// Only ASCII letters change, whatever the locale, and bytes above 127 pass through untouched,
// which arbitrary fuzz input needs.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// What the arguments should set, read by the rules alone.
struct Expected {
  std::string table_name;
  // Stands unless an argument reads as a number above zero.
  std::int16_t width = 78;
  bool field_specs = false, dbase3 = false, empty = false, script = false, input = false, numeric = false;
  bool safe = false, trim = false, no_backup = false, verbose = false, detab = false, skip = false;
  bool ignore = false;
  std::string script_name, input_name, ignore_string;
  std::int16_t detab_width = 0, skip_count = 0;
  int illegal_flags = 0;
};

// Each argument goes through three independent tests: number or table name, comma, options. One
// argument can therefore set several things, as a table name containing a comma also sets
// field_specs. Later arguments overwrite the values of earlier ones, while illegal_flags adds up.
Expected model(const std::vector<std::string>& arguments) {
  Expected e;
  for (const std::string& a : arguments) {
    std::int16_t number = tabsnap::read_int16(a);
    if (number > 0) e.width = number;
    else if (!a.empty() && !is_lead(a[0])) e.table_name = a;
    if (a.find(',') != std::string::npos) e.field_specs = true;
    std::size_t at = 0;
    // Options chain only while the next character is again a '-': "-E-N" sets both flags, but in
    // "-EN" the scan stops at the N, which is neither read nor counted as illegal.
    while (at < a.size() && is_lead(a[at])) {
      // A '-' with no letter after it, alone or at the end as in "-E-", counts as one illegal
      // flag.
      if (at + 1 >= a.size()) {
        ++e.illegal_flags;
        break;
      }
      char letter = upper(a[at + 1]);
      at += 2;
      std::string value = a.substr(at);
      bool stop = false;
      switch (letter) {
        case '3': e.dbase3 = true; break;
        case 'B': {
          std::int16_t w = tabsnap::read_int16(value);
          e.detab = true;
          // Only zero becomes 8; a negative width is kept as read.
          e.detab_width = w == 0 ? 8 : w;
          break;
        }
        // Legal, so not counted; the delimiters are not modelled, and check_reading tests only
        // their general limits.
        case 'D': break;
        case 'E': e.empty = true; break;
        // The rest of the argument is the name, so scanning must stop: "-F-E" names the script
        // "-E" and leaves empty unset.
        case 'F': e.script = true, e.script_name = value, stop = true; break;
        case 'G':
          // A bare -G changes nothing, so an earlier string survives. Scanning goes on after the
          // value: "-G-E" ignores "-E" and also sets empty.
          if (!value.empty()) e.ignore = true, e.ignore_string = value.substr(0, 79);
          break;
        case 'I': e.input = true, e.input_name = value, stop = true; break;
        case 'K': e.skip = true, e.skip_count = tabsnap::read_int16(value); break;
        case 'N': e.numeric = true; break;
        case 'S': e.safe = true; break;
        case 'T': e.trim = true; break;
        case 'U': e.no_backup = true; break;
        case 'V': e.verbose = true; break;
        default: ++e.illegal_flags; break;
      }
      if (stop) break;
    }
  }
  return e;
}

int count_of(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

void check_reading(const std::vector<std::string>& arguments) {
  testing_support::TestRun test;
  tabsnap::read_arguments(test.run, arguments);
  const tabsnap::RunSettings& s = test.run.settings;
  Expected e = model(arguments);
  check(s.table_name == e.table_name, "table name");
  check(test.run.settings.field_width == e.width, "width");
  check(s.specs_on_command_line == e.field_specs, "field specifications seen");
  check(s.dbase3_header == e.dbase3 && s.empty_table == e.empty && s.empty_numeric_not_zero == e.numeric,
        "flags -3, -E, -N");
  check(s.safe_mode == e.safe && s.trim_blank_lines == e.trim && s.no_backup == e.no_backup &&
            s.verbose == e.verbose,
        "flags -S, -T, -U, -V");
  check(s.script_mode == e.script && s.script_name == e.script_name, "script");
  check(s.input_from_file == e.input && s.input_name == e.input_name, "input file");
  check(s.detab == e.detab && s.detab_width == e.detab_width, "detab");
  check(s.skip_lines == e.skip && s.skip_count == e.skip_count, "skip");
  check(s.ignore_lines == e.ignore && s.ignore_string == e.ignore_string, "ignore string");
  check(test.run.settings.delimiters.characters().size() <= tabsnap::DelimiterSet::kCapacity, "delimiter capacity");
  check(test.run.settings.delimiters.characters().find('\0') == std::string::npos, "a NUL delimiter");
  check(count_of(test.output(), "Tabsnap Error: Illegal flag\n\a") == e.illegal_flags, "illegal flag warnings");
}

// An empty name passes, so arguments that name no table still get a whole run.
bool stays_in_work_folder(const std::string& name) { return name.find('/') == std::string::npos; }

// Takes the input by value because a script's text may be altered before the run.
void check_whole_run(const std::vector<std::string>& arguments, std::string input) {
  Expected e = model(arguments);
  if (!stays_in_work_folder(e.table_name) || !stays_in_work_folder(e.script_name) ||
      !stays_in_work_folder(e.input_name))
    return;
  // A script read from standard input names files too: they stay in the folder as well.
  if (e.script)
    for (char& c : input)
      if (c == '/') c = '_';
  // Tables left by an earlier input would otherwise be checked as if this run had made them.
  fuzz::clear_work();
  testing_support::TestRun test;
  test.run.standard_input.attach(fuzz::input_descriptor(input));
  int status = test.start(arguments);
  // Arguments that the program turns down with status 1 are a valid outcome; any other nonzero
  // status is a failure.
  check(status == 0 || status == 1, "exit status " + std::to_string(status));
  fuzz::check_work_files({});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::set_up();
  return 0;
}

// The first NUL divides the data, and later ones belong to the input: "-E\nt.dbf", NUL, "abc"
// gives two arguments and the input "abc". Without a NUL, everything is arguments and the input is
// empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t nul = bytes.find('\0');
  std::string_view argument_text = bytes.substr(0, nul);
  std::string input = nul == std::string_view::npos ? std::string() : std::string(bytes.substr(nul + 1));
  std::vector<std::string> arguments = fuzz::split(argument_text, '\n');
  if (arguments.size() > 200) return 0;
  check_reading(arguments);
  if (!arguments.empty()) check_whole_run(arguments, input);
  return 0;
}
