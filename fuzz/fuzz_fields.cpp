// Field specifications and their validation: a byte of flags, then the specifications, one a
// line, as the command line gives them. Each accepted field is compared with a model of the
// validation rules written apart from the code; the table made with them, with a few records,
// must be well-formed, its descriptors exactly the accepted fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "test_support.h"
#include "tabsnap/run.h"
#include "tabsnap/table/tables.h"

namespace {

using fuzz::check;

// Plain ASCII ranges, so the answer does not depend on the locale, and a byte above 127 is neither
// letter nor digit.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The field an argument with commas gives once validated, whatever the table already holds.
tabsnap::FieldDef validated(const std::string& argument, const std::string& table_name) {
  std::vector<std::string> parts;
  // Empty parts are dropped and later ones move up: `aa,,5` has 5 as its type, which ends as C,
  // and no width, so 78. It also makes `parts[1][0]` below a real character.
  for (const std::string& part : fuzz::split(argument, ','))
    if (!part.empty()) parts.push_back(part);
  tabsnap::FieldDef f;
  f.name = parts.empty() ? std::string() : parts[0];
  char type = parts.size() > 1 ? parts[1][0] : 0;
  if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
  // A missing width or decimals counts as 0 and goes through the same bounds: `aa,n` gives N with
  // width 18 and 0 decimals.
  f.width = parts.size() > 2 ? tabsnap::read_int16(parts[2]) : 0;
  f.decimals = parts.size() > 3 ? tabsnap::read_int16(parts[3]) : 0;

  // Reached when the argument holds nothing but commas.
  if (f.name.empty()) f.name = table_name.substr(0, table_name.find('.'));
  // Cut before the characters are checked, so a bad character after the tenth does not spoil the
  // name.
  if (f.name.size() > 10) f.name.resize(10);
  for (char& c : f.name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Needs the upper-casing above: `j` alone is refused as J, while `k` stands as K.
  bool valid = !f.name.empty() && is_letter(f.name[0]) && !(f.name.size() == 1 && f.name[0] <= 'J');
  for (char c : f.name) valid = valid && (is_letter(c) || is_digit(c) || c == '_');
  // Two unusable names both become LINE, so the second is then a duplicate.
  if (!valid) f.name = "LINE";
  f.type = (type == 'C' || type == 'D' || type == 'L' || type == 'M' || type == 'N') ? type : 'C';
  switch (f.type) {
    case 'N':
      if (f.width < 1 || f.width > 19) f.width = 18;
      // Decimals equal to the width are kept. Otherwise width 8 with 9 decimals gets 6, and width
      // 3 with 9 gets 2.
      if (f.decimals < 0 || f.decimals > f.width || f.decimals > 15) {
        f.decimals = static_cast<std::int16_t>(f.width > 4 ? f.width - 2 : 2);
        // The rule breaks its own bounds for the narrowest and the widest fields.
        if (f.width == 1) f.decimals = 0;
        // Widths 18 and 19 come here with 16 and 17.
        if (f.decimals > 15) f.decimals = 15;
      }
      break;
    case 'C': f.decimals = 0; if (f.width < 1 || f.width > 253) f.width = 78; break;
    case 'D': f.width = 8, f.decimals = 0; break;
    case 'L': f.width = 1, f.decimals = 0; break;
    case 'M': f.width = 10, f.decimals = 0; break;
  }
  return f;
}

int count_of(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::set_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t flags = data[0];
  std::vector<std::string> arguments = fuzz::split(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), '\n');
  // The limit still leaves room for more definitions than the 128 fields that the refusal message
  // names.
  if (arguments.size() > 400) return 0;
  // libFuzzer runs many inputs in one process; a memo file left by an earlier one would upset the
  // check for `t.DBT` at the end.
  fuzz::clear_work();

  testing_support::TestRun test;
  tabsnap::Run& run = test.run;
  // Three independent bits, so the first byte reaches all eight combinations; its other bits are
  // ignored.
  run.settings.dbase3_header = flags & 1;
  run.settings.verbose = flags & 2;
  run.settings.safe_mode = flags & 4;
  run.settings.table_name = "t";
  tabsnap::open_table(run);
  tabsnap::add_field_specs(run, arguments);
  tabsnap::finish_header(run);
  // A full line, an empty one and one with an empty value and surplus parts; each must give a
  // record, hence the count of three below.
  for (const char* line : {"alpha 12 1987-12-25 T", "", "  -3.25,x,,12/31/99 .f 7 8 9 10"})
    test.add_record(line);
  tabsnap::close_table(run);

  // The model: every argument with commas in order, refused when the table is full or holds its name.
  std::vector<tabsnap::FieldDef> expected;
  int definitions = 0;
  for (const std::string& argument : arguments) {
    // An argument without a comma is expected to add no field and to cause no refusal.
    if (argument.find(',') == std::string::npos) continue;
    ++definitions;
    tabsnap::FieldDef field = validated(argument, run.settings.table_name);
    bool duplicate = false;
    // Names are compared after validation: `abcdefghijk,c` and `abcdefghijl,c` both become
    // ABCDEFGHIJ, and the second is refused.
    for (const tabsnap::FieldDef& other : expected) duplicate = duplicate || other.name == field.name;
    if (expected.size() < tabsnap::kMaxFields && !duplicate) expected.push_back(field);
  }
  const std::vector<tabsnap::FieldDef>& accepted = run.fields.entries;
  // Sizes come first because the loop indexes both lists by the same number.
  check(accepted.size() == expected.size(), "the number of fields accepted");
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    const tabsnap::FieldDef& a = accepted[i];
    const tabsnap::FieldDef& e = expected[i];
    check(a.name == e.name && a.type == e.type && a.width == e.width && a.decimals == e.decimals,
          "field " + std::to_string(i + 1) + " is " + a.name + " " + std::to_string(a.type) + " " +
              std::to_string(a.width) + " " + std::to_string(a.decimals) + ", the model gives " + e.name + " " +
              std::to_string(e.type) + " " + std::to_string(e.width) + " " + std::to_string(e.decimals));
  }
  // Five definitions with three accepted fields must give two messages, whichever of the two
  // reasons applied.
  int refusals = count_of(test.output(), ": duplicate name\n") + count_of(test.output(), ": more than 128 fields\n");
  check(refusals == definitions - static_cast<int>(accepted.size()), "every refusal is reported once");

  std::string bytes = testing_support::read_bytes("t.DBF");
  std::string problem = table_check::closed_table_problem(bytes);
  check(problem.empty(), problem);
  table_check::Table table;
  table_check::read_header(bytes, table);
  check(table.count == 3, "three records");
  check(table.fields.size() == accepted.size(), "a descriptor for every accepted field");
  for (std::size_t i = 0; i < accepted.size(); ++i)
    check(table.fields[i].name == accepted[i].name && table.fields[i].type == accepted[i].type &&
              table.fields[i].width == accepted[i].width && table.fields[i].decimals == accepted[i].decimals,
          "descriptor " + std::to_string(i + 1));
  // Tested both ways: a missing memo file fails, and so does one that no M field calls for.
  bool memo = false;
  for (const tabsnap::FieldDef& f : accepted) memo = memo || f.type == 'M';
  check(std::filesystem::exists("t.DBT") == memo, "a memo file exactly when there is a memo field");
  if (memo) check(fuzz::is_empty_memo(testing_support::read_bytes("t.DBT")), "the memo file is the empty one");
  return 0;
}
