// --encoding and --input-encoding as a user meets them in both programs: the recoded bytes, the
// header's code page mark, the .CPG file beside the table and its backup, the one warning for
// what a code page lacks, and names refused before any file is touched. The expected bytes come
// from Python's codecs, not from the converter under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_support.h"

using testing_support::dbf_descriptor;
using testing_support::dbf_header;
using testing_support::names_in;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace fs = std::filesystem;

namespace {

using cli::Field;

// A whole table with today's date, code page mark `mark` at byte 29, and the records as stored
// (each without its deletion flag).
std::string marked_table(const std::vector<Field>& fields, unsigned char mark, const std::vector<std::string>& records,
                         unsigned char version = 0x03) {
  std::vector<std::string> flagged;
  for (const std::string& record : records) flagged.push_back(" " + record);
  return cli::with_todays_date(testing_support::table_bytes(fields, flagged, version, mark));
}

std::string padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}


cli::Result classic_run(const std::vector<std::string>& arguments, const std::string& input) {
  return cli::run_program(cli::classic_program(), arguments, input);
}

const std::string kTableNames = "cp437, cp850, cp852, cp866, cp1250, cp1251, cp1252, cp1253, cp1254, utf-8";

}  // namespace

// Each code page by one of its names, the option before or after the other arguments: UTF-8 text
// recoded, the mark that readers map to that code page, and the .CPG text GDAL reads.
TEST(EncodingCli, EachCodePageRecodesMarksTheHeaderAndNamesItBesideTheTable) {
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string stored;
    unsigned char mark;
    std::string cpg;
    std::string out;
  } cases[] = {
      {{"--encoding=cp1252", "text,c,12", "t"}, "café ü ß €", "caf\xe9 \xfc \xdf \x80", 0x03, "1252", ""},
      {{"text,c,12", "t", "--encoding", "850"},
       "café ü ß €",
       "caf\x82 \x81 \xe1 ?",
       0x02,
       "850",
       "Tabsnap Error: 1 character not in cp850 written as ?\n\a"},
      {{"text,c,12", "--encoding=windows-1251", "t"},
       "Привет, мир",
       "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0",
       0xC9,
       "1251",
       ""},
      {{"--encoding=CP866", "text,c,12", "t"},
       "Привет, мир",
       "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0",
       0x65,
       "866",
       ""},
      {{"--encoding=cp1253", "text,c,12", "t"}, "Καλημέρα", "\xca\xe1\xeb\xe7\xec\xdd\xf1\xe1", 0xCB, "1253", ""},
      {{"--encoding=ibm437", "text,c,12", "t"}, "naïve ½", "na\x8bve \xab", 0x01, "437", ""},
      {{"--encoding=cp852", "text,c,12", "t"},
       "Łódź",
       "\x9d\xa2"
       "d\xab",
       0x64,
       "852",
       ""},
      {{"--encoding=1250", "text,c,12", "t"}, "Žluťoučký", "\x8elu\x9dou\xe8k\xfd", 0xC8, "1250", ""},
      {{"--encoding=cp1254", "text,c,12", "t"}, "İstanbul ğ", "\xddstanbul \xf0", 0xCA, "1254", ""},
      // A line longer than the field is cut after the recoding, by the bytes of the table.
      {{"--quiet", "--encoding=cp1252", "text,c,12", "t"}, "éééééééééééééé", std::string(12, '\xe9'), 0x03, "1252", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.arguments) + " <<< " + c.input);
    ScratchDir dir;
    auto result = cli::tabsnap(c.arguments, c.input + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_TABLE(read_bytes("t.DBF"), marked_table({{"TEXT", 'C', 12, 0}}, c.mark, {padded(c.stored, 12)}));
    EXPECT_EQ(read_bytes("t.CPG"), c.cpg);
    EXPECT_EQ(names_in(), (std::vector<std::string>{"t.CPG", "t.DBF"}));
  }
}

