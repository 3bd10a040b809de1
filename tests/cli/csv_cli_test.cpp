// Delimited data with the built program: quoted values, field names from a header line and a
// structure inferred from the data, checked in the exact table files and console text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli_support.h"

using testing_support::dbf_descriptor;
using testing_support::dbf_header;
using testing_support::names_in;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;
using cli::Field;
using cli::table_file;

namespace {

const std::string kBell = "\n\a";

}  // namespace

// Quotes around separators, blanks and line ends; doubled quotes; empty values that keep their
// columns, an empty number blanks and an empty logical ? (null to readers); CRLF line ends; a
// last line with no line end.
TEST(CsvCli, QuotedValuesAndEmptyValuesWithTheFieldsGiven) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--csv", "name,c,12", "qty,n,3", "note,c,10", "ok,l", "t"},
                             "\"Smith, John\",42,\"said \"\"hi\"\"\",x\r\n"
                             "\"two\r\nlines\",7,,y\r\n"
                             ",,,\r\n"
                             "\"  pad  \",\" 5\",,T\r\n"
                             "last,1,\"end\"");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("t.DBF"),
            table_file({{"NAME", 'C', 12}, {"QTY", 'N', 3}, {"NOTE", 'C', 10}, {"OK", 'L', 1}},
                       {" Smith, John  42said \"hi\" F", " two\nlines     7          T", "                          ?",
                        "   pad         5          T", " last          1end       ?"}));
}

// Whatever the separator is called, it separates every value; a single character field takes
// the first value, not the whole line.
TEST(CsvCli, SeparatorsByNameAndCharacter) {
  struct Case {
    std::string option;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"--csv", "a b,\"c,d\",e\n"},       {"--csv=,", "a b,\"c,d\",e\n"}, {"--csv=tab", "a b\t\"c,d\"\te\n"},
      {"--csv=\\t", "a b\t\"c,d\"\te\n"}, {"--csv=;", "a b;\"c,d\";e\n"}, {"--csv=|", "a b|\"c,d\"|e\n"},
      {"--csv=TAB", "a b\t\"c,d\"\te\n"}, {"--csv=Tab", "a b\t\"c,d\"\te\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ScratchDir dir;
    auto three = cli::tabsnap({c.option, "x,c,4", "y,c,4", "z,c,4", "t"}, c.input);
    EXPECT_EQ(three.status, 0);
    EXPECT_EQ(three.out, "");
    EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"X", 'C', 4}, {"Y", 'C', 4}, {"Z", 'C', 4}}, {" a b c,d e   "}));
    auto one = cli::tabsnap({c.option, "u", "8"}, c.input);
    EXPECT_EQ(one.status, 0);
    EXPECT_TABLE(read_bytes("u.DBF"), table_file({{"U", 'C', 8}}, {" a b     "}));
  }
  // A separator of more than one character, the quote, or a character beyond ASCII, is refused
  // before any file is made. On Windows the command line reaches the program through the code
  // page, so the bytes beyond ASCII are tried on POSIX only.
  for (std::string wrong : {"--csv=ab", "--csv=\"", "--csv=", "--csv=\xc3\xa9", "--csv=\xa7"}) {
    if (cli::target_is_windows() && static_cast<unsigned char>(wrong.back()) >= 0x80) continue;
    ScratchDir dir;
    auto refused = cli::tabsnap({wrong, "t"}, "a\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tabsnap: invalid separator '" + wrong.substr(6) +
                               "' for '--csv' (one ASCII character other than a double quote, or tab)\n"
                               "Try 'tabsnap --help' for more information.\n");
    EXPECT_EQ(names_in(), std::vector<std::string>{});
  }
}

// A colon file with an empty field: every value stays in its column.
TEST(CsvCli, ColonSeparatedAccountsFile) {
  ScratchDir dir;
  write_bytes("passwd",
              "root:x:0:0:root:/root:/bin/bash\n"
              "svc:x:998:997::/var/svc:/usr/sbin/nologin\n"
              "nobody:x:65534:65534:Kernel Overflow User:/:\n");
  auto result = cli::tabsnap({"--csv=:", "-ipasswd", "user,c,6", "pw,c,1", "uid,n,5", "gid,n,5", "gecos,c,8",
                              "home,c,8", "shell,c,10", "accounts"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("accounts.DBF"),
            table_file({{"USER", 'C', 6},
                        {"PW", 'C', 1},
                        {"UID", 'N', 5},
                        {"GID", 'N', 5},
                        {"GECOS", 'C', 8},
                        {"HOME", 'C', 8},
                        {"SHELL", 'C', 10}},
                       {" root  x    0    0root    /root   /bin/bash ", " svc   x  998  997        /var/svc/usr/sbin/",
                        " nobodyx6553465534Kernel O/                 "}));
}

// The filters count input lines, also those inside a quoted value; an #END line or an ignored
// line inside quotes is data.
TEST(CsvCli, FiltersCountInputLines) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--csv", "-k2", "-gskip me", "-t", "-v", "v,c,12", "w,n,2", "t"},
                             "first\n"
                             "\"second\n"
                             "x,1\n"
                             "\n"
                             "skip me,2\n"
                             "\"multi\n"
                             "#end\n"
                             "skip me\",3\n"
                             "y,4\n"
                             "#END\n"
                             "z,5\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "V\t\tC\t\t12\nW\t\tN\t\t2\t\t0\n"
            "x,1\n\"multi\n#end\nskip me\",3\ny,4\n");
  EXPECT_TABLE(read_bytes("t.DBF"),
            table_file({{"V", 'C', 12}, {"W", 'N', 2}}, {" x            1", " multi\n#end\ns 3", " y            4"}));
}

