// JSON input (--json) with the built program: the shapes that commands print, the fields from the
// keys and their types from the values, or the fields given; checked in the exact table files
// and console text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cli_support.h"

using cli::table_file;
using testing_support::names_in;
using testing_support::read_bytes;
using testing_support::ScratchDir;
using testing_support::write_bytes;

namespace {

const std::string kBell = "\n\a";

// As `ip -j addr` prints it: one array on one line, objects nested two deep, arrays of objects.
const std::string kLinks =
    R"([{"ifindex":1,"ifname":"lo","flags":["LOOPBACK","UP"],"mtu":65536,"operstate":"UNKNOWN",)"
    R"("stats64":{"rx":{"bytes":5320,"packets":62}},"addr_info":[{"family":"inet","local":"127.0.0.1","prefixlen":8}]},)"
    R"({"ifindex":2,"ifname":"eth0","flags":[],"mtu":1500,"operstate":"UP","linkinfo":{"info_kind":"veth",)"
    R"("info_data":{"peer":{"id":7}}},"stats64":{"rx":{"bytes":1.5e6,"packets":1200}},"addr_info":[]}])"
    "\n";

// As `docker ps --format '{{json .}}'` prints it: JSON Lines of flat objects of strings.
const std::string kContainers =
    R"({"Command":"\"nginx -g 'daemon of…\"","CreatedAt":"2024-01-05 10:00:00 +0000 UTC","ID":"3f4e8a1b2c9d",)"
    R"("Image":"nginx:1.25","Labels":"","Names":"web","Ports":"0.0.0.0:8080-\u003e80/tcp","State":"running",)"
    R"("Status":"Up 2 hours"})"
    "\n"
    R"({"Command":"\"docker-entrypoint.s…\"","CreatedAt":"2024-01-04 09:30:00 +0000 UTC","ID":"9a8b7c6d5e4f",)"
    R"("Image":"postgres:16","Labels":"tier=db","Names":"db","Ports":"5432/tcp","State":"exited",)"
    R"("Status":"Exited (0) 3 hours ago"})"
    "\n";

// As `kubectl get pods -o json` prints it: the records in the "items" array of an object written
// over several lines, beside members that are no records.
const std::string kPods = R"({
  "apiVersion": "v1",
  "items": [
    {"metadata": {"name": "web-1", "labels": {"app": "web"}}, "status": {"phase": "Running", "podIP": "10.1.0.5"},
     "pod": {"containers": [{"name": "nginx"}]}, "restarts": 0},
    {"metadata": {"name": "db-0"}, "status": {"phase": "Pending"}, "restarts": 3}
  ],
  "kind": "List",
  "metadata": {"resourceVersion": ""}
}
)";

// The table made of kPods.
std::string pods_table() {
  return table_file({{"METADATA_N", 'C', 5},
                     {"METADATA_L", 'C', 3},
                     {"STATUS_PHA", 'C', 7},
                     {"STATUS_POD", 'C', 8},
                     {"POD_CONTAI", 'C', 18},
                     {"RESTARTS", 'N', 1}},
                    {R"( web-1webRunning10.1.0.5[{"name":"nginx"}]0)", " db-0    Pending                          3"});
}

}  // namespace

