/*
 * Runs field definitions through validation and compares what they become, what lands in the run's
 * field table and the exact text printed. The validation tests share one helper that validates and
 * reports, and a one-line form of a field serves for comparison. Two further tests take a whole
 * argument list into an opened table and check the printed listing.
 */
#include "tabsnap/fields/fields.h"

#include <gtest/gtest.h>

#include "tabsnap/table/tables.h"
#include "test_support.h"

using testing_support::ScratchDir;
using testing_support::TestRun;

namespace {

const char* const kTruncated = "Tabsnap Error: Field name truncated\n\a";
const char* const kIllegalName = "Tabsnap Error: Illegal field name: using LINE\n\a";

// Validates the field definition and reports the verdict, as adding a field does.
bool validate(TestRun& t, tabsnap::PendingField& field) {
  tabsnap::FieldVerdict verdict = tabsnap::validate_field(field, t.run.fields, t.run.settings.table_name);
  tabsnap::report_verdict(t.run.console, t.run.state.script_line, verdict);
  return verdict.accepted();
}

std::string describe(const tabsnap::FieldDef& f) {
  // The type is stored as a 16-bit code, so it is cast back to appear as its letter, as in
  // NAME,C,8,0.
  return f.name + "," + static_cast<char>(f.type) + "," + std::to_string(f.width) + "," + std::to_string(f.decimals);
}

}  // namespace

TEST(ValidateField, RepairsTypeWidthAndDecimals) {
  struct Case {
    int type, width, decimals;
    int want_type, want_width, want_decimals;
  } cases[] = {
      // numeric: width 1 to 19, decimals 0 to 15 and at most the width
      {'N', 8, 0, 'N', 8, 0},
      {'N', 8, 2, 'N', 8, 2},
      {'N', 8, 10, 'N', 8, 6},
      {'N', 3, 5, 'N', 3, 2},
      {'N', 4, -1, 'N', 4, 2},
      {'N', 5, 6, 'N', 5, 3},
      {'N', 2, 3, 'N', 2, 2},
      {'N', 5, 5, 'N', 5, 5},
      {'N', 17, 15, 'N', 17, 15},
      {'N', 17, 16, 'N', 17, 15},
      {'N', 25, 2, 'N', 18, 2},
      {'N', 0, 0, 'N', 18, 0},
      {'N', -3, 0, 'N', 18, 0},
      {'N', 19, 0, 'N', 19, 0},
      {'N', 20, 0, 'N', 18, 0},
      // where the rule would break its own bounds
      {'N', 1, 1, 'N', 1, 1},
      {'N', 1, 2, 'N', 1, 0},
      {'N', 1, -1, 'N', 1, 0},
      {'N', 18, 15, 'N', 18, 15},
      {'N', 18, 16, 'N', 18, 15},
      {'N', 19, 17, 'N', 19, 15},
      {'N', 19, -1, 'N', 19, 15},
      {'N', 0, 20, 'N', 18, 15},
      // character: 1 to 253, else 78; never decimals
      {'C', 8, 0, 'C', 8, 0},
      {'C', 8, 3, 'C', 8, 0},
      {'C', 1, 0, 'C', 1, 0},
      {'C', 253, 0, 'C', 253, 0},
      {'C', 254, 0, 'C', 78, 0},
      {'C', 0, 0, 'C', 78, 0},
      {'C', -5, 0, 'C', 78, 0},
      // fixed widths
      {'D', 3, 0, 'D', 8, 0},
      {'D', 20, 4, 'D', 8, 0},
      {'L', 8, 2, 'L', 1, 0},
      {'M', 0, 3, 'M', 10, 0},
      // any other type, or none, is character
      {'X', 20, 0, 'C', 20, 0},
      {'c', 20, 0, 'C', 20, 0},
      {0, 0, 0, 'C', 78, 0},
      {'8', 0, 4, 'C', 78, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.width) + " " + std::to_string(c.decimals));
    // A new run for each case starts with an empty field table; otherwise the second FIELD would
    // be refused as a duplicate.
    TestRun t;
    t.run.settings.table_name = "t.DBF";
    tabsnap::PendingField field = {"FIELD", static_cast<std::int16_t>(c.type), static_cast<std::int16_t>(c.width),
                                   static_cast<std::int16_t>(c.decimals)};
    // An assertion rather than an expectation, since a refused field leaves no entry for at(0) to
    // return.
    ASSERT_TRUE(validate(t, field));
    const auto& entry = t.run.fields.entries.at(0);
    EXPECT_EQ(entry.type, c.want_type);
    EXPECT_EQ(entry.width, c.want_width);
    EXPECT_EQ(entry.decimals, c.want_decimals);
    EXPECT_EQ(describe(field), describe(entry));          // the definition keeps the result
    EXPECT_EQ(t.output(), "");                            // repairs are never reported
  }
}