// The line is recoded before it is split, whatever its encoding was; numbers, dates and logical
// values read as they always do; a byte that is no character of the input becomes '?'.
TEST(EncodingCli, LinesAreRecodedBeforeTheyAreSplitIntoTypedFields) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--input-encoding=latin1", "--encoding=cp850", "-n", "name,c,6", "n,n,6,2", "day,d",
                              "l,l", "t"},
                             "M\xfcller 3.5 12/25/87 T\n"
                             "Stra\xdf" "e\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  std::vector<Field> fields = {{"NAME", 'C', 6, 0}, {"N", 'N', 6, 2}, {"DAY", 'D', 8, 0}, {"L", 'L', 1, 0}};
  const std::vector<std::string> records = {"M\x81ller  3.5019871225T", std::string("Stra\xe1") + "e******        F"};
  EXPECT_TABLE(read_bytes("t.DBF"), marked_table(fields, 0x02, records));
  EXPECT_EQ(read_bytes("t.CPG"), "850");

  ScratchDir invalid;
  result = cli::tabsnap({"--encoding=cp1252", "x,c,3", "y,c,3", "t"}, "\xff\xfe x\xc3\n\xe2\x82\xac \xc3\xa9\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Tabsnap Error: 3 characters not in cp1252 written as ?\n\a");
  EXPECT_TABLE(read_bytes("t.DBF"),
               marked_table({{"X", 'C', 3, 0}, {"Y", 'C', 3, 0}}, 0x03, {"?? x? ", "\x80  \xe9  "}));
}

// A UTF-8 byte order mark at the start of the input is no character to recode, in a plain
// capture and a delimited one alike; one later in the input is.
TEST(EncodingCli, AByteOrderMarkAtTheStartIsNoCharacter) {
  const std::string kMark = "\xef\xbb\xbf";
  ScratchDir dir;
  auto plain = cli::tabsnap({"--encoding=cp1252", "x,c,3", "y,c,3", "t"}, kMark + "caf\xc3\xa9 1\n" + kMark + "\n");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "Tabsnap Error: 1 character not in cp1252 written as ?\n\a");
  EXPECT_TABLE(read_bytes("t.DBF"), marked_table({{"X", 'C', 3, 0}, {"Y", 'C', 3, 0}}, 0x03, {"caf1  ", "?     "}));
  auto delimited = cli::tabsnap({"--csv", "--header", "--encoding=cp1252", "u"}, kMark + "name\nJos\xc3\xa9\n");
  EXPECT_EQ(delimited.status, 0);
  EXPECT_EQ(delimited.out, "");
  EXPECT_TABLE(read_bytes("u.DBF"), marked_table({{"NAME", 'C', 4, 0}}, 0x03, {"Jos\xe9"}));
}

// -B's 255 bytes are those the table gets, after recoding, and the cut falls between characters:
// a tab and 200 'é' keep every 'é' in cp1252 (one byte each), and in UTF-8 as many whole ones as
// fit, the cut counted. A delimited capture counts it once, in the pass that writes.
TEST(EncodingCli, TabExpansionCountsTheTablesBytes) {
  std::string line = "\t";
  for (int i = 0; i < 200; ++i) line += "\xc3\xa9";
  ScratchDir dir;
  auto code_page = cli::tabsnap({"--encoding=cp1252", "-b4", "--summary", "t", "250"}, line + "\n");
  EXPECT_EQ(code_page.status, 0);
  EXPECT_EQ(code_page.out, "");
  EXPECT_TRUE(code_page.err.find("values cut by -B 0") != std::string::npos) << code_page.err;
  EXPECT_TABLE(read_bytes("t.DBF"),
               marked_table({{"T", 'C', 250, 0}}, 0x03, {"    " + std::string(200, '\xe9') + std::string(46, ' ')}));

  std::string kept = "    ";
  for (int i = 0; i < 125; ++i) kept += "\xc3\xa9";  // 254 bytes: the 255th would split an 'é'
  auto utf8 = cli::tabsnap({"--encoding=utf-8", "-b4", "--summary", "u", "253"}, line + "\n");
  EXPECT_EQ(utf8.status, 0);
  EXPECT_TRUE(utf8.err.find("values cut by -B 1") != std::string::npos) << utf8.err;
  EXPECT_TABLE(read_bytes("u.DBF"), marked_table({{"U", 'C', 253, 0}}, 0x00, {kept.substr(0, 252) + " "}));

  auto delimited = cli::tabsnap({"--header", "--encoding=utf-8", "-b4", "--summary", "v"}, "name\n" + line + "\n");
  EXPECT_EQ(delimited.status, 0);
  EXPECT_TRUE(delimited.err.find("values cut by -B 1") != std::string::npos) << delimited.err;
}