// Header names made valid and distinct; --no-infer makes every column C 78. -v prints the
// fields as command-line arguments and lists them; the header line is not echoed.
TEST(CsvCli, HeaderNamesCleanedAndMadeDistinct) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--csv", "--header", "--no-infer", "-v", "t"},
                             "\"first name\",Last-Name,1st,a,,x,X,customer_number,customer_name\n"
                             "Ann,Lee,1,2,3,4,5,6,7\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "first_name,c,78 last_name,c,78 f1st,c,78 a_,c,78 field5,c,78 x,c,78 x_2,c,78 customer_n,c,78 "
            "customer_2,c,78\n"
            "FIRST_NAME\t\tC\t\t78\nLAST_NAME\t\tC\t\t78\nF1ST\t\tC\t\t78\nA_\t\tC\t\t78\nFIELD5\t\tC\t\t78\n"
            "X\t\tC\t\t78\nX_2\t\tC\t\t78\nCUSTOMER_N\t\tC\t\t78\nCUSTOMER_2\t\tC\t\t78\n"
            "Ann,Lee,1,2,3,4,5,6,7\n");
  std::string record = " ";
  for (std::string value : {"Ann", "Lee", "1", "2", "3", "4", "5", "6", "7"})
    record += value + std::string(78 - value.size(), ' ');
  std::vector<Field> fields;
  for (std::string name : {"FIRST_NAME", "LAST_NAME", "F1ST", "A_", "FIELD5", "X", "X_2", "CUSTOMER_N", "CUSTOMER_2"})
    fields.push_back({name, 'C', 78});
  EXPECT_TABLE(read_bytes("t.DBF"), table_file(fields, {record}));
}

// With the fields given on the command line the header line is only skipped.
TEST(CsvCli, HeaderSkippedWhenTheFieldsAreGiven) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--csv", "--header", "who,c,5", "n,n,3", "t"}, "name,count\nAnn,7\n\"Bo\",12\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"WHO", 'C', 5}, {"N", 'N', 3}}, {" Ann    7", " Bo    12"}));
}

namespace {

// One column of each inferred type: numbers (integer and with decimals, one empty), dates in
// month/day/year and year-first, logical words in any case, and columns that stay text.
const std::string kTypedCsv =
    "id,name,price,born,iso,ok,code,mixed,empty\r\n"
    "1,\"Smith, John\",3.5,12/25/1987,2024-01-05,yes,007,1,\r\n"
    "2,Lee,-12.25,1/2/1990,2023-12-31,No,12,abc,\r\n"
    "3,\"O\"\"Neil\",,2/29/2000,,TRUE,x,2.5,\r\n";

const std::vector<Field> kTypedFields = {{"ID", 'N', 1},   {"NAME", 'C', 11}, {"PRICE", 'N', 6, 2},
                                         {"BORN", 'D', 8}, {"ISO", 'D', 8},   {"OK", 'L', 1},
                                         {"CODE", 'C', 3}, {"MIXED", 'C', 3}, {"EMPTY", 'C', 1}};

const std::vector<std::string> kTypedRecords = {
    " 1Smith, John  3.501987122520240105T0071   ", " 2Lee        -12.251990010220231231F12 abc ",
    " 3O\"Neil" + std::string(11, ' ') + "20000229        Tx  2.5 ",  // an empty price is null
};

const std::string kTypedListing =
    "ID\t\tN\t\t1\t\t0\nNAME\t\tC\t\t11\nPRICE\t\tN\t\t6\t\t2\nBORN\t\tD\t\t8\nISO\t\tD\t\t8\nOK\t\tL\t\t1\n"
    "CODE\t\tC\t\t3\nMIXED\t\tC\t\t3\nEMPTY\t\tC\t\t1\n";

}  // namespace

// --header alone infers the structure; standard input and a named file give the same table, and
// the spooled copy of standard input is gone afterwards.
TEST(CsvCli, StructureInferredFromTheData) {
  ScratchDir dir;
  auto from_stdin = cli::tabsnap({"--csv", "--header", "-v", "t"}, kTypedCsv);
  EXPECT_EQ(from_stdin.status, 0);
  EXPECT_EQ(from_stdin.out, "id,n,1 name,c,11 price,n,6,2 born,d iso,d ok,l code,c,3 mixed,c,3 empty,c,1\n" +
                                kTypedListing +
                                "1,\"Smith, John\",3.5,12/25/1987,2024-01-05,yes,007,1,\n"
                                "2,Lee,-12.25,1/2/1990,2023-12-31,No,12,abc,\n"
                                "3,\"O\"\"Neil\",,2/29/2000,,TRUE,x,2.5,\n");
  EXPECT_TABLE(read_bytes("t.DBF"), table_file(kTypedFields, kTypedRecords));
  EXPECT_EQ(names_in(), std::vector<std::string>{"t.DBF"});

  write_bytes("typed.csv", kTypedCsv);
  auto from_file = cli::tabsnap({"--csv", "--header", "--infer", "-ityped.csv", "u"});
  EXPECT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.out, "");
  EXPECT_TABLE(read_bytes("u.DBF"), table_file(kTypedFields, kTypedRecords));
}

// A named input that is a pipe can be read only once, as standard input can: it is copied for
// the second pass, not opened again (which would find it empty).
TEST(CsvCli, ANamedPipeIsCopiedForTheSecondPass) {
  if (cli::target_is_windows()) GTEST_SKIP() << "a pipe by name is POSIX";
  ScratchDir dir;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], kTypedCsv.data(), kTypedCsv.size()), static_cast<ssize_t>(kTypedCsv.size()));
  ::close(ends[1]);
  auto result = cli::tabsnap({"--csv", "--header", "-i/dev/fd/" + std::to_string(ends[0]), "t"});
  ::close(ends[0]);
  EXPECT_EQ(result.status, 0);
  EXPECT_TABLE(read_bytes("t.DBF"), table_file(kTypedFields, kTypedRecords));
  EXPECT_EQ(names_in(), std::vector<std::string>{"t.DBF"});
}