// Nested objects give keys joined by '_', three parts at most; arrays and deeper objects are
// stored as their JSON text; numbers are sized as --infer sizes them.
TEST(JsonCli, NestedOutputOfIpAddr) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--json", "-v", "links"}, kLinks);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "ifindex,n,1 ifname,c,4 flags,c,17 mtu,n,5 operstate,c,7 stats64_rx,n,7 stats64__2,n,4 addr_info,c,53 "
            "linkinfo_i,c,4 linkinfo_2,c,8\n"
            "IFINDEX\t\tN\t\t1\t\t0\nIFNAME\t\tC\t\t4\nFLAGS\t\tC\t\t17\nMTU\t\tN\t\t5\t\t0\nOPERSTATE\t\tC\t\t7\n"
            "STATS64_RX\t\tN\t\t7\t\t0\nSTATS64__2\t\tN\t\t4\t\t0\nADDR_INFO\t\tC\t\t53\nLINKINFO_I\t\tC\t\t4\n"
            "LINKINFO_2\t\tC\t\t8\n");
  EXPECT_TABLE(read_bytes("links.DBF"),
            table_file({{"IFINDEX", 'N', 1},
                        {"IFNAME", 'C', 4},
                        {"FLAGS", 'C', 17},
                        {"MTU", 'N', 5},
                        {"OPERSTATE", 'C', 7},
                        {"STATS64_RX", 'N', 7},
                        {"STATS64__2", 'N', 4},
                        {"ADDR_INFO", 'C', 53},
                        {"LINKINFO_I", 'C', 4},
                        {"LINKINFO_2", 'C', 8}},
                       {R"( 1lo  ["LOOPBACK","UP"]65536UNKNOWN   5320  62[{"family":"inet","local":"127.0.0.1","prefixlen":8}]            )",
                        R"( 2eth0[]                1500UP     15000001200[]                                                   veth{"id":7})"}));
  EXPECT_EQ(names_in(), std::vector<std::string>{"links.DBF"});
}

// With field specifications each field takes the key of its name, in any case; the other keys
// are passed over.
TEST(JsonCli, JsonLinesOfDockerPsWithTheFieldsGiven) {
  ScratchDir dir;
  auto result = cli::tabsnap(
      {"--json", "--summary", "id,c,12", "names,c,6", "image,c,12", "state,c,8", "ports,c,22", "ps"}, kContainers);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // The four keys of each record that no field names are passed over, and counted.
  EXPECT_EQ(result.err,
            "tabsnap: ps.DBF: records written 2, values cut 0, numbers not read 0, numbers too wide 0, dates stored "
            "empty 0, lines split 0, values ignored 8, records merged 0, values cut by -B 0, numbers stored as zero 0, "
            "lines skipped 0\n");
  EXPECT_TABLE(read_bytes("ps.DBF"),
            table_file({{"ID", 'C', 12}, {"NAMES", 'C', 6}, {"IMAGE", 'C', 12}, {"STATE", 'C', 8}, {"PORTS", 'C', 22}},
                       {" 3f4e8a1b2c9dweb   nginx:1.25  running 0.0.0.0:8080->80/tcp  ",
                        " 9a8b7c6d5e4fdb    postgres:16 exited  5432/tcp              "}));
  // Inferred, every key is a field, as wide as its longest text in bytes ("…" is three).
  auto inferred = cli::tabsnap({"--json", "--dry-run", "-v", "ps"}, kContainers);
  EXPECT_EQ(inferred.status, 0);
  EXPECT_EQ(inferred.out.substr(0, inferred.out.find('\n')),
            "command,c,24 createdat,c,29 id,c,12 image,c,11 labels,c,7 names,c,3 ports,c,20 state,c,7 status,c,22");
}

// A top-level object written over several lines holds the records in its array of objects; its
// other members are passed over.
TEST(JsonCli, ItemsOfADocument) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--json", "pods"}, kPods);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TABLE(read_bytes("pods.DBF"), pods_table());
  // On one line, the same object is one record of JSON Lines, its array a value.
  auto one_line = cli::tabsnap({"--json", "one"}, R"({"kind":"List","items":[{"a":1},{"a":2}]})");
  EXPECT_EQ(one_line.status, 0);
  EXPECT_TABLE(read_bytes("one.DBF"), table_file({{"KIND", 'C', 4}, {"ITEMS", 'C', 17}}, {R"( List[{"a":1},{"a":2}])"}));
}

