// --summary, --strict and --quiet: what a run tells about its tables on standard error, the exit
// status of a run whose tables lost values, and the warnings that repeat per record.
#include <gtest/gtest.h>

#include "cli_support.h"

using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

const std::vector<std::string> kTypedFields = {"name,c,4", "qty,n,3", "day,d", "t"};

// One input line for each loss a typed record can have, and a line short of values.
const std::string kLossyLines =
    "abcdef 1 12/25/87\n"  // a value cut
    "ab x 12/25/87\n"      // a number not read
    "ab 12345 1/1/1\n"     // a number too wide
    "ab 5 2/30/2024\n"     // a date that no calendar has
    "ab\n";                // no number and no date

std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& rest) {
  options.insert(options.end(), rest.begin(), rest.end());
  return options;
}

}  // namespace

TEST(SummaryCli, OneLinePerTableCountsWhatItLost) {
  struct Case {
    std::vector<std::string> arguments;  // --summary comes after them
    std::string input;
    std::string table;
    std::string summary;
    std::string word;  // without --summary
  } cases[] = {
      {kTypedFields, kLossyLines, "t.DBF",
       "tabsnap: t.DBF: records written 5, values cut 1, numbers not read 2, numbers too wide 1, "
       "dates stored empty 1, lines split 0, values ignored 0, records merged 0, "
       "values cut by -B 0, numbers stored as zero 0, lines skipped 0\n",
       "tabsnap: t.DBF: 5 values lost (values cut 1, numbers not read 2, numbers too wide 1, dates stored empty 1); "
       "--summary shows every count\n"},
      // With -N an empty number is asterisks by request, and an empty date blanks: no loss.
      {with({"-n"}, kTypedFields), "ab\n", "t.DBF",
       "tabsnap: t.DBF: records written 1, values cut 0, numbers not read 0, numbers too wide 0, "
       "dates stored empty 0, lines split 0, values ignored 0, records merged 0, "
       "values cut by -B 0, numbers stored as zero 0, lines skipped 0\n",
       ""},
      // Values beyond the last field, and numbers that the decimals make zero.
      {kTypedFields, "ab 1 1/1/90 and more\n", "t.DBF",
       "tabsnap: t.DBF: records written 1, values cut 0, numbers not read 0, numbers too wide 0, "
       "dates stored empty 0, lines split 0, values ignored 2, records merged 0, "
       "values cut by -B 0, numbers stored as zero 0, lines skipped 0\n",
       "tabsnap: t.DBF: 2 values lost (values ignored 2); --summary shows every count\n"},
      {{"price,n,8,2", "t"},
       "0.001\n1.2e-20\n0\n0.005\n",
       "t.DBF",
       "tabsnap: t.DBF: records written 4, values cut 0, numbers not read 0, numbers too wide 0, "
       "dates stored empty 0, lines split 0, values ignored 0, records merged 0, "
       "values cut by -B 0, numbers stored as zero 2, lines skipped 0\n",
       "tabsnap: t.DBF: 2 values lost (numbers stored as zero 2); --summary shows every count\n"},
      // A quote that nothing closes runs the lines after it into its record: counted once, also
      // when two passes read the input.
      {{"--csv", "--header", "t"},
       "x,y\n1,2\n\"open,6\n7,8\n9,10\n",
       "t.DBF",
       "tabsnap: t.DBF: records written 2, values cut 0, numbers not read 0, numbers too wide 0, "
       "dates stored empty 0, lines split 0, values ignored 0, records merged 2, "
       "values cut by -B 0, numbers stored as zero 0, lines skipped 0\n",
       "tabsnap: t.DBF: 2 values lost (records merged 2); --summary shows every count\n"},
      {{"--csv", "--header", "x,c,20", "y,n,2", "t"},
       "x,y\n\"open,6\r\n7,8",
       "t.DBF",
       "tabsnap: t.DBF: records written 1, values cut 0, numbers not read 0, numbers too wide 0, "
       "dates stored empty 0, lines split 0, values ignored 0, records merged 1, "
       "values cut by -B 0, numbers stored as zero 0, lines skipped 0\n",
       "tabsnap: t.DBF: 1 value lost (records merged 1); --summary shows every count\n"},
      // Blanks beyond the width lose nothing; an over-long line is two records, both cut.
      {{"doc", "5"},
       "hello     \nhello world\n" + std::string(600, 'x') + "\n",
       "doc.DBF",
       "tabsnap: doc.DBF: records written 4, values cut 3, numbers not read 0, numbers too wide 0, "
       "dates stored empty 0, lines split 1, values ignored 0, records merged 0, "
       "values cut by -B 0, numbers stored as zero 0, lines skipped 0\n",
       "tabsnap: doc.DBF: 4 values lost (values cut 3, lines split 1); --summary shows every count\n"},
      {{"-e", "doc"},
       "not read\n",
       "doc.DBF",
       "tabsnap: doc.DBF: records written 0, values cut 0, numbers not read 0, numbers too wide 0, "
       "dates stored empty 0, lines split 0, values ignored 0, records merged 0, "
       "values cut by -B 0, numbers stored as zero 0, lines skipped 0\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    ScratchDir dir;
    auto plain = cli::tabsnap(c.arguments, c.input);
    std::string plain_table = read_bytes(c.table);
    std::filesystem::remove(c.table);
    auto result = cli::tabsnap(with(c.arguments, {"--summary"}), c.input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.summary);
    // The summary changes nothing else.
    EXPECT_EQ(result.out, plain.out);
    EXPECT_EQ(plain.err, c.word);
    EXPECT_EQ(read_bytes(c.table), plain_table);
  }
}

// The tables of a script each get their line, in the order they were closed, also the one that
// a fatal error closed; the fatal error's status stays, also under --strict.
TEST(SummaryCli, EveryTableOfTheRunAlsoAfterAFatalError) {
  for (const char* option : {"--summary", "--strict"}) {
    SCOPED_TRACE(option);
    ScratchDir dir;
    write_bytes("s.def",
                "#FILE a\nline c 10\n#INLINE\none\ntwo\n#END\n"
                "#FILE b\nline c 10\n#INLINE\nlonger than ten\n#END\n"
                "#INPUT missing.txt\n");
    auto result = cli::tabsnap({option, "-fs.def"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Tabsnap Error: Can't open input file\n\aFatal error.\n");
    EXPECT_EQ(result.err,
              "tabsnap: missing.txt: No such file or directory\n"
              "tabsnap: a.DBF: records written 2, values cut 0, numbers not read 0, numbers too wide 0, "
              "dates stored empty 0, lines split 0, values ignored 0, records merged 0, "
              "values cut by -B 0, numbers stored as zero 0, lines skipped 0\n"
              "tabsnap: b.DBF: records written 1, values cut 1, numbers not read 0, numbers too wide 0, "
              "dates stored empty 0, lines split 0, values ignored 0, records merged 0, "
              "values cut by -B 0, numbers stored as zero 0, lines skipped 0\n");
  }
}

// --strict: the summary, and status 2 when a table lost anything; a clean run stays 0.
TEST(SummaryCli, StrictEndsWithTwoWhenATableLostAValue) {
  struct Case {
    std::string input;
    int status;
  } cases[] = {
      {"abcd 12 12/25/87\n", 0},
      {"abcd 12 12/25/87\nabcde 12 12/25/87\n", 2},
      {"abcd 12 12/25/87\nabcd 1.5e9 12/25/87\n", 2},
      {"abcd 12 12/25/87\nabcd\n", 2},
      {"abcd 12\n", 0},  // an empty date is no loss
      {"abcd 12 12/25/87 x\n", 2},
      {"abcd 0.2 12/25/87\n", 2},
      // A line split between two whole records: the split alone.
      {"abcd 12 12/25/87" + std::string(500, ' ') + "abcd 1 1/1/90\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScratchDir dir;
    auto strict = cli::tabsnap(with({"--strict"}, kTypedFields), c.input);
    std::string strict_table = read_bytes("t.DBF");
    auto summary = cli::tabsnap(with({"--summary"}, kTypedFields), c.input);
    EXPECT_EQ(strict.status, c.status);
    EXPECT_EQ(summary.status, 0);
    EXPECT_EQ(strict.err, summary.err);
    EXPECT_TABLE(read_bytes("t.DBF"), strict_table);
  }
}

// --strict with --encoding: a character that the code page lacks, written as ?, is a loss too,
// in both programs; text that the code page holds is none.
TEST(SummaryCli, StrictEndsWithTwoWhenACharacterWasWrittenAsAQuestionMark) {
  struct Case {
    std::string input;
    int status;
  } cases[] = {
      {"caf\xc3\xa9\n", 0},
      {"caf\xc3\xa9\n\xe2\x82\xac 5\n", 2},  // the euro sign is not in cp850
      {"caf\xff\n", 2},                   // nor is a byte that is no UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScratchDir dir;
    auto tabsnap = cli::tabsnap({"--strict", "--encoding=cp850", "t"}, c.input);
    EXPECT_EQ(tabsnap.status, c.status);
    auto classic = cli::run_program(cli::classic_program(), {"--strict", "--encoding=cp850", "c"}, c.input);
    EXPECT_EQ(classic.status, c.status);
    // Without --strict the same run is a success.
    EXPECT_EQ(cli::tabsnap({"--summary", "--encoding=cp850", "t"}, c.input).status, 0);
  }
  // A dry run says what the table would lose, as the status that --strict gives it does.
  ScratchDir dry;
  auto result = cli::tabsnap({"--strict", "--encoding=cp850", "--csv", "--header", "--dry-run", "t"},
                             "name\n\xe2\x82\xac\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.out.ends_with("Tabsnap Error: 1 character not in cp850 written as ?\n\a")) << result.out;
}

// --quiet: no memo warning per record; the warnings about the fields still come.
TEST(SummaryCli, QuietDropsTheWarningsThatRepeatPerRecord) {
  const std::vector<std::string> fields = {"ab,c,3", "memo,m", "a_very_long_name,c,3", "t"};
  const std::string input = "x y z\nx y z\n";
  const std::string truncated = "Tabsnap Error: Field name truncated\n\a";
  const std::string memo = "Tabsnap Error: Sorry, can't input into memo field yet\n\a";
  ScratchDir dir;
  auto loud = cli::tabsnap(fields, input);
  std::string loud_table = read_bytes("t.DBF");
  auto quiet = cli::tabsnap(with({"--quiet"}, fields), input);
  EXPECT_EQ(loud.out, truncated + memo + memo);
  EXPECT_EQ(quiet.out, truncated);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_TABLE(read_bytes("t.DBF"), loud_table);
}

// Asked for no summary, a run names each table that lost values on one line of standard error,
// also after a fatal error; standard output and the status stay, and --quiet drops the lines.
TEST(SummaryCli, ALossyRunNamesItsLossyTablesUnasked) {
  ScratchDir dir;
  write_bytes("s.def",
              "#FILE a\nline c 10\n#INLINE\none\n#END\n"
              "#FILE b\nday d\n#INLINE\n2/30/2024\n13/1/2024\n#END\n"
              "#FILE c\nline c 3\n#INLINE\nlonger than three\n#END\n"
              "#INPUT missing.txt\n");
  auto result = cli::tabsnap({"-fs.def"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Tabsnap Error: Can't open input file\n\aFatal error.\n");
  EXPECT_EQ(result.err,
            "tabsnap: missing.txt: No such file or directory\n"
            "tabsnap: b.DBF: 2 values lost (dates stored empty 2); --summary shows every count\n"
            "tabsnap: c.DBF: 1 value lost (values cut 1); --summary shows every count\n");
  auto quiet = cli::tabsnap({"--quiet", "-fs.def"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, result.out);
  EXPECT_EQ(quiet.err, "tabsnap: missing.txt: No such file or directory\n");  // the error stays
}
