// Writes a benchmark workload to standard output, the same bytes on every run.
//   generate listing N        directory-listing lines of up to about 70 characters
//   generate listing-utf8 N   the same with file names in accented letters and the euro sign (UTF-8)
//   generate listing-long N   the listing's lines, each with a path before its name that makes it
//                             255 to about 330 characters long (text for a memo field)
//   generate fields N         lines "name,ext,size,date,flag" for five typed fields
//   generate csv N            the fields' values as quoted CSV under a header line
//   generate json N           the fields' values as JSON Lines of objects, the flag true or false
//   generate prices N         daily prices as a program writes them: float64 text of up to 17
//                             significant digits (single-precision prices widened), lines of
//                             about 100 bytes under a header line
//   generate spreadsheet N    a spreadsheet's CSV export of orders: a header, CR LF, text quoted
//                             where it holds a comma or a quote (doubled), empty values, ISO
//                             dates, decimals; about 8 % of the records over 64 bytes or with ""
//   generate spreadsheet-wide N  the same orders with more columns: records of about 90 bytes,
//                             all but a few over 64
//   generate spreadsheet-notes N  the orders with a note over two or three lines in one record in
//                             four (line feeds inside quotes, as a cell with line breaks exports)
//   generate spreadsheet-cr N the orders with carriage returns alone for line ends, as old Mac
//                             exports have them
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A small fixed-seed generator, so that every machine gets the same workload.
struct Random {
  unsigned long long state = 0x9E3779B97F4A7C15ull;
  unsigned next(unsigned bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<unsigned>(state % bound);
  }
};

const char* kNames[] = {"report", "invoice", "readme", "setup", "data", "config", "backup", "notes",
                        "index", "letter", "budget", "summary", "draft", "archive", "photo", "table"};
// The listing's names with letters beyond ASCII, all of which code page 1252 holds.
const char* kAccentedNames[] = {"répertoire", "façade", "über", "straße", "€uro", "naïve", "smörgås", "crème",
                                "déjà", "señal", "año", "größe", "café", "résumé", "piñata", "zoë"};
const char* kExts[] = {"txt", "dbf", "doc", "exe", "c", "h", "bat", "com", "prg", "ndx"};
const char* kOwners[] = {"root", "alice", "bob", "carol", "dave", "eve"};
const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* kSymbols[] = {"AAPL", "MSFT", "IBM", "SAP", "ASML", "TM", "NVO", "SHEL"};

// A single-precision price widened to a double, in the shortest text that reads back as it:
// 10.970438003540039, as data libraries write such prices.
void put_price(std::string& line, float price) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, static_cast<double>(price)).ptr;
  line.append(text, end).push_back(',');
}

int write_prices(long lines) {
  Random random;
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::printf("symbol,date,open,high,low,close,volume\n");
  std::string line;
  for (long i = 0; i < lines; ++i) {
    float open = 10.0f + static_cast<float>(random.next(80000)) / 1000.0f;  // two integer digits
    line = kSymbols[random.next(8)];
    char date[16];
    std::snprintf(date, sizeof date, ",%04u-%02u-%02u,", 2000 + random.next(25), 1 + random.next(12), 1 + random.next(28));
    line += date;
    put_price(line, open);
    put_price(line, open * 1.0173f);
    put_price(line, open * 0.9871f);
    put_price(line, open * (0.99f + static_cast<float>(random.next(2000)) / 100000.0f));
    line += std::to_string(1000 + random.next(99000000));
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}

// A text value as a spreadsheet writes it: quoted when it holds the separator, a quote or a line
// feed, each quote doubled.
void put_text(std::string& line, const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) {
    line += text;
  } else {
    line += '"';
    for (char c : text) (c == '"' ? line += "\"\"" : line += c);
    line += '"';
  }
  line += ',';
}