// A name is cut before it is judged: customer-name becomes customer-n, whose hyphen then makes it
// LINE, so both messages appear. A name taken from the table is judged the same way: 0.DBF gives
// 0, which does not start with a letter.
TEST(ValidateField, SettlesTheNameWithItsWarningsInOrder) {
  struct Case {
    std::string table_name, name, want_name, want_output;
  } cases[] = {
      {"t.DBF", "name", "NAME", ""},
      {"t.DBF", "First_Name", "FIRST_NAME", ""},
      {"t.DBF", "customer_name", "CUSTOMER_N", kTruncated},
      {"t.DBF", "customer-name", "LINE", std::string(kTruncated) + kIllegalName},
      {"t.DBF", "k", "K", ""},
      {"t.DBF", "z", "Z", ""},
      {"t.DBF", "a", "LINE", kIllegalName},
      {"t.DBF", "J", "LINE", kIllegalName},
      {"t.DBF", "ab", "AB", ""},
      {"t.DBF", "x9_", "X9_", ""},
      {"t.DBF", "1abc", "LINE", kIllegalName},
      {"t.DBF", "x-y", "LINE", kIllegalName},
      {"t.DBF", "_x", "LINE", kIllegalName},
      {"t.DBF", "na me", "LINE", kIllegalName},
      {"t.DBF", "caf\xe9", "LINE", kIllegalName},
      // no name: the file's own name, without its folder, before its first period
      {"dir.DBF", "", "DIR", ""},
      {"out.txt", "", "OUT", ""},
      {"abc", "", "ABC", ""},
      {"t.DBF", "", "T", ""},
      {"sub/x.dbf", "", "X", ""},
      {"sub.d/x", "", "X", ""},
      {"/data/out/doc.DBF", "", "DOC", ""},
      {"sub/", "", "LINE", kIllegalName},
#ifdef _WIN32
      {"c:\\data\\dir.DBF", "", "DIR", ""},
      {"..\\x.dbf", "", "X", ""},
#else
      // a backslash is an ordinary character of a POSIX name
      {"c:\\data\\dir.DBF", "", "LINE", std::string(kTruncated) + kIllegalName},
      {"..\\x.dbf", "", "LINE", kIllegalName},
#endif
      {"0.DBF", "", "LINE", kIllegalName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table_name + " " + c.name);
    TestRun t;
    t.run.settings.table_name = c.table_name;
    // Type and width stay at their defaults, C and 78, which validation accepts, so any output
    // comes from the name.
    tabsnap::PendingField field;
    field.name = c.name;
    ASSERT_TRUE(validate(t, field));
    EXPECT_EQ(t.run.fields.entries.at(0).name, c.want_name);
    EXPECT_EQ(t.output(), c.want_output);
  }
}

TEST(ValidateField, RefusesADuplicateNameWithASyntaxError) {
  TestRun t;
  t.run.settings.table_name = "t.DBF";
  t.run.state.script_line = 7;
  tabsnap::PendingField field = {"name", 'C', 8, 0};
  ASSERT_TRUE(validate(t, field));
  // The name differs from the first only in case, which upper-casing removes. The 9 decimals are
  // repaired without a message before the refusal.
  field = {"NAME", 'N', 5, 9};
  EXPECT_FALSE(validate(t, field));
  // The names' warnings come first; a refused field still leaves its validated values behind.
  field = {"line", 'c', 5, 0};
  ASSERT_TRUE(validate(t, field));
  // Illegal, so it becomes LINE, which the field just entered already holds: one definition gives
  // a warning and a refusal.
  field = {"x-y", 'C', 5, 0};
  EXPECT_FALSE(validate(t, field));

  EXPECT_EQ(t.output(),
            "Tabsnap syntax error: Line 7: duplicate name\n\a"
            "Tabsnap Error: Illegal field name: using LINE\n\a"
            "Tabsnap syntax error: Line 7: duplicate name\n\a");
  ASSERT_EQ(t.run.fields.count(), 2u);
  EXPECT_EQ(describe(t.run.fields.entries[0]), "NAME,C,8,0");
  EXPECT_EQ(describe(t.run.fields.entries[1]), "LINE,C,5,0");
  EXPECT_EQ(describe(field), "LINE,C,5,0");
}