// Escapes are decoded, surrogate pairs into one character; the text is the table's as any other:
// UTF-8 as it comes, or recoded by --encoding.
TEST(JsonCli, EscapesAndNonAsciiText) {
  ScratchDir dir;
  const std::string input = "{\"s\":\"q\\\"b\\\\s\\/t\\tn\\nu\\u00e9 \\ud83d\\ude00 \xc3\xa9\xe2\x82\xac\",\"n\":-0.25}\n"
                            "{\"s\":\"plain\",\"n\":12}\n";
  auto utf8 = cli::tabsnap({"--json", "t"}, input);
  EXPECT_EQ(utf8.status, 0);
  EXPECT_EQ(utf8.out, "");
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"S", 'C', 24}, {"N", 'N', 5, 2}},
                                            {" q\"b\\s/t\tn\nu\xc3\xa9 \xf0\x9f\x98\x80 \xc3\xa9\xe2\x82\xac-0.25",
                                             " plain                   12.00"}));
  auto cp1252 = cli::tabsnap({"--json", "--encoding=cp1252", "u"}, input);
  EXPECT_EQ(cp1252.status, 0);
  EXPECT_EQ(cp1252.out, "Tabsnap Error: 1 character not in cp1252 written as ?" + kBell);
  std::string recoded =
      table_file({{"S", 'C', 17}, {"N", 'N', 5, 2}}, {" q\"b\\s/t\tn\nu\xe9 ? \xe9\x80-0.25", " plain            12.00"});
  recoded[29] = '\x03';  // the table's code page: cp1252
  EXPECT_TABLE(read_bytes("u.DBF"), recoded);
}

// Numbers as --infer sizes them (more than 15 digits stay text), dates in strings, logical values,
// strings of digits kept as text, and keys of mixed kinds as their texts.
TEST(JsonCli, TypesFromTheValues) {
  ScratchDir dir;
  auto result = cli::tabsnap(
      {"--json", "-v", "t"},
      R"({"n":1,"f":2.5,"e":-1.25e2,"s":"007","d":"2024-01-05","us":"12/25/1987","b":true,"m":1,"o":{"k":"v"}})"
      "\n"
      R"({"n":-40,"f":0.125,"e":3E1,"s":"12","d":"1999-12-31","us":"1/2/1990","b":false,"m":"one","o":{"k":"w","z":[true]}})"
      "\n"
      R"({"n":7,"f":10,"e":0,"s":"x","d":"2000-02-29","us":"2/29/2000","b":true,"m":false,"big":12345678901234567890})"
      "\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
            "n,n,3 f_,n,6,3 e_,n,4 s,c,3 d_,d us,d b_,l m,c,5 o_k,c,1 o_z,c,6 big,c,20");
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"N", 'N', 3},
                                             {"F_", 'N', 6, 3},
                                             {"E_", 'N', 4},
                                             {"S", 'C', 3},
                                             {"D_", 'D', 8},
                                             {"US", 'D', 8},
                                             {"B_", 'L', 1},
                                             {"M", 'C', 5},
                                             {"O_K", 'C', 1},
                                             {"O_Z", 'C', 6},
                                             {"BIG", 'C', 20}},
                                            {"   1 2.500-1250072024010519871225T1    v                          ",
                                             " -40 0.125  3012 1999123119900102Fone  w[true]                    ",
                                             "   710.000   0x  2000022920000229Tfalse       12345678901234567890"}));
}

// null and a missing key are empty, as an empty value of delimited data: a number's blanks, a
// logical's '?', a date's blanks; nothing is lost.
// A date order given (--date-order) is the one that the keys' dates are read in: day first,
// 03/04 is the 3rd of April, and in a month-first order the 13th month is no date.
TEST(JsonCli, AGivenDateOrderReadsTheDates) {
  const std::string ambiguous = "{\"day\":\"03/04/2024\"}\n{\"day\":\"05/06/2024\"}\n";
  const std::string day_first = "{\"day\":\"13/04/2024\"}\n{\"day\":\"05/06/2024\"}\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    cli::Field field;
    std::vector<std::string> records;
  } cases[] = {
      {{"--json", "t"}, ambiguous, {"DAY", 'D', 8}, {" 20240304", " 20240506"}},
      {{"--json", "--date-order=dmy", "t"}, ambiguous, {"DAY", 'D', 8}, {" 20240403", " 20240605"}},
      {{"--json", "--date-order=dmy", "t"}, day_first, {"DAY", 'D', 8}, {" 20240413", " 20240605"}},
      {{"--json", "--date-order=mdy", "t"}, day_first, {"DAY", 'C', 10}, {" 13/04/2024", " 05/06/2024"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1] + " " + c.input);
    ScratchDir dir;
    auto result = cli::tabsnap(c.arguments, c.input);
    EXPECT_EQ(result.status, 0);
    EXPECT_TABLE(read_bytes("t.DBF"), table_file({c.field}, c.records));
  }
}