// Standard input from a regular file is read again for the second pass, unless an output of the
// run goes to that file too: read again, the lines that -v echoes onto its end would be read on
// and echoed again without end. Many lines, so that the echo reaches the file during the pass.
TEST(CsvCli, StandardInputThatOutputGoesToIsCopied) {
  if (cli::target_is_windows()) GTEST_SKIP() << "the shell's redirections are POSIX";
  ScratchDir dir;
  std::string csv = "name,qty\n";
  for (int i = 0; i < 20000; ++i) csv.append(1, 'n').append(std::to_string(i)).append(1, ',').append(std::to_string(i % 97)).append(1, '\n');
  write_bytes("both.csv", csv);
  auto apart = cli::tabsnap({"--csv", "--header", "-v", "apart"}, csv);
  ASSERT_EQ(apart.status, 0);
  std::string line = "timeout 10 ";
  line.append(cli::env_or("TABSNAP_RUNNER", "")).append(" ").append(cli::shell_quote(cli::tabsnap_program()));
  for (const std::string& word : testing_support::with_threads_under_test({"--csv", "--header", "-v", "both"}))
    line.append(" ").append(cli::shell_quote(word));
  line.append(" <both.csv >>both.csv");
  EXPECT_EQ(std::system(line.c_str()), 0);
  EXPECT_EQ(read_bytes("both.csv"), csv + apart.out);
  EXPECT_TABLE(read_bytes("both.DBF"), read_bytes("apart.DBF"));
}

TEST(CsvCli, DryRunListsTheStructureAndWritesNothing) {
  ScratchDir dir;
  write_bytes("t.DBF", "old table");
  auto result = cli::tabsnap({"--csv", "--header", "--dry-run", "t"}, kTypedCsv);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kTypedListing);
  EXPECT_TABLE(read_bytes("t.DBF"), "old table");
  EXPECT_EQ(names_in(), std::vector<std::string>{"t.DBF"});

  // With the fields given there is nothing to infer; nothing is read or written.
  auto given = cli::tabsnap({"--csv", "--header", "--dry-run", "id,n,3", "t"}, kTypedCsv);
  EXPECT_EQ(given.status, 1);
  EXPECT_EQ(given.out, "");
  EXPECT_EQ(given.err,
            "tabsnap: option '--dry-run' needs a script, or a structure to infer: --header or --infer, and no "
            "fields given on the command line\nTry 'tabsnap --help' for more information.\n");

  auto verbose = cli::tabsnap({"--csv", "--header", "--dry-run", "-v", "t"}, kTypedCsv);
  EXPECT_EQ(verbose.out,
            "id,n,1 name,c,11 price,n,6,2 born,d iso,d ok,l code,c,3 mixed,c,3 empty,c,1\n" + kTypedListing);
  EXPECT_EQ(names_in(), std::vector<std::string>{"t.DBF"});
}

// Columns that are nearly of a type stay text: a number with text after it, one with more
// digits than a double keeps, a day no calendar has, dates in two orders. Day-first dates alone
// give a day-first date column, and a logical column with an empty value a logical field.
TEST(CsvCli, InferenceFallsBackToText) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--csv", "--header", "--dry-run", "-v", "t"},
                             "unit,digits,feb,orders,flag,dmy\n"
                             "12abc,1234567890123456,2/28/2023,12/25/1987,T,25/12/1987\n"
                             "7,1,2/30/2023,25/12/1987,,1/2/1990\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "--date-order=dmy unit,c,5 digits,c,16 feb,c,9 orders,c,10 flag,l dmy,d\n"
            "UNIT\t\tC\t\t5\nDIGITS\t\tC\t\t16\nFEB\t\tC\t\t9\nORDERS\t\tC\t\t10\nFLAG\t\tL\t\t1\nDMY\t\tD\t\t8\n");

  auto table = cli::tabsnap({"--csv", "--header", "t"}, "dmy\n25/12/1987\n1/2/1990\n");
  EXPECT_EQ(table.status, 0);
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"DMY", 'D', 8}}, {" 19871225", " 19900201"}));

  // Dates that fit several orders: month first unless an order is given.
  const std::string ambiguous = "when\n01/02/2003\n2003-04-05\n";
  auto first = cli::tabsnap({"--csv", "--header", "u"}, ambiguous);
  EXPECT_TABLE(read_bytes("u.DBF"), table_file({{"WHEN", 'D', 8}}, {" 20030102", " 20030405"}));
  auto given = cli::tabsnap({"--csv", "--header", "--date-order=dmy", "v"}, ambiguous);
  EXPECT_TABLE(read_bytes("v.DBF"), table_file({{"WHEN", 'D', 8}}, {" 20030201", " 20030405"}));
}

// The default splitting can infer too: blanks separate, runs of them merge.
TEST(CsvCli, InferenceWithTheDefaultSplitting) {
  ScratchDir dir;
  auto result =
      cli::tabsnap({"--infer", "--header", "-v", "t"}, "name size when\nreport 12 1/2/1990\nx  7.5   12/25/87\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "name,c,6 size,n,4,1 when,d\nNAME\t\tC\t\t6\nSIZE\t\tN\t\t4\t\t1\nWHEN\t\tD\t\t8\n"
            "report 12 1/2/1990\nx  7.5   12/25/87\n");
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"NAME", 'C', 6}, {"SIZE", 'N', 4, 1}, {"WHEN", 'D', 8}},
                                            {" report12.019900102", " x      7.519871225"}));
}

// --rest: the last column takes the rest of each line, as the header line (or else the first
// record) counts the columns, both when the structure is inferred and when it is written.
TEST(CsvCli, InferenceTakesTheRestOfTheLineIntoTheLastColumn) {
  ScratchDir dir;
  const std::string input = "USER PID COMMAND\nroot 1 /sbin/init splash\nme 42 bash -l  \n";
  auto result = cli::tabsnap({"--rest", "--header", "-v", "t"}, input);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "user,c,4 pid,n,2 command,c,17");
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"USER", 'C', 4}, {"PID", 'N', 2}, {"COMMAND", 'C', 17}},
                                            {" root 1/sbin/init splash", " me  42bash -l          "}));

  auto no_header = cli::tabsnap({"--rest", "--infer", "u"}, "1 a\n2 b c d\n");
  EXPECT_TABLE(read_bytes("u.DBF"), table_file({{"FIELD1", 'N', 1}, {"FIELD2", 'C', 5}}, {" 1a    ", " 2b c d"}));
}