TEST(ValidateField, TakesTheHundredTwentyEighthFieldAndNoMore) {
  TestRun t;
  t.run.settings.table_name = "t.DBF";
  tabsnap::PendingField field;
  for (int i = 1; i <= 128; ++i) {
    // F1 to F128 are distinct and at most four characters long, so neither truncation nor a
    // duplicate can interfere.
    field = {std::string("F").append(std::to_string(i)), 'C', 1, 0};
    ASSERT_TRUE(validate(t, field)) << i;
  }
  EXPECT_EQ(t.output(), "");
  // The limit is tested before the duplicate, after the name's warnings.
  field = {"f1", 'C', 1, 0};
  // f1 would duplicate F1 as well, yet only the limit is reported.
  EXPECT_FALSE(validate(t, field));
  field = {"customer_name", 'N', 5, 0};
  EXPECT_FALSE(validate(t, field));
  EXPECT_EQ(t.output(),
            "Tabsnap syntax error: Line 0: more than 128 fields\n\a"
            "Tabsnap Error: Field name truncated\n\a"
            "Tabsnap syntax error: Line 0: more than 128 fields\n\a");
  EXPECT_EQ(t.run.fields.count(), 128u);
  EXPECT_EQ(t.run.fields.entries.back().name, "F128");
}

// The three arguments without a comma, dir, -v and t, make no field; the other eleven do, even
// "-D," with its leading dash and ",,," with no part at all.
TEST(ReadFieldSpecs, EveryArgumentWithACommaIsOneFieldInOrder) {
  ScratchDir dir;
  TestRun t;
  std::vector<std::string> arguments = {
      "dir",       "name,c,8",    "-v",        "size,N,8",     "note,x,20", "memo2,,8", "cost,n,8,2,junk",
      "when,d,3",  "x,c, 12",     "ok,l",      "amount,n,+7,-1", "-D,",      ",,,",      "t",
  };
  t.run.settings.table_name = "t";
  tabsnap::open_table(t.run);
  tabsnap::add_field_specs(t.run, arguments);
  std::vector<std::string> got;
  for (const auto& field : t.run.fields.entries) got.push_back(describe(field));
  // In memo2,,8 the 8 becomes the type, which is replaced by C, and the missing width gives 78.
  // The -1 decimals of amount become 7 - 2 = 5. The fifth part of cost is ignored, and ",,," takes
  // the table's name, T.
  EXPECT_EQ(got, (std::vector<std::string>{"NAME,C,8,0", "SIZE,N,8,0", "NOTE,C,20,0", "MEMO2,C,78,0", "COST,N,8,2",
                                           "WHEN,D,8,0", "X,C,12,0", "OK,L,1,0", "AMOUNT,N,7,5", "LINE,C,78,0",
                                           "T,C,78,0"}));
  EXPECT_EQ(t.output(), kIllegalName);  // from "-D,"
  // The sum of the repaired widths, not the requested ones: when,d,3 counts 8 and ok,l counts 1.
  EXPECT_EQ(t.run.table.record_length(), 8 + 8 + 20 + 78 + 8 + 8 + 12 + 1 + 7 + 78 + 78);
}

TEST(ListField, OneLineWithTheDecimalsOnlyForNumbers) {
  TestRun t;
  // Put straight into the table without validation, so that the listing alone is tested.
  t.run.fields.entries = {{"NAME", 'C', 20, 0}, {"TOTAL", 'N', 8, 2}, {"WHEN", 'D', 8, 0}, {"SIZE", 'N', 19, 0}};
  std::string listing;
  for (const tabsnap::FieldDef& field : t.run.fields.entries) listing += tabsnap::field_listing(field);
  // SIZE shows that a number without decimals still prints its 0, while WHEN ends after the width.
  EXPECT_EQ(listing,
            "NAME\t\tC\t\t20\n"
            "TOTAL\t\tN\t\t8\t\t2\n"
            "WHEN\t\tD\t\t8\n"
            "SIZE\t\tN\t\t19\t\t0\n");
}
