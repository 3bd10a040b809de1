#include "tabsnap/csv/header_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

using testing_support::TestRun;

namespace {

std::vector<std::string> names_of(const std::vector<std::string_view>& header) {
  return tabsnap::names_from_header(header);
}

}  // namespace

TEST(HeaderNames, FollowTheFieldNameRule) {
  struct Case {
    std::vector<std::string_view> header;
    std::vector<std::string> names;
  } cases[] = {
      {{"name", "Size", "first name", " Last Name\t", "e-mail"}, {"NAME", "SIZE", "FIRST_NAME", "LAST_NAME", "E_MAIL"}},
      {{"customer_name", "1st", "_id", "#", "2024-01"}, {"CUSTOMER_N", "F1ST", "F_ID", "F_", "F2024_01"}},
      {{"", "  ", "x"}, {"FIELD1", "FIELD2", "X"}},
      // Single letters A to J name work areas; K to Z are names like any other.
      {{"a", "J", "k", "z"}, {"A_", "J_", "K", "Z"}},
      // Latin letters with marks are their base letters; any other character beyond ASCII is one
      // '_', and so is each byte that is no UTF-8 (a character of a single-byte code page).
      {{"caf\xc3\xa9", "\xc3\xa9t\xc3\xa9", "pr\xc3\xa9nom",
        "Stra\xc3\x9f"
        "e"},
       {"CAFE", "ETE", "PRENOM", "STRASSE"}},
      {{"\xc5\x81\xc3\xb3"
        "d\xc5\xba",
        "\xc3\x86on", "pre\xcc\x81nom", "\xc3\x98re"},
       {"LODZ", "AEON", "PRENOM", "ORE"}},
      {{"\xd0\x98\xd0\xbc\xd1\x8f",
        "\xe2\x82\xac"
        "5",
        "pr\xe9nom",
        "a\xc3\x97"
        "b"},
       {"F___", "F_5", "PR_NOM", "A_B"}},
      {{"\xc3\x9f\xc3\x9f\xc3\x9f\xc3\x9f\xc3\x9f\xc3\x9f"}, {"SSSSSSSSSS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    EXPECT_EQ(names_of(c.header), c.names);
  }
}

TEST(HeaderNames, RepeatedNamesGetSuffixesWithinTenCharacters) {
  struct Case {
    std::vector<std::string_view> header;
    std::vector<std::string> names;
  } cases[] = {
      {{"name", "Name", "NAME"}, {"NAME", "NAME_2", "NAME_3"}},
      // A suffix never takes a name that a later column has.
      {{"x", "x", "x_2"}, {"X", "X_3", "X_2"}},
      {{"customer_name", "customer_number"}, {"CUSTOMER_N", "CUSTOMER_2"}},
      {{"", "field1"}, {"FIELD1", "FIELD1_2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    EXPECT_EQ(names_of(c.header), c.names);
  }
  // Many repeats of a full-length name: two-digit suffixes cut the stem further.
  std::vector<std::string_view> header(12, "abcdefghijkl");
  std::vector<std::string> names = names_of(header);
  EXPECT_EQ(names[0], "ABCDEFGHIJ");
  EXPECT_EQ(names[1], "ABCDEFGH_2");
  EXPECT_EQ(names[11], "ABCDEFG_12");
}

TEST(HeaderNames, AreAcceptedByTheFieldValidationWithoutAWarning) {
  // Awkward headers of every kind: the table must take each name as it is, and no two alike.
  std::vector<std::string> texts = {"", "a", "A", "b", "j", "k", "1", "_", "-", "a b", "A_B", "a-b", "é",
                                    "\x80", "\t", "line", "LINE", "x", "x", "x_2", "x_3", "F1", "1",
                                    "field3", "abcdefghijklmnop", "abcdefghijklmnoq", "ABCDEFGHIJ", "0123456789abc"};
  std::vector<std::string_view> header(texts.begin(), texts.end());
  std::vector<std::string> names = tabsnap::names_from_header(header);
  TestRun t;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    tabsnap::PendingField field{name, 'C', 10, 0};
    tabsnap::FieldVerdict verdict = tabsnap::validate_field(field, t.run.fields, t.run.settings.table_name);
    tabsnap::report_verdict(t.run.console, t.run.state.script_line, verdict);
    EXPECT_TRUE(verdict.accepted());
    EXPECT_EQ(field.name, name);
  }
  EXPECT_EQ(t.output(), "");
}