// A UTF-8 byte order mark before the header line, as spreadsheet programs save it, is no part of
// the first name or value: with quotes and without, from standard input and from a named file
// (which the second pass reads from its start again), inferred or not.
TEST(CsvCli, AByteOrderMarkBeforeTheHeaderIsDropped) {
  const std::string kMark = "\xef\xbb\xbf";
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::vector<Field> fields;
    std::vector<std::string> records;
  } cases[] = {
      {{"--csv", "--header"}, "id,name\n1,x\n", {{"ID", 'N', 1}, {"NAME", 'C', 1}}, {" 1x"}},
      {{"--csv", "--header", "-iin.csv"},
       "\"last, first\",age\n\"Lee, Ann\",34\n",
       {{"LAST__FIRS", 'C', 8}, {"AGE", 'N', 2}},
       {" Lee, Ann34"}},
      {{"--csv", "--header", "--no-infer"}, "id\n7\n", {{"ID", 'C', 78}}, {" 7" + std::string(77, ' ')}},
      {{"--header", "-iin.csv"}, "ab cd\n1 2\n", {{"AB", 'N', 1}, {"CD", 'N', 1}}, {" 12"}},
      {{"--csv", "x,c,2"}, "ab\n", {{"X", 'C', 2}}, {" ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScratchDir dir;
    write_bytes("in.csv", kMark + c.input);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("t");
    auto result = cli::tabsnap(arguments, kMark + c.input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_TABLE(read_bytes("t.DBF"), table_file(c.fields, c.records));
  }

  // A plain capture stores every byte as read, the mark too.
  ScratchDir dir;
  auto plain = cli::tabsnap({"t", "5"}, kMark + "ab\n");
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"T", 'C', 5}}, {" " + kMark + "ab"}));
}

// A carriage return alone ends a record as CR LF and LF do, inside quotes a line end like
// theirs; a long input of such lines, read in pieces, gives the table its LF twin gives.
TEST(CsvCli, ACarriageReturnAloneEndsARecord) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--csv", "--header", "t"}, "ab,cd\r1,\"x\ry\"\r\n3,z\r");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"AB", 'N', 1}, {"CD", 'C', 3}}, {" 1x\ny", " 3z  "}));

  std::string lines = "id,name\n";
  for (int i = 0; i < 20000; ++i) lines += std::to_string(i) + ",\"n" + std::to_string(i % 7) + "\"\n";
  std::string returns = lines;
  std::replace(returns.begin(), returns.end(), '\n', '\r');
  cli::tabsnap({"--csv", "--header", "lf"}, lines);
  auto cr = cli::tabsnap({"--csv", "--header", "cr"}, returns);
  EXPECT_EQ(cr.status, 0);
  EXPECT_EQ(cr.out, "");
  EXPECT_TABLE(read_bytes("cr.DBF"), read_bytes("lf.DBF"));
}

// A header line that names no columns leaves them to the data, FIELD1 and on, inferred or not;
// an empty input still makes a table of one character field, named after the table.
TEST(CsvCli, AnEmptyHeaderOrInputStillGivesFields) {
  const std::string no_columns = "Tabsnap Error: input line 1: the header names no columns" + kBell;
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::string out;
    std::vector<Field> fields;
    std::vector<std::string> records;
  } cases[] = {
      {{"--header", "--no-infer"},
       "\nab cd ef\ngh ij\n",
       no_columns,
       {{"FIELD1", 'C', 78}, {"FIELD2", 'C', 78}, {"FIELD3", 'C', 78}},
       {" " + std::string("ab") + std::string(76, ' ') + "cd" + std::string(76, ' ') + "ef" + std::string(76, ' '),
        " " + std::string("gh") + std::string(76, ' ') + "ij" + std::string(76, ' ') + std::string(78, ' ')}},
      {{"--csv", "--header", "--no-infer"},
       "\nab,cd\n",
       no_columns,
       {{"FIELD1", 'C', 78}, {"FIELD2", 'C', 78}},
       {" ab" + std::string(76, ' ') + "cd" + std::string(76, ' ')}},
      {{"--csv", "--header"}, "\nab,cd\n", no_columns, {{"FIELD1", 'C', 2}, {"FIELD2", 'C', 2}}, {" abcd"}},
      {{"--header", "--no-infer"}, "", "", {{"T", 'C', 78}}, {}},
      {{"--csv", "--header", "--no-infer"}, "", "", {{"T", 'C', 78}}, {}},
      {{"--csv", "--header", "--no-infer"}, "\n", no_columns, {{"T", 'C', 78}}, {}},
      {{"--csv", "--header"}, "", "", {{"T", 'C', 78}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options) + " " + testing::PrintToString(c.input));
    ScratchDir dir;
    std::vector<std::string> arguments = c.options;
    arguments.push_back("--strict");
    arguments.push_back("t");
    auto result = cli::tabsnap(arguments, c.input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_TABLE(read_bytes("t.DBF"), table_file(c.fields, c.records));
  }
}

