// The definition scripts of examples/, each run as a user runs it (tabsnap -fNAME in a folder that
// holds the script), and the tables they make read back field by field.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "cli_support.h"

using testing_support::read_bytes;
using testing_support::ScratchDir;

namespace {

// One field of a table as its descriptor states it, in the order name, type, width, decimals that
// the expected lists below use.
struct Field {
  std::string name;
  char type;
  int width;
  int decimals;
  // Comparing whole vectors of fields needs this; a difference in any of the four members fails
  // the test.
  bool operator==(const Field&) const = default;
};

// GoogleTest prints a mismatched field through this operator, as in "PRICE N 9 2".
std::ostream& operator<<(std::ostream& out, const Field& f) {
  return out << f.name << ' ' << f.type << ' ' << f.width << ' ' << f.decimals;
}

// A table's fields, and its records with a "|" between the values of two fields.
struct Table {
  std::vector<Field> fields;
  // Values keep their padding, and the deletion flag is left out.
  std::vector<std::string> records;
};

// Goes from the highest byte down: 12 04 gives 4 * 256 + 18 = 1042. The caller must make sure that
// the bytes exist.
unsigned little_endian(const std::string& bytes, std::size_t at, int size) {
  unsigned value = 0;
  for (int i = size - 1; i >= 0; --i) value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Decodes the file on its own, apart from the program under test. The checks are non-fatal because
// GoogleTest's fatal assertions need a void function; after a failure the caller still gets what
// could be read.
Table read_table(const std::string& path) {
  Table table;
  std::string bytes = read_bytes(path);
  // The least that can be a table: 32 fixed bytes, the terminator and the end marker. A missing
  // file reads as empty and ends up here too.
  if (bytes.size() < 34) {
    ADD_FAILURE() << path << " is missing or too short";
    return table;
  }
  unsigned count = little_endian(bytes, 4, 4);
  unsigned header_length = little_endian(bytes, 8, 2);
  unsigned record_length = little_endian(bytes, 10, 2);
  EXPECT_EQ(bytes.size(), header_length + count * record_length + 1) << path;
  EXPECT_EQ(bytes.back(), '\x1a') << path;
  EXPECT_EQ(bytes[header_length - 1], '\r') << path;
  // The terminator is the header's last byte, so a descriptor must end before it. For one field
  // the header length is 65: 32 + 32 is below it, 64 + 32 is not.
  for (std::size_t at = 32; at + 32 < header_length; at += 32) {
    std::string name = bytes.substr(at, 11);
    name.resize(name.find('\0'));
    // The casts keep widths above 127 from turning negative.
    table.fields.push_back({name, bytes[at + 11], static_cast<unsigned char>(bytes[at + 16]),
                            static_cast<unsigned char>(bytes[at + 17])});
  }
  // The size check above does not stop the function, so the loop has its own bound: a count that
  // promises more than the file holds yields only the whole records.
  for (unsigned n = 0; n < count && header_length + (n + 1) * record_length <= bytes.size(); ++n) {
    std::string record = bytes.substr(header_length + n * record_length, record_length);
    EXPECT_EQ(record[0], ' ') << path << " record " << n;
    std::string values;
    std::size_t at = 1;
    for (const Field& field : table.fields) {
      // True from the second field on, so the separator stands between values and not before the
      // first.
      if (at > 1) values += '|';
      values += record.substr(at, static_cast<std::size_t>(field.width));
      at += static_cast<std::size_t>(field.width);
    }
    table.records.push_back(values);
  }
  return table;
}

// Runs the example in a fresh folder, as "tabsnap -fNAME", with nothing on standard input.
struct ExampleRun {
  // Declared first, so the scratch folder is current before the constructor copies anything into
  // it, and it is removed last. A test must keep its ExampleRun alive while it reads the tables by
  // their relative names.
  ScratchDir dir;
  cli::Result result;

  // The script is copied, then prepare adds the files that the run should find, then the program
  // starts. The folder has already changed here, so a relative EXAMPLES_DIR would be looked up
  // inside the scratch folder.
  explicit ExampleRun(const std::string& name, const std::function<void()>& prepare = {}) {
    std::filesystem::copy_file(std::filesystem::path(EXAMPLES_DIR) / (name + ".def"), name + ".def");
    if (prepare) prepare();
    result = cli::tabsnap({"-f" + name});
  }
};

// Undoes the joining in read_table. It starts with one empty value so that back() is valid from
// the first character, and neighbouring separators give an empty value between them.
std::vector<std::string> values_of(const std::string& record) {
  std::vector<std::string> values(1);
  for (char c : record) {
    if (c == '|')
      values.emplace_back();
    else
      values.back() += c;
  }
  return values;
}

// A record shorter than start simply does not match.
bool has_record_starting(const Table& table, const std::string& start) {
  return std::any_of(table.records.begin(), table.records.end(),
                     [&](const std::string& record) { return record.compare(0, start.size(), start) == 0; });
}

}  // namespace

TEST(Examples, InvoiceMakesTwoTablesFromItsInlineData) {
  ExampleRun run("invoice");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.out,
            "invoice.DBF and items.DBF are made; the fields of items.DBF:\n"
            "INVOICE\t\tN\t\t6\t\t0\n"
            "ITEM\t\tC\t\t30\n"
            "QTY\t\tN\t\t5\t\t0\n"
            "PRICE\t\tN\t\t9\t\t2\n"
            "AMOUNT\t\tN\t\t10\t\t2\n");