// Delimited records are recoded as they are read: the quotes and separators are ASCII, and the
// widths inferred from the data are those of the table's bytes. The pass that infers them and
// the pass that writes count what cannot be recoded once.
TEST(EncodingCli, DelimitedRecordsAreRecodedBeforeTheirStructureIsInferred) {
  ScratchDir dir;
  auto result =
      cli::tabsnap({"--csv", "--header", "--encoding=cp850", "t"}, "name,city\nJosé,\"Zürich, CH\"\nAnn€,Köln\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Tabsnap Error: 1 character not in cp850 written as ?\n\a");
  EXPECT_TABLE(read_bytes("t.DBF"), marked_table({{"NAME", 'C', 4, 0}, {"CITY", 'C', 10, 0}}, 0x02,
                                                 {"Jos\x82Z\x81rich, CH", "Ann?K\x94ln      "}));
  EXPECT_EQ(read_bytes("t.CPG"), "850");
}

// The header's names come from the text as it was written, also when the table takes a code
// page: Latin letters with marks are their base letters, any other character one '_', whether
// the fields are inferred or named C 78, and an appended header is matched by the same names.
TEST(EncodingCli, HeaderNamesFromAccentedTextInACodePage) {
  const std::string input =
      "pr\xc3\xa9nom,Stra\xc3\x9f"
      "e,\xe2\x82\xac,\xd0\x98\xd0\xbc\xd1\x8f\nJos\xc3\xa9,x,1,2\n";
  const std::string named = dbf_descriptor("PRENOM", 'C', 78, 0) + dbf_descriptor("STRASSE", 'C', 78, 0) +
                            dbf_descriptor("F_", 'C', 78, 0) + dbf_descriptor("F___", 'C', 78, 0);
  ScratchDir dir;
  auto dry = cli::tabsnap({"--csv", "--header", "--encoding=cp1252", "--dry-run", "-v", "t"}, input);
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out.substr(0, dry.out.find('\n')), "prenom,c,4 strasse,c,1 f_,n,1 f___,n,1");
  auto made = cli::tabsnap({"--csv", "--header", "--no-infer", "--encoding=cp1252", "t"}, input);
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(read_bytes("t.DBF").substr(32, 4 * 32), named);
  // The euro sign is in cp1252; the three Cyrillic letters are not.
  auto appended = cli::tabsnap({"--csv", "--header", "--encoding=cp1252", "--append", "t"}, input);
  EXPECT_EQ(appended.status, 0);
  EXPECT_EQ(appended.out, "Tabsnap Error: 3 characters not in cp1252 written as ?\n\a");
}