// Columns beyond the 128 fields a table holds are dropped with one warning that counts them,
// whether the header names them or the records have them, inferred or not.
TEST(CsvCli, ColumnsBeyond128AreDroppedWithOneWarning) {
  std::string header, record;
  for (int i = 1; i <= 131; ++i) {
    header.append(i > 1 ? ",c" : "c").append(std::to_string(i));
    record.append(i > 1 ? ",x" : "x");
  }
  std::vector<Field> fields;
  std::string expected = " ";
  for (int i = 1; i <= 128; ++i) {
    fields.push_back({std::string("C").append(std::to_string(i)), 'C', 1});
    expected += "x";
  }
  std::vector<Field> no_header_fields;
  for (int i = 1; i <= 128; ++i) no_header_fields.push_back({std::string("FIELD").append(std::to_string(i)), 'C', 1});
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::vector<Field> fields;
  } cases[] = {
      {{"--csv", "--header"}, header + "\n" + record + "\n" + record + "\n", fields},
      {{"--csv", "--infer"}, record + "\n" + record + "\n", no_header_fields},
      {{"--csv", "--header", "--no-infer", "--quiet"}, header + "\n" + record + "\n" + record + "\n", {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    ScratchDir dir;
    std::vector<std::string> arguments = c.options;
    arguments.push_back("t");
    auto result = cli::tabsnap(arguments, c.input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Tabsnap Error: 3 columns beyond 128 are dropped" + kBell);
    if (c.fields.empty()) {
      for (int i = 1; i <= 128; ++i) c.fields.push_back({std::string("C").append(std::to_string(i)), 'C', 78});
      expected = " ";
      for (int i = 1; i <= 128; ++i) expected.append(1, 'x').append(77, ' ');
    }
    EXPECT_TABLE(read_bytes("t.DBF"), table_file(c.fields, {expected, expected}));
  }
}

// Bad input gets one warning each, with the line it starts on, and never a record of another
// length; whether the structure is inferred (two passes) or not, the warnings are the same.
TEST(CsvCli, WarningsForBadInputWithTheirLines) {
  const std::string input = "x,y\n1,2\n3,4,5\n\"open,6\n7,8\n";
  const std::string warnings =
      "Tabsnap Error: input line 3: more values than the header names; the extra ones are ignored" + kBell +
      "Tabsnap Error: input line 4: quote not closed by the end of the input" + kBell;
  {
    ScratchDir dir;
    auto inferred = cli::tabsnap({"--csv", "--header", "t"}, input);
    EXPECT_EQ(inferred.status, 0);
    EXPECT_EQ(inferred.out, warnings);
    EXPECT_TABLE(read_bytes("t.DBF"),
              table_file({{"X", 'C', 11}, {"Y", 'N', 1}}, {" 1          2", " 3          4", " open,6\n7,8\n "}));
  }
  {
    ScratchDir dir;
    auto given = cli::tabsnap({"--csv", "--header", "--no-infer", "t"}, input);
    EXPECT_EQ(given.status, 0);
    EXPECT_EQ(given.out, warnings);
    std::string file = read_bytes("t.DBF");
    EXPECT_EQ(file.size(), 32u + 2 * 32 + 1 + 3 * (1 + 2 * 78) + 1);
  }
  {
    ScratchDir dir;
    auto no_columns = cli::tabsnap({"--csv", "--header", "t"}, "\n1,2\n");
    EXPECT_EQ(no_columns.status, 0);
    EXPECT_EQ(no_columns.out, "Tabsnap Error: input line 1: the header names no columns" + kBell);
    EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"FIELD1", 'N', 1}, {"FIELD2", 'N', 1}}, {" 12"}));
  }
}

// Lines split quickly and records read across lines or with doubled quotes take turns: the
// warnings still name the lines their records start on.
TEST(CsvCli, LineNumbersCountEveryKindOfRecord) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--csv", "--header", "t"}, "x,y\n\"a\nb\",1\n2,3\n4,5,6\n\"c\"\"d\",7\r\n8,9,10\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "Tabsnap Error: input line 5: more values than the header names; the extra ones are ignored" + kBell +
                "Tabsnap Error: input line 7: more values than the header names; the extra ones are ignored" + kBell);
  EXPECT_TABLE(read_bytes("t.DBF"),
            table_file({{"X", 'C', 3}, {"Y", 'N', 1}}, {" a\nb1", " 2  3", " 4  5", " c\"d7", " 8  9"}));
}

// Many blocks of input for the worker threads, among them records that span lines and blocks
// (many blocks begin inside one), doubled quotes, long lines, letters beyond ASCII and records
// that are warned about: every thread count gives the table and the messages of one thread,
// also recoded into a code page, and with carriage returns alone for line ends.
TEST(CsvCli, ThreadsGiveTheBytesOfOneThread) {
  std::mt19937 random(1987);
  auto pick = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
  // Columns of one type each, so that a record read wrongly changes the structure inferred. A
  // quarter of the names run over lines, so that many blocks begin inside one, and lines in it
  // look like records and quoted values.
  static const char* const kColumns[4][4] = {
      {"report", "\"Zo\xc3\xab, Ann\"", "\"say \"\"\xd0\x96\"\"\"", "\"two\nlines, \"\"q\"\",1,F\r\n\"\"x\"\"\""},
      {"12", "-7.5", ""},
      {"\"12/25/1987\"", "1999-12-31", ""},
      {"\"T\"", "F", "yes"}};
  std::string input = "name,size,when,ok\r\n";
  while (input.size() < 1024 * 1024) {
    if (pick(300) == 0) {
      input += '"';
      input.append(static_cast<std::size_t>(pick(3000)), 'x');
      input += "\ny\"";
    } else if (pick(1500) == 0) {  // lines like records, inside quotes, often past a block's end
      input += "\"";
      for (int i = 0; i < 2500; ++i) input += "x,y\n";
      input += "z\"";
    } else {
      input += kColumns[0][pick(4)];
    }
    for (int column = 1; column < 4; ++column) input += std::string(",") + kColumns[column][pick(3)];
    if (pick(50) == 0) input += ",extra";
    input += pick(3) == 0 ? "\r\n" : "\n";
  }
  input += "\"never closed,\n1,2\n";
  // The same with carriage returns alone for line ends, as old Mac exports have them.
  std::string cr_only;
  for (std::size_t i = 0; i < input.size(); ++i)
    if (input[i] != '\n' || input[i - 1] != '\r') cr_only += input[i] == '\n' ? '\r' : input[i];
  // Also recoded into a code page, which lacks one of the letters.
  struct Variant {
    std::string encoding;
    const std::string& text;
  };
  for (const Variant& variant : {Variant{"", input}, Variant{"--encoding=cp1252", input}, Variant{"", cr_only}})
  for (std::vector<std::string> fields : {std::vector<std::string>{}, {"name,c,12", "size,n,8,2", "when,d", "ok,l"}}) {
    SCOPED_TRACE(fields.empty() ? "inferred" : "fields given");
    const std::string& encoding = variant.encoding;
    SCOPED_TRACE(encoding + (&variant.text == &cr_only ? " carriage returns alone" : ""));
    std::string one_thread_table, one_thread_out;
    for (const char* threads : {"--threads=1", "--threads=2", "--threads=5"}) {
      SCOPED_TRACE(threads);
      ScratchDir dir;
      std::vector<std::string> arguments = {threads, "--csv", "--header"};
      if (!encoding.empty()) arguments.push_back(encoding);
      arguments.insert(arguments.end(), fields.begin(), fields.end());
      arguments.push_back("t");
      auto result = cli::tabsnap(arguments, variant.text);
      EXPECT_EQ(result.status, 0);
      if (one_thread_table.empty()) {
        one_thread_table = read_bytes("t.DBF"), one_thread_out = result.out;
        EXPECT_NE(one_thread_out.find("input line"), std::string::npos);
        if (!encoding.empty()) {
          EXPECT_NE(one_thread_out.find("not in cp1252 written as ?"), std::string::npos);
        }
        continue;
      }
      EXPECT_TABLE(read_bytes("t.DBF"), one_thread_table);
      EXPECT_EQ(result.out, one_thread_out);
    }
  }
}