TEST(JsonCli, NullAndMissingKeysAreEmpty) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--json", "--strict", "t"},
                             "{\"n\":1,\"b\":true,\"d\":\"2024-01-05\",\"s\":\"x\"}\n"
                             "{\"n\":null,\"b\":null,\"d\":null,\"s\":null}\n{}\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"N", 'N', 1}, {"B_", 'L', 1}, {"D_", 'D', 8}, {"S", 'C', 1}},
                                            {" 1T20240105x", "  ?         ", "  ?         "}));
}

// A line of JSON Lines that is no JSON, or no object or array of objects, is skipped with a
// warning that names its line and byte; blank lines are passed over.
TEST(JsonCli, MalformedLinesAreSkipped) {
  ScratchDir dir;
  auto result = cli::tabsnap({"--json", "--strict", "t"},
                             "{\"a\":1,\"b\":true}\n"
                             "{\"a\":2,\"b\":fals}\n"
                             "\n"
                             "  \r\n"
                             "[{\"a\":3},{\"a\":4,\"b\":false}]\n"
                             "42\n"
                             "{\"a\":5} {\"a\":6}\n"
                             "{\"a\":7,\n"
                             "{\"a\":8,\"b\":true}");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "Tabsnap Error: input line 2: byte 16: invalid value; the line is skipped" + kBell +
                            "Tabsnap Error: input line 6: byte 3: a value that is no object or array; the line is "
                            "skipped" +
                            kBell +
                            "Tabsnap Error: input line 7: byte 9: the document root must not be followed by other "
                            "values; the line is skipped" +
                            kBell + "Tabsnap Error: input line 8: byte 8: missing a name for object member; the line is skipped" +
                            kBell);
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"A_", 'N', 1}, {"B_", 'L', 1}}, {" 1T", " 3?", " 4F", " 8T"}));
  // Each skipped line is a loss: --strict ends the run with status 2.
  EXPECT_EQ(result.err,
            "tabsnap: t.DBF: records written 4, values cut 0, numbers not read 0, numbers too wide 0, dates stored "
            "empty 0, lines split 0, values ignored 0, records merged 0, values cut by -B 0, numbers stored as zero 0, "
            "lines skipped 4\n");
}

// A line longer than the input's buffer is read whole, and so is a document of many buffers.
TEST(JsonCli, LinesAndDocumentsLongerThanTheInputBuffer) {
  ScratchDir dir;
  const std::string long_text(300000, 'x');
  auto line = cli::tabsnap({"--json", "a_,c,5", "b_,n,1", "t"},
                           "{\"a\":\"" + long_text + "\",\"b\":7}\n{\"b\":8,\"a\":\"yz\"}\n");
  EXPECT_EQ(line.status, 0);
  EXPECT_EQ(line.out, "");
  EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"A_", 'C', 5}, {"B_", 'N', 1}}, {" xxxxx7", " yz   8"}));
  std::string document = "[\n";
  std::vector<std::string> records;
  for (int i = 0; i < 20000; ++i) {
    std::string digit = std::to_string(i % 10);
    document.append(i > 0 ? ",\n" : "").append("  {\"n\": ").append(digit).append(", \"s\": \"");
    document.append(long_text, 0, 20).append("\"}");
    records.push_back(std::string(" ").append(digit).append(long_text, 0, 20));
  }
  auto whole = cli::tabsnap({"--json", "u"}, document + "\n]\n");
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.out, "");
  EXPECT_TABLE(read_bytes("u.DBF"), table_file({{"N", 'N', 1}, {"S", 'C', 20}}, records));
}