// A record longer than one read of the input is read in pieces; a character where a piece ends
// is recoded whole, not as two '?', in a code page and in UTF-8 alike.
TEST(EncodingCli, ACharacterWhereALongRecordIsReadInPiecesStaysWhole) {
  const std::string first(254, 'a'), second(254, 'b');  // with their separators, 510 bytes
  const std::string input = "x,y,z\n" + first + "," + second + ",\xc3\xa9" "cd\n";
  struct Case {
    const char* encoding;
    std::string z;
    unsigned char mark;
  } cases[] = {{"--encoding=cp1252", "\xe9" "cd", 0x03}, {"--encoding=utf-8", "\xc3\xa9" "cd", 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    ScratchDir dir;
    auto result = cli::tabsnap({"--csv", "--header", c.encoding, "t"}, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Tabsnap Error: 2 values longer than 253 characters are cut\n\a");
    EXPECT_TABLE(read_bytes("t.DBF"),
                 marked_table({{"X", 'C', 253, 0}, {"Y", 'C', 253, 0}, {"Z", 'C', static_cast<int>(c.z.size()), 0}},
                              c.mark, {first.substr(0, 253) + second.substr(0, 253) + c.z}));
  }
}

// The same for a plain line longer than one piece: its first piece ends before the character
// (510 bytes), which is recoded whole at the start of the second, on the plain and the filtered
// path alike.
TEST(EncodingCli, ACharacterWhereALongLineIsCutIntoPiecesStaysWhole) {
  const std::string input = std::string(510, 'a') + "\xc3\xa9" "cd\n";
  for (const char* filter : {"-u", "-t"}) {
    SCOPED_TRACE(filter);
    ScratchDir dir;
    auto result = cli::tabsnap({"--encoding=cp1252", filter, "t", "10"}, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_TABLE(read_bytes("t.DBF"), marked_table({{"T", 'C', 10, 0}}, 0x03,
                                                   {std::string(10, 'a'), padded(std::string("\xe9") + "cd", 10)}));
  }
}

// UTF-8 stays UTF-8: a character that does not fit whole leaves blanks, the header names no code
// page (no mark names UTF-8) and the .CPG file does.
TEST(EncodingCli, Utf8TextIsCutOnlyBetweenCharacters) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--encoding=utf-8", "text,c,5", "t"}, "ééé\na€€\n€\nab\xff" "c\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Tabsnap Error: 1 character not in utf-8 written as ?\n\a");
  EXPECT_TABLE(read_bytes("t.DBF"), marked_table({{"TEXT", 'C', 5, 0}}, 0x00,
                                                 {"\xc3\xa9\xc3\xa9 ", "a\xe2\x82\xac ", "\xe2\x82\xac  ", "ab?c "}));
  EXPECT_EQ(read_bytes("t.CPG"), "UTF-8");
}

TEST(EncodingCli, UnknownNamesAreRefusedBeforeAnyFileIsTouched) {
  const std::string try_help = "Try 'tabsnap --help' for more information.\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"--encoding=cp1255", "t"}, "tabsnap: unknown encoding 'cp1255' (known: " + kTableNames + ")\n"},
      // Latin-1 has no mark: it names input only.
      {{"t", "--encoding", "latin1"}, "tabsnap: unknown encoding 'latin1' (known: " + kTableNames + ")\n"},
      {{"--encoding=cp1252", "--input-encoding=ebcdic", "t"},
       "tabsnap: unknown encoding 'ebcdic' (known: " + kTableNames + ", latin1)\n"},
      {{"--input-encoding=latin1", "t"}, "tabsnap: --input-encoding needs --encoding\n"},
      {{"t", "--encoding"}, "tabsnap: option '--encoding' needs a value\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    ScratchDir dir;
    write_bytes("t.DBF", "old table");
    write_bytes("t.CPG", "866");
    auto result = cli::tabsnap(c.arguments, "not read\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err + try_help);
    EXPECT_TABLE(read_bytes("t.DBF"), "old table");
    EXPECT_EQ(read_bytes("t.CPG"), "866");
    EXPECT_EQ(names_in(), (std::vector<std::string>{"t.CPG", "t.DBF"}));
  }
}

// The .CPG file of a table being replaced becomes .BGK, as the memo file becomes .BTK; -U
// overwrites it; a run without --encoding leaves it alone and writes none.
TEST(EncodingCli, TheCodePageFileIsBackedUpLikeTheMemoFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> files;
    std::string cpg, bgk;
  } cases[] = {
      {{"--encoding=cp1252", "-e", "t"}, {"t.BAK", "t.BGK", "t.CPG", "t.DBF"}, "1252", "866"},
      {{"--encoding=cp1252", "-e", "-u", "t"}, {"t.BGK", "t.CPG", "t.DBF"}, "1252", "older"},
      {{"-e", "t"}, {"t.BAK", "t.BGK", "t.CPG", "t.DBF"}, "866", "older"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    ScratchDir dir;
    write_bytes("t.DBF", "old table");
    write_bytes("t.CPG", "866");
    write_bytes("t.BGK", "older");
    auto result = cli::tabsnap(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(names_in(), c.files);
    EXPECT_EQ(read_bytes("t.CPG"), c.cpg);
    EXPECT_EQ(read_bytes("t.BGK"), c.bgk);
  }
}

// The encoding holds for every table of the run and for every kind of capture; the warning
// comes once, at the end, for the whole run.
TEST(EncodingCli, EveryTableOfAScriptRunAndOneWarningAtTheEnd) {
  ScratchDir dir;
  write_bytes("in.txt", "5 €\n");
  write_bytes("s.def",
              "#FILE a\n"
              "LINE C 4\n"
              "#INLINE\n"
              "ü €\n"
              "#END\n"
              "#FILE b\n"
              "N N 2\n"
              "LINE C 4\n"
              "#INPUT in.txt\n");
  auto result = cli::tabsnap({"--encoding=cp850", "-fs"}, "not read\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Tabsnap Error: 2 characters not in cp850 written as ?\n\a");
  EXPECT_TABLE(read_bytes("a.DBF"), marked_table({{"LINE", 'C', 4, 0}}, 0x02, {"\x81 ? "}));
  EXPECT_TABLE(read_bytes("b.DBF"), marked_table({{"N", 'N', 2, 0}, {"LINE", 'C', 4, 0}}, 0x02, {" 5?   "}));
  EXPECT_EQ(read_bytes("a.CPG"), "850");
  EXPECT_EQ(read_bytes("b.CPG"), "850");

  // A fatal error ends the run too: the warning comes before its last line.
  ScratchDir fatal;
  write_bytes("s.def", "#FILE a\nLINE C 4\n#INLINE\n€\n#END\n#INPUT missing.txt\n");
  result = cli::tabsnap({"-fs", "--encoding=cp850"}, "not read\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "Tabsnap Error: Can't open input file\n\a"
            "Tabsnap Error: 1 character not in cp850 written as ?\n\a"
            "Fatal error.\n");
  EXPECT_TABLE(read_bytes("a.DBF"), marked_table({{"LINE", 'C', 4, 0}}, 0x02, {"?   "}));
}

// Each capture's count is added to the run's once, at its end: captures into one table, the
// script's own lines and a file read twice, on the capture's thread or on workers, give the sum
// of what each replaced.
TEST(EncodingCli, EachCaptureIntoATableIsCountedOnce) {
  ScratchDir dir;
  write_bytes("in.txt", "5 \xe2\x82\xac\n\xe2\x82\xac\xe2\x82\xac\n");
  write_bytes("s.def", "#FILE a\nLINE C 4\n#INLINE\n\xc3\xbc \xe2\x82\xac\n#END\n#INPUT in.txt\n#INPUT in.txt\n");
  auto result = cli::tabsnap({"--encoding=cp850", "-fs"}, "not read\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Tabsnap Error: 7 characters not in cp850 written as ?\n\a");
  EXPECT_TABLE(read_bytes("a.DBF"),
               marked_table({{"LINE", 'C', 4, 0}}, 0x02, {"\x81 ? ", "5 ? ", "??  ", "5 ? ", "??  "}));
}

// tabsnap-classic: the same options, its line limit taken from the recoded line, and its own
// words for the warning.
TEST(EncodingCli, TheClassicToolRecodesItsOneField) {
  ScratchDir dir;
  auto result = classic_run({"--encoding=cp850", "t", "x", "5"}, "ééééé\nab€\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "** TABSNAP ERROR: 1 character not in cp850 written as ? **\n");
  EXPECT_EQ(result.err, "");
  EXPECT_TABLE(read_bytes("t.dbf"), marked_table({{"X", 'C', 5, 0}}, 0x02, {"\x82\x82\x82\x82\x82", "ab?  "}));
  EXPECT_EQ(read_bytes("t.CPG"), "850");

  ScratchDir utf8;
  result = classic_run({"t", "x", "5", "--encoding=utf-8"}, "éé\nééé\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "** TABSNAP ERROR: Input line exceeds field width **\n** FATAL ERROR **\n");
  EXPECT_EQ(read_bytes("t.CPG"), "UTF-8");

  ScratchDir refused;
  result = classic_run({"--encoding=ascii", "t"}, "not read\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "tabsnap-classic: unknown encoding 'ascii' (known: " + kTableNames +
                            ")\nTry 'tabsnap-classic --help' for more information.\n");
  EXPECT_TRUE(fs::is_empty(refused.path()));
}