// The line filters on worker threads: blank lines (some inside quoted values, where they are
// data), lines holding the ignored text (some inside quoted values), lines like "#END" that end
// nothing, lines that a carriage return alone ends, records that are warned about, over many
// blocks, and an "#END" line deep in the input. Each filter alone and together, inferred and with
// the fields given, under a header line or not, also recoded: every thread count gives the table,
// the echo and the messages (their line numbers counting every line dropped) of one thread.
TEST(CsvCli, FilteredThreadsGiveTheBytesOfOneThread) {
  std::mt19937 random(2027);
  auto pick = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
  std::string input = "name,size,when,ok\r\n";
  for (int line = 0; input.size() < 1024 * 1024; ++line) {
    switch (pick(14)) {
      case 0: input += pick(2) ? "\n" : "\r\n"; break;
      case 1: input += "Volume " + std::to_string(line) + ",1,,T\n"; break;
      case 2: input += "\"a\n\nVolume, \"\"b\"\"\",2,1999-12-31,F\n"; break;
      case 3: input += pick(2) ? "#ENDING,3,,T\n" : "\"#END\",4,,F\n"; break;
      case 4: input += "c,5\rd,6,,T\n"; break;
      case 5: input += "Zo\xc3\xab,7,2001-02-03,T,extra\n"; break;
      case 6: input += "\"" + std::string(static_cast<std::size_t>(pick(900)), 'x') + "\",8,,F\n"; break;
      default:
        input += "n" + std::to_string(line) + "," + std::to_string(pick(1000)) + ".5,2001-01-0" +
                 std::to_string(1 + pick(9)) + (pick(2) ? ",T\n" : ",F\n");
    }
  }
  std::string ended = input;
  ended.insert(ended.find("\nn", ended.size() * 3 / 4) + 1, "#End\nafter,the,end\n");
  const std::vector<std::vector<std::string>> kFilters = {
      {"-T"}, {"-K7"}, {"-GVolume"}, {"-V"}, {"-T", "-V", "-GVolume", "-K3"}, {"-K2000", "-T"}};
  for (const std::string* text : {&input, &ended})
    for (const std::vector<std::string>& filters : kFilters)
      for (std::string encoding : {"", "--encoding=cp1252"})
        for (std::vector<std::string> fields : {std::vector<std::string>{"--header"},
                                                {"--header", "name,c,12", "size,n,8,1", "when,d", "ok,l"},
                                                {"name,c,12", "size,n,8,1", "when,d", "ok,l"},
                                                {"--infer"}}) {
          SCOPED_TRACE((text == &ended ? "#END, " : "") + ::testing::PrintToString(filters) + encoding +
                       ::testing::PrintToString(fields));
          std::vector<std::string> arguments = {"--csv", "--summary"};
          arguments.insert(arguments.end(), filters.begin(), filters.end());
          if (!encoding.empty()) arguments.push_back(encoding);
          arguments.insert(arguments.end(), fields.begin(), fields.end());
          arguments.push_back("t");
          std::vector<cli::ThreadRun> runs = cli::run_at_thread_counts(arguments, *text);
          EXPECT_EQ(runs[0].result.status, 0);
          // Warnings with line numbers, under the header line.
          if (fields[0] == "--header") EXPECT_NE(runs[0].result.out.find("input line"), std::string::npos);
          cli::expect_the_bytes_of_one_thread(runs);
        }
}

// Lines longer than a piece are judged and echoed piece by piece: a file whose lines end with
// carriage returns alone (one long line to the reader), and long lines whose first piece holds
// -G's text. The filters cut them where one thread does, whatever block or buffer a piece's
// line begins in.
TEST(CsvCli, FilteredThreadsCutLongLinesWhereOneThreadDoes) {
  std::string carriage_returns = "name,size\r";
  for (int line = 0; carriage_returns.size() < 1024 * 1024; ++line)
    carriage_returns +=
        (line % 7 ? "n" : "Volume") + std::to_string(line) + "," + std::to_string(line % 1000) + "\r";
  std::mt19937 random(22);
  std::string long_lines = "id,name\n";
  for (int line = 0; long_lines.size() < 2 * 1024 * 1024; ++line)
    long_lines += std::to_string(line) + (line % 3 ? ",x,\"" : ",Volume,\"") +
                  std::string(std::uniform_int_distribution<std::size_t>(10, 1500)(random), 'y') + "\"\n";
  for (const std::string* input : {&carriage_returns, &long_lines})
    for (const char* filter : {"-GVolume", "-V", "-T"})
      for (std::vector<std::string> fields :
           {std::vector<std::string>{"--header"}, {"--infer"}, {"--header", "id,n,8", "name,c,20"}}) {
        SCOPED_TRACE(std::string(input == &long_lines ? "long lines " : "carriage returns ") + filter +
                     ::testing::PrintToString(fields));
        std::vector<std::string> arguments = {"--csv", "--summary", filter};
        arguments.insert(arguments.end(), fields.begin(), fields.end());
        arguments.push_back("t");
        std::vector<cli::ThreadRun> runs = cli::run_at_thread_counts(arguments, *input);
        EXPECT_EQ(runs[0].result.status, 0);
        cli::expect_the_bytes_of_one_thread(runs);
      }
}