// --append takes the table's fields, each the key of its name; --memo makes a key of long text
// an M field whose text goes whole into the memo file.
TEST(JsonCli, AppendAndMemo) {
  ScratchDir dir;
  EXPECT_EQ(cli::tabsnap({"--json", "--append", "a"}, "{\"name\":\"a\",\"n\":1}\n").status, 0);
  auto appended = cli::tabsnap({"--json", "--append", "--summary", "a"}, "{\"n\":2,\"name\":\"bb\",\"extra\":true}\n");
  EXPECT_EQ(appended.status, 0);
  EXPECT_EQ(appended.err,
            "tabsnap: a.DBF: records written 1, values cut 1, numbers not read 0, numbers too wide 0, dates stored "
            "empty 0, lines split 0, values ignored 1, records merged 0, values cut by -B 0, numbers stored as zero 0, "
            "lines skipped 0\n");
  EXPECT_TABLE(read_bytes("a.DBF"), table_file({{"NAME", 'C', 1}, {"N", 'N', 1}}, {" a1", " b2"}));

  const std::string long_text(300, 'x');
  auto memo = cli::tabsnap({"--json", "--memo", "m"}, "{\"id\":1,\"text\":\"" + long_text +
                                                          "\",\"s\":\"short\"}\n{\"id\":2,\"text\":\"hello\",\"s\":\"ok\"}\n");
  EXPECT_EQ(memo.status, 0);
  EXPECT_EQ(memo.out, "");
  std::string table = table_file({{"ID", 'N', 1}, {"TEXT", 'M', 10}, {"S", 'C', 5}},
                                 {" 1         1short", " 2         2ok   "});
  table[0] = '\x83';  // a table with memo fields
  EXPECT_TABLE(read_bytes("m.DBF"), table);
  std::string memo_file = read_bytes("m.DBT");
  ASSERT_EQ(memo_file.size(), 3u * 512);
  EXPECT_EQ(memo_file.substr(512, 302), long_text + "\x1a\x1a");
  EXPECT_EQ(memo_file.substr(1024, 7), "hello\x1a\x1a");
}