int write_spreadsheet(long lines, bool wide, bool notes_over_lines, bool carriage_returns) {
  static const char* const kCustomers[] = {"Lee, Ann",  "Baker Ltd", "Ortiz",  "Nguyen & Co", "Smith, J.",
                                           "Acme",      "Weber",     "Kim",    "Dubois",      "Rossi",
                                           "O'Brien",   "Li",        "Novak",  "Silva",       "Khan",
                                           "Jensen"};
  static const char* const kItems[] = {"paper", "toner", "desk", "chair", "lamp", "cable", "monitor", "stapler",
                                       "the \"big\" box", "pens"};
  static const char* const kNotes[] = {"", "", "", "", "", "", "", "", "", "", "rush", "rush", "gift, wrapped", "gift, wrapped", "call first", "leave it at the back door, please"};
  // In place of the last four notes.
  static const char* const kNotesOverLines[] = {
      "gift, wrapped\nby hand, with the card that came with the order",
      "fragile:\nthis side up, and away from the radiator please",
      "call first\nthen deliver to the office on the second floor",
      "leave it at the back door,\nplease: the bell does not work\nring \"twice\""};
  static const char* const kCities[] = {"Oslo", "Lyon", "Porto", "Graz", "Turku", "Gent", "Brno", "Cork"};
  Random random;
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::printf(wide ? "id,customer,item,date,quantity,price,total,note,city,shipped,paid\r%s"
                   : "id,customer,item,date,quantity,price,note\r%s",
              carriage_returns ? "" : "\n");
  std::string line;
  char text[64];
  for (long i = 0; i < lines; ++i) {
    line = std::to_string(100000 + i) + ',';
    put_text(line, kCustomers[random.next(16)]);
    put_text(line, kItems[random.next(40) == 0 ? 8 : random.next(10) == 0 ? 9 : random.next(8)]);
    std::snprintf(text, sizeof text, "%04u-%02u-%02u,", 2015 + random.next(10), 1 + random.next(12),
                  1 + random.next(28));
    line += text;
    unsigned quantity = 1 + random.next(50), cents = 99 + random.next(50000);
    std::snprintf(text, sizeof text, "%u,%u.%02u,", quantity, cents / 100, cents % 100);
    line += text;
    if (wide) {
      unsigned long long total = 1ull * quantity * cents;
      std::snprintf(text, sizeof text, "%llu.%02llu,", total / 100, total % 100);
      line += text;
    }
    unsigned note = random.next(16);
    put_text(line, notes_over_lines && note >= 12 ? kNotesOverLines[note - 12] : kNotes[note]);
    if (wide) {
      put_text(line, kCities[random.next(8)]);
      std::snprintf(text, sizeof text, "%04u-%02u-%02u,%s,", 2015 + random.next(10), 1 + random.next(12),
                    1 + random.next(28), random.next(3) ? "TRUE" : "FALSE");
      line += text;
    }
    line.back() = '\r';
    if (!carriage_returns) line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: generate listing|listing-utf8|listing-long|fields|csv|json|prices|spreadsheet|spreadsheet-wide|spreadsheet-notes|spreadsheet-cr LINES\n");
    return 2;
  }
  std::string kind = argv[1];
  if (kind == "prices") return write_prices(std::atol(argv[2]));
  if (kind == "spreadsheet" || kind == "spreadsheet-wide" || kind == "spreadsheet-notes" || kind == "spreadsheet-cr")
    return write_spreadsheet(std::atol(argv[2]), kind == "spreadsheet-wide", kind == "spreadsheet-notes",
                             kind == "spreadsheet-cr");
  bool listing = kind == "listing" || kind == "listing-utf8" || kind == "listing-long";
  bool long_lines = kind == "listing-long";
  bool csv = kind == "csv";
  bool json = kind == "json";
  const char* const* names = kind == "listing-utf8" ? kAccentedNames : kNames;
  long lines = std::atol(argv[2]);
  Random random;
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  if (csv) std::printf("\"name\",\"ext\",\"size\",\"date\",\"flag\"\r\n");
  for (long i = 0; i < lines; ++i) {
    const char* name = names[random.next(16)];
    const char* ext = kExts[random.next(10)];
    unsigned size = random.next(10000000);
    if (listing) {
      const char* owner = kOwners[random.next(6)];
      std::string path;
      // Folders of the names until the line is longer than a character field holds.
      if (long_lines)
        while (path.size() < 200 + random.next(60)) (path += names[random.next(16)]) += '/';
      std::printf("-rw-r--r-- %2u %-6s %-6s %9u %s %2u %02u:%02u %s%s%u.%s\n", 1 + random.next(3), owner, owner,
                  size, kMonths[random.next(12)], 1 + random.next(28), random.next(24), random.next(60), path.c_str(),
                  name, random.next(1000), ext);
    } else if (csv) {  // text quoted, the number bare, CRLF line ends: as spreadsheets export it
      std::printf("\"%s\",\"%s\",%u,\"%u/%u/%u\",\"%c\"\r\n", name, ext, size, 1 + random.next(12),
                  1 + random.next(28), 1980 + random.next(40), "TFYN"[random.next(4)]);
    } else if (json) {  // as a program's JSON Lines give such records: Y is true, N false
      std::printf("{\"name\":\"%s\",\"ext\":\"%s\",\"size\":%u,\"date\":\"%u/%u/%u\",\"flag\":%s}\n", name, ext, size,
                  1 + random.next(12), 1 + random.next(28), 1980 + random.next(40),
                  random.next(4) % 2 == 0 ? "true" : "false");
    } else {
      std::printf("%s,%s,%u,%u/%u/%u,%c\n", name, ext, size, 1 + random.next(12), 1 + random.next(28),
                  1980 + random.next(40), "TFYN"[random.next(4)]);
    }
  }
  return 0;
}