// Values longer than the widest character field are cut, and counted once.
TEST(CsvCli, OverlongValuesAreCutAndCounted) {
  ScratchDir dir;
  std::string input = "text\n" + std::string(300, 'a') + "\n" + std::string(260, 'b') + "\nshort\n";
  auto result = cli::tabsnap({"--csv", "--header", "t"}, input);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Tabsnap Error: 2 values longer than 253 characters are cut" + kBell);
  std::string a(254, 'a'), b(254, 'b'), short_one(254, ' ');
  a[0] = b[0] = ' ';
  short_one.replace(1, 5, "short");
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"TEXT", 'C', 253}}, {a, b, short_one}));
}

// Without the new options, a quoted CSV line splits as it always has.
TEST(CsvCli, WithoutCsvTheSplittingIsUnchanged) {
  ScratchDir dir;
  auto result = cli::tabsnap({"name,c,8", "age,n,3", "t"}, "\"Smith, John\",42\nreport15,,859\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"NAME", 'C', 8}, {"AGE", 'N', 3}}, {" \"Smith    0", " report15859"}));
}

// The options hold for the tables that a script makes as well.
TEST(CsvCli, ScriptTablesReadCsv) {
  ScratchDir dir;
  write_bytes("people.csv", "name,age\n\"Lee, Ann\",34\n");
  write_bytes("make.def",
              "#FILE given\nNAME C 10\nAGE N 3\n#INPUT people.csv\n"
              "#FILE inferred\n#INPUT people.csv\n"
              "#FILE inline\nWHO C 10\n#INLINE\nwho\n\"Bo, \"\"B\"\"\"\n#END\n"
              "#FILE guessed\n#INLINE\nname,n\n\"a,\nb\",5\n#END\n#ECHO after the block\n");
  auto result = cli::tabsnap({"--csv", "--header", "-fmake.def"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "after the block\n");
  EXPECT_TABLE(read_bytes("given.DBF"), table_file({{"NAME", 'C', 10}, {"AGE", 'N', 3}}, {" Lee, Ann   34"}));
  EXPECT_TABLE(read_bytes("inferred.DBF"), table_file({{"NAME", 'C', 8}, {"AGE", 'N', 2}}, {" Lee, Ann34"}));
  EXPECT_TABLE(read_bytes("inline.DBF"), table_file({{"WHO", 'C', 10}}, {" Bo, \"B\"   "}));
  // An inline block read twice: copied beside the table for the second pass, then removed.
  EXPECT_TABLE(read_bytes("guessed.DBF"), table_file({{"NAME", 'C', 4}, {"N", 'N', 1}}, {" a,\nb5"}));
  EXPECT_EQ(names_in(), (std::vector<std::string>{"given.DBF", "guessed.DBF", "inferred.DBF", "inline.DBF",
                                                      "make.def", "people.csv"}));
}

// In a script the header line is the first line of a table's first capture: a later block into
// the same table is records from its first line on, and the next table has a header line again.
TEST(CsvCli, ScriptHeaderLineOnlyInATablesFirstCapture) {
  ScratchDir dir;
  write_bytes("make.def",
              "#FILE one\n#INLINE\nname,n\nab,1\n#END\n#INLINE\ncd,2\n#END\n"
              "#FILE two\nNAME C 2\n#INLINE\nname\nef\n#END\n#INLINE\ngh\n#END\n");
  auto result = cli::tabsnap({"--csv", "--header", "-fmake.def"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("one.DBF"), table_file({{"NAME", 'C', 2}, {"N", 'N', 1}}, {" ab1", " cd2"}));
  EXPECT_TABLE(read_bytes("two.DBF"), table_file({{"NAME", 'C', 2}}, {" ef", " gh"}));
}

// Two-digit years in delimited data as POSIX reads them: 69 to 99 in the 1900s, 00 to 68 in the
// 2000s, with the fields given and inferred; a time after a year-first date goes, counted as cut.
TEST(CsvCli, TwoDigitYearsAsPosixReadsThem) {
  const std::string input = "paid\n3/30/12\n1/1/69\n2/29/00\n2024-01-05T10:20\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--csv", "--header", "--no-infer", "paid,d", "t"},
        std::vector<std::string>{"--csv", "--header", "--summary", "paid,d", "t"}}) {
    SCOPED_TRACE(arguments[2]);
    ScratchDir dir;
    auto result = cli::tabsnap(arguments, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    if (arguments[2] == "--summary") {
      EXPECT_TRUE(result.err.starts_with("tabsnap: t.DBF: records written 4, values cut 1, ")) << result.err;
    }
    std::string table = read_bytes("t.DBF");
    EXPECT_EQ(table.substr(table.size() - 37), " 20120330 19690101 20000229 20240105\x1a");
  }
  // Inferred: the column is a date column.
  ScratchDir dir;
  auto inferred = cli::tabsnap({"--csv", "--header", "--quiet", "t"}, "paid\n3/30/12\n1/1/69\n2/29/00\n");
  EXPECT_EQ(inferred.status, 0);
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"PAID", 'D', 8}}, {" 20120330", " 19690101", " 20000229"}));
}