  Table invoice = read_table("invoice.DBF");
  EXPECT_EQ(invoice.fields,
            (std::vector<Field>{{"NUMBER", 'N', 6, 0}, {"ISSUED", 'D', 8, 0}, {"CUSTOMER", 'C', 30, 0}, {"PAID", 'L', 1, 0}}));
  // Numbers are right-aligned and text is padded to its width. The comma in the second customer's
  // name must arrive as part of the value.
  EXPECT_EQ(invoice.records, (std::vector<std::string>{
                                 "  1042|20240315|Riverside Print Shop          |T",
                                 "  1043|20240402|Hill Street Bakery, Ltd.      |F",
                             }));

  Table items = read_table("items.DBF");
  EXPECT_EQ(items.fields, (std::vector<Field>{{"INVOICE", 'N', 6, 0},
                                              {"ITEM", 'C', 30, 0},
                                              {"QTY", 'N', 5, 0},
                                              {"PRICE", 'N', 9, 2},
                                              {"AMOUNT", 'N', 10, 2}}));
  // Prices and amounts show both decimals even when they are zero. Each amount is quantity times
  // price: 10 at 4.99 gives 49.90.
  EXPECT_EQ(items.records, (std::vector<std::string>{
                               "  1042|Paper, A4, 500 sheets         |   10|     4.99|     49.90",
                               "  1042|Toner cartridge               |    2|    61.50|    123.00",
                               "  1043|Flour, 25 kg                  |    4|    18.75|     75.00",
                               "  1043|Delivery                      |    1|    12.00|     12.00",
                           }));
}

TEST(Examples, DirlistSplitsTheListingOfTheFolderIntoTypedFields) {
  if (cli::target_is_windows()) GTEST_SKIP() << "the script runs the POSIX ls";
  // The file must exist before the script lists the folder. Its five bytes and fixed time are what
  // the checks below look for; touch reads the time as local and ls prints local time, so the zone
  // does not matter.
  ExampleRun run("dirlist", [] {
    testing_support::write_bytes("data.txt", "12345");
    ASSERT_EQ(std::system("touch -d '2024-03-15 09:30' data.txt"), 0);
  });
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.out, "");
  EXPECT_FALSE(std::filesystem::exists("pipe.xyz"));

  Table dirlist = read_table("dirlist.DBF");
  EXPECT_EQ(dirlist.fields, (std::vector<Field>{{"PERMS", 'C', 10, 0},
                                                {"LINKS", 'N', 4, 0},
                                                {"OWNER", 'C', 12, 0},
                                                {"GROUP", 'C', 12, 0},
                                                {"SIZE", 'N', 12, 0},
                                                {"CHANGED", 'D', 8, 0},
                                                {"TIME", 'C', 5, 0},
                                                {"NAME", 'C', 60, 0}}));
  // The listing holds other files as well, the script among them, so the record is searched for.
  // The separator before the name and the padding blank after it exclude longer names such as
  // data.txt.bak.
  auto data = std::find_if(dirlist.records.begin(), dirlist.records.end(), [](const std::string& record) {
    return record.find("|data.txt ") != std::string::npos;
  });
  // Fatal, because the iterator is dereferenced next.
  ASSERT_NE(data, dirlist.records.end());
  std::vector<std::string> values = values_of(*data);
  ASSERT_EQ(values.size(), 8u);
  // Only the file type and the owner's read and write bits are compared; the bits for group and
  // others depend on the umask.
  EXPECT_EQ(values[0].substr(0, 3), "-rw");
  EXPECT_EQ(values[1], "   1");
  EXPECT_EQ(values[4], "           5");
  EXPECT_EQ(values[5], "20240315");
  EXPECT_EQ(values[6], "09:30");
  // The "total" line is skipped, not stored.
  EXPECT_FALSE(has_record_starting(dirlist, "total"));
}

TEST(Examples, SystemCapturesTheOutputOfDfAndPs) {
  if (cli::target_is_windows()) GTEST_SKIP() << "the script runs the POSIX df and ps";
  // The figures differ from one machine to the next, so the test compares the field layouts and
  // looks for records that can be predicted.
  ExampleRun run("system");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.out, "");
  EXPECT_FALSE(std::filesystem::exists("pipe.xyz"));

  Table disks = read_table("disks.DBF");
  EXPECT_EQ(disks.fields, (std::vector<Field>{{"FILESYS", 'C', 30, 0},
                                              {"BLOCKS", 'N', 12, 0},
                                              {"USED", 'N', 12, 0},
                                              {"AVAIL", 'N', 12, 0},
                                              {"CAPACITY", 'N', 4, 0},
                                              {"MOUNTED", 'C', 40, 0}}));
  EXPECT_FALSE(has_record_starting(disks, "Filesystem"));
  // MOUNTED is 40 wide, so the root is "/" and 39 blanks; a mount point such as /home does not
  // match.
  EXPECT_TRUE(std::any_of(disks.records.begin(), disks.records.end(),
                          [](const std::string& record) { return record.ends_with("|/" + std::string(39, ' ')); }))
      << "no record for the root file system";

  Table procs = read_table("procs.DBF");
  EXPECT_EQ(procs.fields, (std::vector<Field>{{"PID", 'N', 8, 0}, {"PPID", 'N', 8, 0}, {"RSS", 'N', 10, 0},
                                              {"COMMAND", 'C', 30, 0}}));
  // The heading of ps is sought in the form it would take with its words stored as 0 in the three
  // N fields.
  EXPECT_FALSE(has_record_starting(procs, "       0|       0|         0|COMMAND"));
  // This test's own process is among those that ps lists.
  std::string own_pid = std::to_string(::getpid());
  // PID is the first field, 8 wide and right-aligned: process 4321 is sought as four blanks,
  // "4321" and the separator, which stops a match on a longer number.
  EXPECT_TRUE(has_record_starting(procs, std::string(8 - own_pid.size(), ' ') + own_pid + "|")) << own_pid;
}
