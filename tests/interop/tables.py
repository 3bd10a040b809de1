"""The matrix of tables that the interoperability tests have the readers read.

Each case makes its tables with tabsnap or tabsnap-classic in a folder of its own and yields one
Table for every moment at which a table on disk is to be read: most cases yield once, after the
program has ended; a safe-mode case also yields while its capture is still running; a script that
makes several tables yields each of them. What a Table holds is written here in the readers' common
terms (the values below); readers.py says how each reader shows each of them.

Character values are Python strings with one character per byte (Latin-1), the field's stored text
without the padding on its right.
"""

import csv
import dataclasses
import datetime
import io
import json
import os
import subprocess
import time
from pathlib import Path


@dataclasses.dataclass(frozen=True)
class Field:
    name: str
    type: str
    width: int
    decimals: int = 0


@dataclasses.dataclass(frozen=True)
class Num:
    """A numeric field's text as the program writes it, without the blanks on its left."""

    text: str


@dataclasses.dataclass(frozen=True)
class Coded:
    """A character value that tabsnap recoded for --encoding: the text as it was read (UTF-8 input)
    and the Python codec of the table's encoding. What the file holds is `stored`."""

    text: str
    codec: str  # cp1252, ..., utf-8

    @property
    def stored(self):
        """The bytes written, one character per byte: '?' for a character the code page lacks."""
        return self.text.encode(self.codec, "replace").decode("latin-1")

    @property
    def written(self):
        """The text as the table holds it: what a reader that knows the encoding shows."""
        return self.text.encode(self.codec, "replace").decode(self.codec)


@dataclasses.dataclass(frozen=True)
class Memo:
    """A memo field's text in the .DBT (--memo), and the number of its first block, which the
    record holds right-aligned in ten characters."""

    text: str
    block: int


class _Marker:
    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return self.name


STARS = _Marker("STARS")  # a numeric field filled with asterisks: no proper number
EMPTY_DATE = _Marker("EMPTY_DATE")  # a date field of eight blanks
NO_MEMO = _Marker("NO_MEMO")  # a memo field of ten blanks: the record has no memo
NULL_NUMBER = _Marker("NULL_NUMBER")  # a numeric field of blanks: an empty value of delimited data
NOT_SET = _Marker("NOT_SET")  # a logical field holding '?': an empty value of delimited data


@dataclasses.dataclass
class Table:
    label: str
    path: Path
    fields: list
    records: list  # one tuple of values per record, in field order
    dbase3: bool = False  # the header ends in 0x0D 0x00
    large: bool = False  # too many records for the slow readers
    made_on: frozenset = frozenset()  # the days on which the run that made it went on; set by the harness

    @property
    def memo(self):
        """The memo file, for a table with a memo field."""
        if any(f.type == "M" for f in self.fields):
            return self.path.with_name(self.path.name[:-1] + "T")
        return None

    @property
    def version(self):
        return 0x83 if self.memo else 0x03

    @property
    def header_length(self):
        return 32 + 32 * len(self.fields) + (2 if self.dbase3 else 1)

    @property
    def record_length(self):
        return 1 + sum(f.width for f in self.fields)