// An empty value of delimited data is null and no loss: a number's blanks, a logical's '?', a
// date's blanks, with the fields given and inferred; -N's asterisks and plain captures' 0 and F
// stay.
TEST(CsvCli, EmptyValuesAreNull) {
  const std::vector<Field> fields = {{"QTY", 'N', 4}, {"PRICE", 'N', 6, 2}, {"OK", 'L', 1}, {"DAY", 'D', 8}};
  const std::vector<std::string> given = {"qty,n,4", "price,n,6,2", "ok,l", "day,d", "t"};
  const std::string csv = "qty,price,ok,day\n1,2.5,T,1/2/1990\n,,,\n";
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::string empty_record;
  } cases[] = {
      {{"--csv", "--header"}, csv, " " + std::string(10, ' ') + "?" + std::string(8, ' ')},
      {{"--csv", "--header", "-n"}, csv, " **********?        "},
      {{"-k1"}, "qty price ok day\n1 2.5 T 1/2/1990\n,\n", "    0  0.00F        "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    ScratchDir dir;
    std::vector<std::string> arguments = c.options;
    arguments.push_back("--summary");
    arguments.insert(arguments.end(), given.begin(), given.end());
    auto result = cli::tabsnap(arguments, c.input);
    EXPECT_EQ(result.status, 0);
    EXPECT_TABLE(read_bytes("t.DBF"), table_file(fields, {"    1  2.50T19900102", c.empty_record}));
    bool plain = c.options[0] == "-k1";
    EXPECT_TRUE(result.err.starts_with(
        std::string("tabsnap: t.DBF: records written 2, values cut 0, numbers not read ") + (plain ? "2" : "0") + ","))
        << result.err;
  }
  ScratchDir dir;
  auto inferred = cli::tabsnap({"--csv", "--header", "t"}, "qty,ok\n1,T\n,\n");
  EXPECT_EQ(inferred.status, 0);
  EXPECT_EQ(inferred.err, "");
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"QTY", 'N', 1}, {"OK", 'L', 1}}, {" 1T", "  ?"}));
}

// --dry-run with a script: its tables are written nowhere, and each shows its name and its fields,
// inferred from its input or given by the script; no file is made, replaced or backed up.
TEST(CsvCli, DryRunOfAScriptShowsEachTablesFields) {
  ScratchDir dir;
  write_bytes("people.csv", "name,age\nann,31\nbob,4\n");
  write_bytes("people.DBF", "old table");
  write_bytes("s.def", "#FILE people\n#INPUT people.csv\n#FILE codes\n#INLINE\ncode,note\nA1,x\n#END\n"
                       "#FILE fixed\nNAME C 4\n#INLINE\nab\n#END\n");
  auto result = cli::tabsnap({"--csv", "--header", "--dry-run", "-fs.def"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "people.DBF\nNAME\t\tC\t\t3\nAGE\t\tN\t\t2\t\t0\n"
            "codes.DBF\nCODE\t\tC\t\t2\nNOTE\t\tC\t\t1\n"
            "fixed.DBF\nNAME\t\tC\t\t4\n");
  EXPECT_TABLE(read_bytes("people.DBF"), "old table");
  EXPECT_EQ(names_in(), (std::vector<std::string>{"people.DBF", "people.csv", "s.def"}));
}

// Inferred numbers as programs write them: float64 text is N with the decimals it needs; a tiny
// number that the decimals would make 0, and codes with a leading zero, keep their column text.
TEST(CsvCli, InferredNumbersAsProgramsWriteThem) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--csv", "--header", "--dry-run", "-v", "t"},
                             "date,open,volume,tiny,zip\n"
                             "2024-01-02,10.970438003540039,12000,0.05,08123\n"
                             "2024-01-03,11.25,9000,1.2e-20,75001\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), "date,d open,n,18,15 volume,n,5 tiny,c,7 zip,c,5\n");
  auto stored = cli::tabsnap({"--csv", "--header", "--strict", "t"}, "open\n10.970438003540039\n11.25\n");
  EXPECT_EQ(stored.status, 0);
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"OPEN", 'N', 18, 15}}, {" 10.970438003540039", " 11.250000000000000"}));
}

// -v and --dry-run print what makes the same table: with day-first (or year-first) dates the
// printed line starts with the option that reads them so, and pasted back it gives the same file.
TEST(CsvCli, ThePrintedFieldsMakeTheSameTable) {
  struct Case {
    std::string input;
    std::string line;
  } cases[] = {
      {"name,born\nAnna,25/12/1987\nBo,1/2/1990\n", "--date-order=dmy name,c,4 born,d"},
      {"name,born\nAnna,87/12/25\nBo,90/1/13\n", "--date-order=ymd name,c,4 born,d"},
      {"name,born\nAnna,12/25/1987\nBo,2024-01-05\n", "name,c,4 born,d"},
      {"name,n\nAnna,1\n", "name,c,4 n,n,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDir dir;
    auto dry = cli::tabsnap({"--csv", "--header", "--dry-run", "-v", "t"}, c.input);
    EXPECT_EQ(dry.out.substr(0, dry.out.find('\n')), c.line);
    auto inferred = cli::tabsnap({"--csv", "--header", "t"}, c.input);
    std::vector<std::string> arguments = {"--csv", "--header"};
    for (std::size_t at = 0, next = 0; at < c.line.size(); at = next + 1) {
      next = std::min(c.line.find(' ', at), c.line.size());
      arguments.push_back(c.line.substr(at, next - at));
    }
    arguments.push_back("u");
    auto pasted = cli::tabsnap(arguments, c.input);
    EXPECT_EQ(pasted.status, 0);
    std::string inferred_table = read_bytes("t.DBF"), pasted_table = read_bytes("u.DBF");
    EXPECT_TABLE(pasted_table, inferred_table);
    EXPECT_EQ(pasted_table.find("        "), std::string::npos);  // no date stored empty
  }
}