// Input that is none of the forms ends the run where the JSON stops making sense; the records
// before that place are kept.
TEST(JsonCli, InputOfNoFormIsRefused) {
  struct Case {
    std::string input;
    std::string warning;
    std::vector<std::string> records;  // with the field a_,n,1 given, which the key a names
  };
  const std::vector<Case> cases = {
      {"x{}", "input line 1: byte 1: neither an object nor an array, where --json begins", {}},
      {"\n  \"s\"", "input line 2: byte 3: neither an object nor an array, where --json begins", {}},
      {"[{\"a\":1},\n 2]", "input line 2: byte 3: a value in the array of records that is no object", {" 1"}},
      {"[{\"a\":1},\n[]]", "input line 2: byte 2: an array inside the array of records, where a record is an object",
       {" 1"}},
      {"[{\"a\":1},\n{\"a\":", "input line 2: byte 6: invalid value", {" 1"}},
      {"{\n\"a\":1}\n{\"a\":2}", "input line 3: byte 1: more after the end of the document", {" 1"}},
      {"{\n \"items\": [\n  {\"a\":1},\n  7\n ]\n}", "input line 4: byte 4: a value in the array of records that is no object",
       {" 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScratchDir dir;
    auto given = cli::tabsnap({"--json", "a_,n,1", "t"}, c.input);
    EXPECT_EQ(given.status, 1);
    EXPECT_EQ(given.out, "Tabsnap Error: " + c.warning + kBell + "Fatal error.\n");
    EXPECT_TABLE(read_bytes("t.DBF"), table_file({{"A_", 'N', 1}}, c.records));
    // Inferred, the first reading finds it before the table is made: none is made.
    auto inferred = cli::tabsnap({"--json", "u"}, c.input);
    EXPECT_EQ(inferred.status, 1);
    EXPECT_EQ(inferred.out, "Tabsnap Error: " + c.warning + kBell + "Fatal error.\n");
    EXPECT_EQ(names_in(), (std::vector<std::string>{"t.DBF"}));
  }
}

// --json goes with what reads the input as a whole; options of other forms are refused before
// anything is made.
TEST(JsonCli, OptionsThatDoNotGoWithJson) {
  ScratchDir dir;
  for (std::vector<std::string> arguments : {std::vector<std::string>{"--json", "--csv", "t"},
                                             {"--header", "--json", "t"},
                                             {"--json", "--no-infer", "t"}}) {
    auto refused = cli::tabsnap(arguments, "{}\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tabsnap: option '--json' does not go with '--csv', '--header' or '--no-infer'\n"
                           "Try 'tabsnap --help' for more information.\n");
  }
  auto latin = cli::tabsnap({"--json", "--encoding=cp1252", "--input-encoding=latin1", "t"}, "{}\n");
  EXPECT_EQ(latin.status, 1);
  EXPECT_EQ(latin.err, "tabsnap: option '--json' reads UTF-8, as JSON is written, not '--input-encoding=latin1'\n"
                       "Try 'tabsnap --help' for more information.\n");
  EXPECT_EQ(names_in(), std::vector<std::string>{});
}

// --dry-run lists the fields and writes nothing; a script's tables read JSON as well, from files
// and from inline blocks, which are read twice through a copy beside the table.
TEST(JsonCli, DryRunAndScripts) {
  ScratchDir dir;
  auto dry = cli::tabsnap({"--json", "--dry-run", "t"}, kPods);
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out,
            "METADATA_N\t\tC\t\t5\nMETADATA_L\t\tC\t\t3\nSTATUS_PHA\t\tC\t\t7\nSTATUS_POD\t\tC\t\t8\n"
            "POD_CONTAI\t\tC\t\t18\nRESTARTS\t\tN\t\t1\t\t0\n");
  EXPECT_EQ(names_in(), std::vector<std::string>{});

  write_bytes("pods.json", kPods);
  write_bytes("make.def",
              "#FILE given\nSTATUS_PHASE C 8\nRESTARTS N 2\n#INPUT pods.json\n"
              "#FILE inferred\n#INPUT pods.json\n"
              "#FILE guessed\n#INLINE\n{\"who\":\"Bo\",\"n\":5}\n{\"who\":\"Ann\",\"n\":12}\n#END\n#ECHO after the block\n");
  auto script = cli::tabsnap({"--json", "-fmake.def"});
  EXPECT_EQ(script.status, 0);
  EXPECT_EQ(script.out, "Tabsnap Error: Field name truncated" + kBell + "after the block\n");
  EXPECT_TABLE(read_bytes("given.DBF"), table_file({{"STATUS_PHA", 'C', 8}, {"RESTARTS", 'N', 2}},
                                                {" Running  0", " Pending  3"}));
  EXPECT_TABLE(read_bytes("inferred.DBF"), pods_table());
  EXPECT_TABLE(read_bytes("guessed.DBF"), table_file({{"WHO", 'C', 3}, {"N", 'N', 2}}, {" Bo  5", " Ann12"}));
  EXPECT_EQ(names_in(), (std::vector<std::string>{"given.DBF", "guessed.DBF", "inferred.DBF", "make.def", "pods.json"}));
}

// Many records, with skipped lines among them, give the same bytes and messages on any number of
// threads.
// The field arguments that -v prints, given back, make the same table: keys that the header rule
// cuts to the same ten characters are told apart by their order, as the inferred fields are.
TEST(JsonCli, FieldArgumentsOfVerboseTakeTheSameKeys) {
  const std::string input =
      "{\"ifname\":\"lo\",\"linkinfo\":{\"info_kind\":\"veth\"}}\n"
      "{\"ifname\":\"eth0\",\"linkinfo\":{\"info_data\":{\"peer\":\"x\"},\"info_kind\":\"bridge\"}}\n";
  ScratchDir dir;
  auto listed = cli::tabsnap({"--json", "--dry-run", "-v", "t"}, input);
  ASSERT_EQ(listed.status, 0);
  std::string arguments = listed.out.substr(0, listed.out.find('\n'));
  EXPECT_EQ(arguments, "ifname,c,4 linkinfo_i,c,6 linkinfo_2,c,1");
  ASSERT_EQ(cli::tabsnap({"--json", "inferred"}, input).status, 0);
  std::vector<std::string> given = {"--json"};
  for (std::size_t at = 0; at < arguments.size();) {
    std::size_t blank = std::min(arguments.find(' ', at), arguments.size());
    given.push_back(arguments.substr(at, blank - at));
    at = blank + 1;
  }
  given.push_back("given");
  auto result = cli::tabsnap(given, input);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TABLE(read_bytes("given.DBF"), read_bytes("inferred.DBF"));
}

TEST(JsonCli, ThreadsGiveTheBytesOfOneThread) {
  std::mt19937 random(2024);
  auto pick = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
  static const char* const kValues[4][3] = {{"\"Lee, Ann\"", "\"caf\\u00e9\"", "null"},
                                            {"12", "-7.5", "null"},
                                            {"\"12/25/1987\"", "\"1999-12-31\"", "null"},
                                            {"true", "false", "null"}};
  static const char* const kKeys[4] = {"name", "size", "when", "ok"};
  // Many buffers of the input, the threads start after the first. A broken line leaves the rest of
  // its block to the writing thread, so an input of none has every block's lines on the workers.
  auto lines = [&](bool broken) {
    std::string input;
    while (input.size() < 4 * 1024 * 1024) {
      if (broken && pick(400) == 0) input += "{\"broken\":\n";
      if (broken && pick(400) == 0) input += std::string("{\"name\":\"x\"}\0junk\n", 18);  // a NUL ends no line
      input += '{';
      for (int key = 0; key < 4; ++key) {
        if (pick(20) == 0) continue;
        // A broken input also has lines such as {,"size":12}.
        bool comma = broken ? key > 0 : input.back() != '{';
        input += std::string(comma ? "," : "") + "\"" + kKeys[key] + "\":" + kValues[key][pick(3)];
      }
      if (pick(5000) == 0) input += ",\"long\":\"" + std::string(100000, 'x') + "\"";
      // Keys cut to the same ten characters, first seen far apart: LINKINFO_I, then LINKINFO_2.
      if (input.size() / 4096 == 256) input += ",\"linkinfo_info_kind\":\"k\"";
      if (input.size() / 4096 == 768) input += ",\"linkinfo_info_data\":\"d\"";
      input += "}\n";
    }
    return input;
  };
  for (bool broken : {true, false}) {
    SCOPED_TRACE(broken ? "broken lines" : "no broken lines");
    std::string input = lines(broken);
    for (std::vector<std::string> fields :
         {std::vector<std::string>{},
          {"name,c,12", "size,n,8,2", "when,d", "ok,l", "linkinfo_i,c,1", "linkinfo_2,c,1"}}) {
      SCOPED_TRACE(fields.empty() ? "inferred" : "fields given");
      std::string one_thread_table, one_thread_out;
      for (const char* threads : {"--threads=1", "--threads=2", "--threads=5"}) {
        SCOPED_TRACE(threads);
        ScratchDir dir;
        std::vector<std::string> arguments = {threads, "--json"};
        arguments.insert(arguments.end(), fields.begin(), fields.end());
        arguments.push_back("t");
        auto result = cli::tabsnap(arguments, input);
        EXPECT_EQ(result.status, 0);
        if (one_thread_table.empty()) {
          one_thread_table = read_bytes("t.DBF"), one_thread_out = result.out;
          EXPECT_EQ(one_thread_out.find("the line is skipped") != std::string::npos, broken);
          continue;
        }
        EXPECT_TABLE(read_bytes("t.DBF"), one_thread_table);
        EXPECT_EQ(result.out, one_thread_out);
      }
    }
  }
}