class Tools:
    """The two programs under test, run in a case's folder."""

    def __init__(self, tabsnap, classic):
        self.tabsnap_path = os.path.abspath(tabsnap) if tabsnap else ""
        self.classic_path = os.path.abspath(classic) if classic else ""

    def _program(self, which):
        path = self.tabsnap_path if which == "tabsnap" else self.classic_path
        if not path or not os.access(path, os.X_OK):
            program = "tabsnap" if which == "tabsnap" else "tabsnap-classic"
            raise AssertionError(f"{program} is not built (looked for {path!r})")
        return path

    def run(self, which, arguments, folder, text=b""):
        command = [self._program(which), *arguments]
        done = subprocess.run(command, input=text, cwd=folder, capture_output=True, timeout=120)
        if done.returncode != 0:
            raise AssertionError(f"{command} exited with {done.returncode}:\n"
                                 f"{done.stdout.decode('latin-1')}{done.stderr.decode('latin-1')}")
        return done

    def tabsnap(self, arguments, folder, text=b""):
        return self.run("tabsnap", ["-U", *arguments], folder, text)

    def classic(self, arguments, folder, text=b""):
        return self.run("classic", arguments, folder, text)

    def start(self, which, arguments, folder):
        return subprocess.Popen([self._program(which), *arguments], cwd=folder, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def lines_bytes(lines):
    return b"".join(line.encode("latin-1") + b"\n" for line in lines)


def whole_lines(lines, width):
    """The records of a table with one character field that holds each line whole."""
    return [(line[:width],) for line in lines]


def wait_for_complete_table(path, count, record_length, header_length, process, seconds=20):
    """Waits until the file on disk is a finished table of `count` records: the count in its
    header, every record and the end marker after them."""
    size = header_length + count * record_length + 1
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if path.exists():
            data = path.read_bytes()
            if len(data) == size and data[-1:] == b"\x1a" and int.from_bytes(data[4:8], "little") == count:
                return
        if process.poll() is not None:
            break
        time.sleep(0.01)
    raise AssertionError(f"{path.name} did not become a finished table of {count} records "
                         f"(its size is {path.stat().st_size if path.exists() else 'none'})")


# Whole lines: delimiters, quotes, blanks, a tab, a backslash, an empty line, and lines of exactly
# the width and longer than it.
TEXT_LINES = [
    "hello world, again",
    "  indented by two, and two blanks after  ",
    "comma,semicolon;colon:bar|at@sign",
    'quote "double" and \'single\'',
    "back\\slash and a\ttab",
    "",
    "    ",
    "exactly seventy-eight characters ".ljust(78, "="),
    "longer than the field: " + "0123456789" * 8,
    "last line",
]

# The Overview's listing: one field of each of the five types.
FIVE_FIELDS = [Field("NAME", "C", 20), Field("AMOUNT", "N", 8, 2), Field("BORN", "D", 8),
               Field("PAID", "L", 1), Field("NOTES", "M", 10)]

XS = "x" * 253


def case_lines(tools, folder):
    """One C 78 field, named after the table, holding whole lines."""
    tools.tabsnap(["lines"], folder, lines_bytes(TEXT_LINES))
    yield Table("lines", folder / "lines.DBF", [Field("LINES", "C", 78)], whole_lines(TEXT_LINES, 78))


def case_five_types(tools, folder):
    tools.tabsnap(["name,c,20", "amount,n,8,2", "born,d", "paid,l", "notes,m", "five"], folder,
                  lines_bytes(["Smith 3.14159 12/25/87 T", "Jones -7 7/4/2 no", "Kim 1e3 12-25-1987 .T.",
                               "Lee abc 12.25.87 x"]))
    yield Table("five", folder / "five.DBF", FIVE_FIELDS, [
        ("Smith", Num("3.14"), datetime.date(1987, 12, 25), True, NO_MEMO),
        ("Jones", Num("-7.00"), datetime.date(1902, 7, 4), False, NO_MEMO),
        ("Kim", Num("1000.00"), datetime.date(1987, 12, 25), True, NO_MEMO),
        ("Lee", Num("0.00"), datetime.date(1987, 12, 25), False, NO_MEMO),
    ])


def case_edges(tools, folder):
    """Every type at its edges, split at commas alone so that values may hold blanks. With -N, a
    value of blanks fills a numeric field with asterisks; so does a number too wide for it."""
    fields = [Field("TEXT", "C", 253), Field("NEG", "N", 10, 2), Field("WHOLE", "N", 5),
              Field("PREC", "N", 19, 15), Field("SMALL", "N", 4), Field("HUGE", "N", 19),
              Field("BORN", "D", 8), Field("FLAG", "L", 1)]
    tools.tabsnap(["-N", "-DD\\44", *(f"{f.name},{f.type},{f.width},{f.decimals}" for f in fields), "edges"],
                  folder, lines_bytes([
                      f"{XS}y,-12.5,2.5,1.123456789012345,9999,1234567890123456789,12/25/87,T",
                      "short,-0.001,-2.5,0,12345,-123456789012345678,1/1/10000,F",
                      "  lead, , , , , ,2/29/2000,.t.",
                      "x,-99999.999,0.49,-0.000000000000001,-999,0,12/31/9999,n",
                  ]))
    yield Table("edges", folder / "edges.DBF", fields, [
        (XS, Num("-12.50"), Num("3"), Num("1.123456789012345"), Num("9999"), Num("1234567890123456789"),
         datetime.date(1987, 12, 25), True),
        ("short", Num("-0.00"), Num("-3"), Num("0.000000000000000"), STARS, Num("-123456789012345678"),
         EMPTY_DATE, False),
        ("  lead", STARS, STARS, STARS, STARS, STARS, datetime.date(2000, 2, 29), True),
        ("x", Num("-100000.00"), Num("0"), Num("-0.000000000000001"), Num("-999"), Num("0"),
         datetime.date(9999, 12, 31), False),
    ])


def case_month13(tools, folder):
    """Dates that no calendar has (13/45/87, a 30th of February) are the empty date; a 29th of
    February in a leap year is a date."""
    tools.tabsnap(["name,c,5", "born,d", "month13"], folder,
                  lines_bytes(["ok 12/25/87", "bad 13/45/87", "feb30 2/30/2024", "leap 2/29/2024", "ok2 1/2/87"]))
    yield Table("month13", folder / "month13.DBF", [Field("NAME", "C", 5), Field("BORN", "D", 8)], [
        ("ok", datetime.date(1987, 12, 25)), ("bad", EMPTY_DATE), ("feb30", EMPTY_DATE),
        ("leap", datetime.date(2024, 2, 29)), ("ok2", datetime.date(1987, 1, 2))])


def case_missing_date(tools, folder):
    """A missing date is the empty date."""
    tools.tabsnap(["name,c,5", "born,d", "nodate"], folder, lines_bytes(["ok 12/25/87", "none", "ok2 1/2/87"]))
    yield Table("nodate", folder / "nodate.DBF", [Field("NAME", "C", 5), Field("BORN", "D", 8)], [
        ("ok", datetime.date(1987, 12, 25)), ("none", EMPTY_DATE), ("ok2", datetime.date(1987, 1, 2))])


def case_dbase3_header(tools, folder):
    """-3: the header ends in 0x0D 0x00; the records start one byte later."""
    fields = [Field("CODE", "C", 6), Field("QTY", "N", 5, 1), Field("BORN", "D", 8), Field("PAID", "L", 1),
              Field("NOTES", "M", 10)]
    tools.tabsnap(["-3", "code,c,6", "qty,n,5,1", "born,d", "paid,l", "notes,m", "dbase3"], folder,
                  lines_bytes(["A1 2.25 1/31/99 y", "B2 -3 12/1/1905 0"]))
    yield Table("dbase3", folder / "dbase3.DBF", fields, [
        ("A1", Num("2.3"), datetime.date(1999, 1, 31), True, NO_MEMO),
        ("B2", Num("-3.0"), datetime.date(1905, 12, 1), False, NO_MEMO),
    ], dbase3=True)


def case_memo(tools, folder):
    """A memo field between two character fields: version byte 0x83 and the empty memo file. The
    memo field's value is consumed, so the value after it goes into the next field."""
    tools.tabsnap(["name,c,8", "note,m", "city,c,10", "memo"], folder,
                  lines_bytes(["Ann lost Oslo", "Bob gone Rome"]))
    yield Table("memo", folder / "memo.DBF", [Field("NAME", "C", 8), Field("NOTE", "M", 10), Field("CITY", "C", 10)],
                [("Ann", NO_MEMO, "Oslo"), ("Bob", NO_MEMO, "Rome")])


def case_memo_text(tools, folder):
    """--memo: memo text in the dBase III memo form, a short one, one over a block, an empty
    value (the field left blank), and --append extending the memo file."""
    long_text = "a long description: " + " ".join(["blocks"] * 100)
    tools.tabsnap(["--csv", "--memo", "name,c,8", "note,m", "city,c,10", "memotext"], folder,
                  lines_bytes(["Ann,first note,Oslo", f"Bob,{long_text},Rome", "Cy,,Kiev"]))
    tools.tabsnap(["--csv", "--memo", "--append", "memotext"], folder, lines_bytes(["Di,added later,Bonn"]))
    yield Table("memo text", folder / "memotext.DBF",
                [Field("NAME", "C", 8), Field("NOTE", "M", 10), Field("CITY", "C", 10)],
                [("Ann", Memo("first note", 1), "Oslo"), ("Bob", Memo(long_text, 2), "Rome"), ("Cy", NO_MEMO, "Kiev"),
                 ("Di", Memo("added later", 4), "Bonn")])


def case_no_fields(tools, folder):
    (folder / "nofields.def").write_bytes(b"#FILE nofields\n")
    tools.tabsnap(["-E", "-Fnofields.def"], folder)
    yield Table("nofields", folder / "nofields.DBF", [], [])


def case_no_records(tools, folder):
    tools.tabsnap(["-E", "name,c,20", "amount,n,8,2", "born,d", "paid,l", "notes,m", "norecs"], folder)
    yield Table("norecs", folder / "norecs.DBF", FIVE_FIELDS, [])


def case_128_fields(tools, folder):
    """The most fields a table holds, of the four types that take values, in turn."""
    kinds = [("C", 3, 0), ("N", 4, 1), ("D", 8, 0), ("L", 1, 0)]
    fields = [Field(f"F{i + 1}", *kinds[i % 4]) for i in range(128)]
    values = [["ab", "7", "1/2/3", "T"], ["z", "-2", "3/4/5", "F"]]
    lines = [" ".join(values[r][i % 4] for i in range(128)) for r in range(2)]
    tools.tabsnap([f"{f.name},{f.type},{f.width},{f.decimals}" for f in fields] + ["fields128"], folder,
                  lines_bytes(lines))
    converted = [["ab", Num("7.0"), datetime.date(1903, 1, 2), True],
                 ["z", Num("-2.0"), datetime.date(1905, 3, 4), False]]
    yield Table("fields128", folder / "fields128.DBF", fields,
                [tuple(converted[r][i % 4] for i in range(128)) for r in range(2)])


def case_many_records(tools, folder):
    """More records than 16 bits count: the count takes its third byte."""
    count = 65537
    tools.tabsnap(["n,n,6", "many"], folder, b"".join(b"%d\n" % (i + 1) for i in range(count)))
    yield Table("many", folder / "many.DBF", [Field("N", "N", 6)], [(Num(str(i + 1)),) for i in range(count)],
                large=True)


def case_script_tables(tools, folder):
    """Several tables from one script, each with its own fields, records, count and memo file."""
    (folder / "several.def").write_bytes(b"\n".join([
        b"* three tables in one run",
        b"#FILE people", b"NAME C 12", b"AGE N 3", b"BORN D",
        b"#DATE ansi",
        b"#INLINE", b"Ann 34 1953/4/1", b"Bob 7 1980/12/31", b"Cy 101 2000/1/1", b"#END",
        b"#FILE topics", b"TOPIC C 10", b"BODY M", b"DONE L",
        b"#INLINE", b"first x y", b"second x n", b"#END",
        b"#FILE later", b"ONLY C 5",
        b"#CLOSE", b""]))
    tools.tabsnap(["-Fseveral.def"], folder)
    yield Table("several:people", folder / "people.DBF",
                [Field("NAME", "C", 12), Field("AGE", "N", 3), Field("BORN", "D", 8)],
                [("Ann", Num("34"), datetime.date(1953, 4, 1)), ("Bob", Num("7"), datetime.date(1980, 12, 31)),
                 ("Cy", Num("101"), datetime.date(2000, 1, 1))])
    yield Table("several:topics", folder / "topics.DBF",
                [Field("TOPIC", "C", 10), Field("BODY", "M", 10), Field("DONE", "L", 1)],
                [("first", NO_MEMO, True), ("second", NO_MEMO, False)])
    yield Table("several:later", folder / "later.DBF", [Field("ONLY", "C", 5)], [])


def case_eight_bit(tools, folder):
    """Bytes above 0x7F are stored as they come; the header names no code page."""
    lines = ["caf\xc3\xa9 in UTF-8", "caf\xe9 in Latin-1"]
    tools.tabsnap(["text,c,20", "eightbit"], folder, lines_bytes(lines))
    yield Table("eightbit", folder / "eightbit.DBF", [Field("TEXT", "C", 20)], whole_lines(lines, 20))


# Non-ASCII text in each code page that a header mark names, and in UTF-8: read as UTF-8 and
# written with --encoding. cp850 has no euro sign: it becomes '?'.
CODED_TEXTS = {
    "cp1252": ["café ü ß €", "Ærø, naïve"],
    "cp850": ["café ü ß €", "Ærø, naïve"],
    "cp1251": ["Привет, мир", "Ёлка"],
    "cp866": ["Привет, мир", "Ёлка"],
    "cp1253": ["Καλημέρα κόσμε", "Ωμέγα"],
}
CODED_TEXTS["utf-8"] = [text for texts in CODED_TEXTS.values() for text in texts][::2]


def case_code_pages(tools, folder):
    """One table per encoding, with the text in a character field and a number beside it."""
    for codec, texts in CODED_TEXTS.items():
        name = "t" + codec.replace("-", "")
        lines = [f"{text}@{number}" for number, text in enumerate(texts, 1)]
        tools.tabsnap([f"--encoding={codec}", "-DD\\64", "text,c,40", "n,n,3", name], folder,
                      b"".join(line.encode("utf-8") + b"\n" for line in lines))
        yield Table(f"encoding {codec}", folder / f"{name}.DBF", [Field("TEXT", "C", 40), Field("N", "N", 3)],
                    [(Coded(text, codec), Num(str(number))) for number, text in enumerate(texts, 1)])


def case_utf8_cut(tools, folder):
    """UTF-8 text longer than its field is cut before the character that would not fit whole, and
    padded with blanks: 'é' is two bytes, '€' three."""
    lines = ["ééé", "a€€", "€"]
    tools.tabsnap(["--encoding=utf-8", "text,c,5", "cut"], folder, b"".join(line.encode("utf-8") + b"\n" for line in lines))
    yield Table("utf-8 cut", folder / "cut.DBF", [Field("TEXT", "C", 5)],
                [(Coded("éé", "utf-8"),), (Coded("a€", "utf-8"),), (Coded("€", "utf-8"),)])


def safe_mode_tables(tools, program, arguments, path, lines, first, field, label):
    """The capture of `lines` with -S: the file on disk once the first `first` records are in,
    read while the capture still waits for input, then the finished table."""
    header_length = 32 + 32 + 1
    process = tools.start(program, arguments, path.parent)
    try:
        process.stdin.write(lines_bytes(lines[:first]))
        process.stdin.flush()
        wait_for_complete_table(path, first, 1 + field.width, header_length, process)
        yield Table(f"{label}:after {first}", path, [field], whole_lines(lines[:first], field.width))
        process.stdin.write(lines_bytes(lines[first:]))
        process.stdin.close()
        assert process.wait(timeout=60) == 0, process.stdout.read().decode("latin-1")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    yield Table(f"{label}:finished", path, [field], whole_lines(lines, field.width))


def case_safe_mode(tools, folder):
    """-S: after every 8th record the file on disk is a finished table."""
    lines = [f"record {i + 1}" for i in range(11)]
    yield from safe_mode_tables(tools, "tabsnap", ["-U", "-S", "safe"], folder / "safe.DBF", lines, 8,
                                Field("SAFE", "C", 78), "safe")


# A CSV file as a spreadsheet exports it: a header, quotes around text with commas and quotes in
# it, CRLF line ends, empty values, dates month first and year first, logical words.
CSV_FILE = (
    'id,"customer name",amount,ordered,shipped,paid,code\r\n'
    '1,"Smith, John",12.5,12/25/1987,2024-01-05,yes,007\r\n'
    '2,"O\'Neil ""Big"" Tom",-3.25,1/2/1990,,No,A-12\r\n'
    '3,Lee,,2/29/2000,1999-12-31,TRUE,\r\n'
    '40,"Kim, Park, Choi",1000,7/4/2002,2000-02-29,f,x\r\n'
)
CSV_FIELDS = [Field("ID", "N", 2), Field("CUSTOMER_N", "C", 16), Field("AMOUNT", "N", 7, 2),
              Field("ORDERED", "D", 8), Field("SHIPPED", "D", 8), Field("PAID", "L", 1), Field("CODE", "C", 4)]


def csv_values(fields, row):
    """The values of one row as Python's csv module reads it, in the readers' terms, by the
    field types that the structure has."""
    values = []
    for field, text in zip(fields, row):
        if field.type == "C":
            values.append(text[:field.width])
        elif field.type == "N" and not text:
            values.append(NULL_NUMBER)
        elif field.type == "N":
            values.append(Num(f"{float(text):.{field.decimals}f}" if field.decimals else str(int(text))))
        elif field.type == "D":
            if not text:
                values.append(EMPTY_DATE)
            elif len(text.split("-")[0]) == 4:
                values.append(datetime.date(*map(int, text.split("-"))))
            else:
                month, day, year = map(int, text.split("/"))
                values.append(datetime.date(year, month, day))
        elif not text:
            values.append(NOT_SET)
        else:
            values.append(text[:1].upper() in ("T", "Y"))
    return tuple(values)


def case_csv_inferred(tools, folder):
    """--csv --header from standard input: the structure inferred from the data, each value as
    Python's csv module reads it from the same file."""
    tools.tabsnap(["--csv", "--header", "inferred"], folder, CSV_FILE.encode("latin-1"))
    rows = list(csv.reader(io.StringIO(CSV_FILE, newline="")))[1:]
    yield Table("csv inferred", folder / "inferred.DBF", CSV_FIELDS, [csv_values(CSV_FIELDS, row) for row in rows])


# JSON Lines as a program prints them: nested objects, an array, escapes (a surrogate pair among
# them, which cp1252 lacks), text beyond ASCII, null and missing keys.
JSON_LINES = (
    '{"id":1,"name":"caf\\u00e9","price":12.5,"when":"2024-01-05","ok":true,"tags":["a","\u00e9"],'
    '"dims":{"w":3,"h":{"cm":40}}}\n'
    '{"id":22,"name":"O\\"Neil \\\\ Tom","price":-3.25,"when":"1999-12-31","ok":false,"tags":[],'
    '"dims":{"w":10,"h":{"cm":5}},"note":"na\u00efve \u20ac \\ud83d\\ude00"}\n'
    '{"id":3,"name":"\\u00c6r\u00f8","price":1000,"when":"2000-02-29","ok":null,"note":null}\n'
)
JSON_FIELDS = [Field("ID", "N", 2), Field("NAME", "C", 12), Field("PRICE", "N", 7, 2), Field("WHEN", "D", 8),
               Field("OK", "L", 1), Field("TAGS", "C", 9), Field("DIMS_W", "N", 2), Field("DIMS_H_CM", "N", 2),
               Field("NOTE", "C", 9)]
JSON_KEYS = ["id", "name", "price", "when", "ok", "tags", "dims_w", "dims_h_cm", "note"]


def flat_members(record, parts=()):
    """A record's members as --json names them: nested objects joined by '_' down to keys of three
    parts, arrays and deeper objects as their JSON text."""
    members = {}
    for key, value in record.items():
        path = (*parts, key)
        if isinstance(value, dict) and len(path) < 3:
            members.update(flat_members(value, path))
        elif isinstance(value, (dict, list)):
            members["_".join(path)] = json.dumps(value, separators=(",", ":"), ensure_ascii=False)
        else:
            members["_".join(path)] = value
    return members


def json_values(fields, keys, record, codec):
    """One record as Python's json module reads it, in the readers' terms."""
    members = flat_members(record)
    values = []
    for field, key in zip(fields, keys):
        value = members.get(key)  # None for null and a missing key
        if field.type == "C":
            values.append(Coded("" if value is None else str(value), codec))
        elif value is None:
            values.append({"N": NULL_NUMBER, "D": EMPTY_DATE, "L": NOT_SET}[field.type])
        elif field.type == "N":
            values.append(Num(f"{value:.{field.decimals}f}" if field.decimals else str(int(value))))
        elif field.type == "D":
            values.append(datetime.date(*map(int, value.split("-"))))
        else:
            values.append(bool(value))
    return tuple(values)


def case_json_inferred(tools, folder):
    """--json from standard input: the fields from the keys, each value as Python's json module
    reads it from the same lines, the text recoded for cp1252."""
    tools.tabsnap(["--json", "--encoding=cp1252", "objects"], folder, JSON_LINES.encode("utf-8"))
    records = [json.loads(line) for line in JSON_LINES.splitlines()]
    yield Table("json inferred", folder / "objects.DBF", JSON_FIELDS,
                [json_values(JSON_FIELDS, JSON_KEYS, record, "cp1252") for record in records])


# Empty values of delimited data are null: a number's blanks, a logical's '?', a date's blanks;
# with the fields given, and with -N, whose asterisks stay.
CSV_NULLS = "qty,price,ok,day\r\n1,2.5,T,1/2/1990\r\n,,,\r\n-3,,F,\r\n,0.25,,2024-01-05\r\n"
CSV_NULL_FIELDS = [Field("QTY", "N", 4), Field("PRICE", "N", 8, 2), Field("OK", "L", 1), Field("DAY", "D", 8)]


def case_csv_nulls(tools, folder):
    fields = ["qty,n,4", "price,n,8,2", "ok,l", "day,d"]
    tools.tabsnap(["--csv", "--header", *fields, "nulls"], folder, CSV_NULLS.encode("ascii"))
    rows = list(csv.reader(io.StringIO(CSV_NULLS, newline="")))[1:]
    yield Table("csv nulls", folder / "nulls.DBF", CSV_NULL_FIELDS, [csv_values(CSV_NULL_FIELDS, row) for row in rows])
    tools.tabsnap(["--csv", "--header", "-n", *fields, "stars"], folder, CSV_NULLS.encode("ascii"))
    starred = [tuple(STARS if v is NULL_NUMBER else v for v in csv_values(CSV_NULL_FIELDS, row)) for row in rows]
    yield Table("csv nulls -N", folder / "stars.DBF", CSV_NULL_FIELDS, starred)


# tabsnap-classic: one character field; its table file is NAME.dbf. Its modes normal, trim, empty
# and safe each make a table; the field-file mode makes none.

CLASSIC_LINES = ["  two blanks first", "a\ttab inside", "", "exactly forty-five characters wide".ljust(45, "."),
                 "comma, and \"quotes\"", "back\\slash"]


def case_classic_normal(tools, folder):
    tools.classic(["dir", "file", "45"], folder, lines_bytes(CLASSIC_LINES))
    yield Table("classic normal", folder / "dir.dbf", [Field("FILE", "C", 45)], whole_lines(CLASSIC_LINES, 45))


def case_classic_default(tools, folder):
    """No field name and no width: the field is named after the table and is 78 wide."""
    lines = ["the default width", "x" * 78]
    tools.classic(["help"], folder, lines_bytes(lines))
    yield Table("classic default", folder / "help.dbf", [Field("HELP", "C", 78)], whole_lines(lines, 78))


def case_classic_trim(tools, folder):
    lines = ["a", "", "   ", "\t", "  b after two blanks", "\x01\x02", "c"]
    tools.classic(["-Ttrimmed", "line", "30"], folder, lines_bytes(lines))
    yield Table("classic trim", folder / "trimmed.dbf", [Field("LINE", "C", 30)],
                [("a",), ("  b after two blanks",), ("c",)])


def case_classic_empty(tools, folder):
    tools.classic(["-Eseed", "dir", "45"], folder, b"input that stays unread\n")
    yield Table("classic empty", folder / "seed.dbf", [Field("DIR", "C", 45)], [])


def case_classic_widest(tools, folder):
    """The classic tool's widest field is 254, one more than tabsnap's."""
    lines = ["w" * 254, "short"]
    tools.classic(["widest", "wide", "254"], folder, lines_bytes(lines))
    yield Table("classic widest", folder / "widest.dbf", [Field("WIDE", "C", 254)], whole_lines(lines, 254))


def case_classic_many(tools, folder):
    count = 65537
    tools.classic(["count", "n", "6"], folder, b"".join(b"%d\n" % (i + 1) for i in range(count)))
    yield Table("classic many", folder / "count.dbf", [Field("N", "C", 6)], [(str(i + 1),) for i in range(count)],
                large=True)


def case_classic_code_pages(tools, folder):
    """tabsnap-classic's tables in a code page and in UTF-8: the .CPG file beside a .dbf table."""
    for codec in ("cp1252", "utf-8"):
        name = "c" + codec.replace("-", "")
        texts = CODED_TEXTS[codec]
        tools.classic([f"--encoding={codec}", name, "text", "40"], folder,
                      b"".join(text.encode("utf-8") + b"\n" for text in texts))
        yield Table(f"classic encoding {codec}", folder / f"{name}.dbf", [Field("TEXT", "C", 40)],
                    [(Coded(text, codec),) for text in texts])


def case_classic_safe(tools, folder):
    """-S: after records 1, 9, 17, ... the file on disk is a finished table."""
    lines = [f"line {i + 1}" for i in range(12)]
    yield from safe_mode_tables(tools, "classic", ["-Ssafe", "line", "20"], folder / "safe.dbf", lines, 9,
                                Field("LINE", "C", 20), "classic safe")


def case_append(tools, folder):
    """An hourly capture: three --append runs make one table of all their records; the first run
    makes it, the second and third take its fields (the third in safe mode)."""
    hours = [["disk1 12", "disk2 7"], ["disk1 13"], ["disk1 15", "disk2 9", "disk3 1"]]
    for hour, lines in enumerate(hours):
        fields = ["name,c,8", "used,n,4"] if hour == 0 else []
        safe = ["-S"] if hour == 2 else []
        tools.tabsnap(["--append", *safe, *fields, "hourly"], folder, lines_bytes(lines))
    records = [(line.split()[0], Num(line.split()[1])) for lines in hours for line in lines]
    yield Table("append", folder / "hourly.DBF", [Field("NAME", "C", 8), Field("USED", "N", 4)], records)


def case_classic_append(tools, folder):
    """tabsnap-classic --append, three runs onto one table of its one field."""
    hours = [["first hour"], ["second hour", "and more"], ["third"]]
    tools.classic(["--append", "log", "line", "20"], folder, lines_bytes(hours[0]))
    tools.classic(["--append", "log"], folder, lines_bytes(hours[1]))
    tools.classic(["--append", "-Slog"], folder, lines_bytes(hours[2]))
    yield Table("classic append", folder / "log.dbf", [Field("LINE", "C", 20)],
                whole_lines([line for lines in hours for line in lines], 20))


CASES = {
    "lines": case_lines,
    "five_types": case_five_types,
    "edges": case_edges,
    "month13": case_month13,
    "missing_date": case_missing_date,
    "dbase3_header": case_dbase3_header,
    "memo": case_memo,
    "memo_text": case_memo_text,
    "no_fields": case_no_fields,
    "no_records": case_no_records,
    "fields128": case_128_fields,
    "many_records": case_many_records,
    "script_tables": case_script_tables,
    "eight_bit": case_eight_bit,
    "code_pages": case_code_pages,
    "utf8_cut": case_utf8_cut,
    "safe_mode": case_safe_mode,
    "csv_inferred": case_csv_inferred,
    "json_inferred": case_json_inferred,
    "csv_nulls": case_csv_nulls,
    "append": case_append,
    "classic_normal": case_classic_normal,
    "classic_default": case_classic_default,
    "classic_trim": case_classic_trim,
    "classic_empty": case_classic_empty,
    "classic_widest": case_classic_widest,
    "classic_many": case_classic_many,
    "classic_code_pages": case_classic_code_pages,
    "classic_safe": case_classic_safe,
    "classic_append": case_classic_append,
}
