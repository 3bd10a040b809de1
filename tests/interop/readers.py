"""The independent readers, each with its own conventions written down.

A reader reads a table into a Reading: the structure as it shows it, every record count it shows,
the header values it shows, the records with their values as it returns them, and what it said
when it refused the table or stopped reading it. For each Table of tables.py, `expected` builds the
Reading that this reader gives for that table; `value` says, type by type, how the reader shows
each kind of value the programs write. Where a reader refuses or misreads something the programs
write as they are meant to, its `value` returns one of the markers below, with what it says.

In short, what each reader makes of what the programs write (the classes below hold the detail):

| written            | dbfread      | python3-dbf  | GDAL         | dbffile      | pgdbf        | dbview, dbfdump | LibreOffice  |
|--------------------|--------------|--------------|--------------|--------------|--------------|-----------------|--------------|
| C text             | right blanks | padded       | blanks cut   | right blanks | right blanks | as stored;      | right blanks |
|                    | cut          |              | both sides   | cut          | cut          | dbfdump cuts    | cut          |
|                    |              |              |              |              |              | left blanks     |              |
| bytes above 0x7F   | stops (ASCII)| raises       | as stored    | ISO-8859-1   | refused if   | as stored       | as cp850     |
|                    |              | (ASCII)      |              |              | not UTF-8    |                 |              |
| --encoding=cp...   | right, by    | right, by    | right, by    | ISO-8859-1   | refused (not | as stored       | as cp850:    |
|                    | the mark     | the mark     | the mark     |              | UTF-8)       |                 | right in 850 |
| --encoding=utf-8   | stops (ASCII)| raises       | right, by    | ISO-8859-1   | right        | as stored: right| as cp850     |
|                    |              | (ASCII)      | the .CPG     |              |              | on a UTF-8 tty  |              |
| N 8.2 3.14         | 3.14         | 3.14         | "3.14"       | 3.14         | 3.14         | "    3.14"      | 3.14         |
| N 19.0             | int          | int          | Real: the    | number       | exact        | as stored       | 15 digits,   |
|                    |              |              | double's     |              |              |                 | then E+018   |
|                    |              |              | digits       |              |              |                 |              |
| asterisks          | None         | None         | null         | NaN          | refused; -N: | as stored       | 0            |
|                    |              |              |              |              | text         |                 |              |
| N of blanks (null) | None         | None         | null         | null         | NULL         | as stored       | empty        |
| L ? (not set)      | None         | None         | "?"          | null         | f            | as stored       | FALSE        |
| D 19871225         | date         | date         | 1987/12/25   | Date         | 1987-12-25   | as stored       | 12/25/1987   |
| empty date         | None         | None         | null         | null         | NULL         | as stored       | empty        |
| L T / F            | True/False   | True/False   | "T"/"F"      | true/false   | t/f          | as stored       | TRUE/FALSE   |
| M, no memo         | None         | ""           | null         | null         | ""           | as stored       | empty        |
| M with --memo      | the text     | the text     | block number | the text     | the text (-m)| block number    | the text     |
|                    |              |              |              |              |              |                 | (name.dbt)   |
| no fields          | read         | read         | read         | read         | read         | dbfdump refuses | refuses      |

A refused pgdbf load rolls back the whole table. The 512-byte empty memo file is read by all.
Only dbfread, python3-dbf and GDAL read the header's code page mark, and only GDAL the .CPG file;
the others are shown as they read the bytes without an option. Each of them has one for it:
dbfread's encoding=, python3-dbf's codepage=, dbffile's encoding option, pgdbf -s, and
LibreOffice's character set in its import dialog (or --infilter="dBase:UTF8" and the like).
"""

import csv
import dataclasses
import datetime
import io
import json
import os
import re
import shutil
import subprocess
from decimal import Decimal
from pathlib import Path

from tables import EMPTY_DATE, NO_MEMO, NOT_SET, NULL_NUMBER, STARS, Coded, Memo, Num


@dataclasses.dataclass(frozen=True)
class Stops:
    """The reader raises at this value and reads no further records of the table."""

    error: str


@dataclasses.dataclass(frozen=True)
class Raises:
    """The reader raises when this value is read; the rest of the record and table reads."""

    error: str


@dataclasses.dataclass(frozen=True)
class Refuses:
    """The reader refuses the whole table: the error it reports starts with this text."""

    error: str


@dataclasses.dataclass
class Reading:
    fields: list = dataclasses.field(default_factory=list)
    counts: dict = dataclasses.field(default_factory=dict)  # every record count it shows, by where
    header: dict = dataclasses.field(default_factory=dict)  # version, lengths and date, where shown
    records: list = dataclasses.field(default_factory=list)
    error: str = None


class ReaderMissing(AssertionError):
    pass


def run(command, **options):
    if "input" not in options:
        options["stdin"] = subprocess.DEVNULL
    return subprocess.run(command, capture_output=True, timeout=300, **options)


def needs_program(name):
    if shutil.which(name) is None:
        raise ReaderMissing(f"{name} is not installed: scripts/install-test-deps.sh installs it")


def number(text):
    """A number the way Python readers return it: int for digits alone, float otherwise."""
    return int(text) if re.fullmatch(r"-?\d+", text) else float(text)


def stored(field, value):
    """The field's bytes in the record, as text of one character per byte."""
    if isinstance(value, Coded):
        return value.stored.ljust(field.width)
    if isinstance(value, str):
        return value.ljust(field.width)
    if isinstance(value, Num):
        return value.text.rjust(field.width)
    if value is STARS:
        return "*" * field.width
    if isinstance(value, datetime.date):
        return f"{value.year:04d}{value.month:02d}{value.day:02d}"
    if value is EMPTY_DATE or value is NO_MEMO or value is NULL_NUMBER:
        return " " * field.width
    if isinstance(value, Memo):
        return str(value.block).rjust(field.width)
    if value is NOT_SET:
        return "?"
    if isinstance(value, bool):
        return "T" if value else "F"
    raise TypeError(f"no stored form for {value!r}")


def non_ascii(text):
    """(position, byte) of the first byte above 0x7F, or None."""
    for position, character in enumerate(text):
        if ord(character) > 0x7F:
            return position, ord(character)
    return None


class Reader:
    name = ""
    reads_large = True  # given the tables of many records
    batched = False  # keeps each table of a case and reads them all at the case's end
    shows_updated = False  # the reading's header holds the date of the last update

    def require(self):
        """Fails when the reader is not installed."""

    def keep(self, table):
        """A batched reader's copy of the table as it is now."""

    def read_kept(self):
        """A batched reader reads the tables it kept."""

    def read(self, table):
        raise NotImplementedError

    def field(self, field, table=None):
        raise NotImplementedError

    def value(self, field, value):
        raise NotImplementedError

    def header(self, table):
        return {}

    def counts(self, table, records_read):
        raise NotImplementedError

    def refused(self, table, error):
        return Reading(error=error)

    def expected(self, table):
        rows = [tuple(self.value(f, v) for f, v in zip(table.fields, record)) for record in table.records]
        for row in rows:
            for value in row:
                if isinstance(value, Refuses):
                    return self.refused(table, value.error)
        records, error = [], None
        for row in rows:
            stop = next((v for v in row if isinstance(v, Stops)), None)
            if stop:
                error = stop.error
                break
            records.append(row)
        return Reading([self.field(f, table) for f in table.fields], self.counts(table, len(records)),
                       self.header(table), records, error)


class DbfRead(Reader):
    """dbfread: fast and strict about values. Both len(table) and iterating read the records up to
    the end marker, whatever the header says, so a table whose count is wrong looks fine to them:
    the header's own count (header.numrecords) is checked beside them."""

    name = "dbfread"
    shows_updated = True

    def require(self):
        try:
            import dbfread  # noqa: F401
        except ImportError:
            raise ReaderMissing("python3-dbfread is not installed for /usr/bin/python3: "
                                "scripts/install-test-deps.sh installs it") from None

    def read(self, table):
        import dbfread
        dbf = dbfread.DBF(str(table.path), load=False)
        reading = Reading(
            fields=[(f.name, f.type, f.length, f.decimal_count) for f in dbf.fields],
            header={"version": dbf.header.dbversion, "header length": dbf.header.headerlen,
                    "record length": dbf.header.recordlen, "updated": dbf.date})
        try:
            for record in dbf:
                reading.records.append(tuple(record.values()))
        except Exception as error:  # noqa: BLE001: what it raises is what is checked
            reading.error = f"{type(error).__name__}: {error}"
        reading.counts = {"header.numrecords": dbf.header.numrecords, "len(table)": len(dbf),
                          "iterated": len(reading.records)}
        return reading

    def field(self, field, table=None):
        return (field.name, field.type, field.width, field.decimals)

    def value(self, field, value):
        if isinstance(value, Memo):
            return value.text
        if isinstance(value, Coded):
            if value.codec != "utf-8":
                return value.written.rstrip(" ")  # the header's code page mark names the code page
            value = value.stored  # no mark names UTF-8, and the .CPG file is not looked at
        if isinstance(value, str):
            # No code page in the header: dbfread decodes as ASCII and stops at a byte above 0x7F.
            text = value.rstrip(" ")
            bad = non_ascii(text)
            if bad:
                return Stops(f"UnicodeDecodeError: 'ascii' codec can't decode byte 0x{bad[1]:02x} "
                             f"in position {bad[0]}: ordinal not in range(128)")
            return text
        if isinstance(value, Num):
            return number(value.text)
        if value in (STARS, EMPTY_DATE, NO_MEMO, NULL_NUMBER, NOT_SET):
            return None
        return value  # dates and logical values as Python's

    def header(self, table):
        return {"version": table.version, "header length": table.header_length,
                "record length": table.record_length}

    def counts(self, table, records_read):
        return {"header.numrecords": len(table.records), "len(table)": len(table.records),
                "iterated": records_read}


class PythonDbf(Reader):
    """python3-dbf: the strict structural reader (it refuses a malformed memo file). Slow, so it
    reads the small tables only."""

    name = "python3-dbf"
    reads_large = False
    shows_updated = True

    def require(self):
        try:
            import dbf  # noqa: F401
        except ImportError:
            raise ReaderMissing("python3-dbf is not installed for /usr/bin/python3: "
                                "scripts/install-test-deps.sh installs it") from None

    def read(self, table):
        import dbf
        opened = dbf.Table(str(table.path))
        opened.open(dbf.READ_ONLY)
        try:
            names = list(opened.field_names)
            reading = Reading(fields=[], header={"updated": opened.last_update})
            for name in names:
                info = opened.field_info(name)
                reading.fields.append((name, chr(info[0]), info[1], info[2]))
            for record in opened:
                row = []
                for name in names:
                    try:
                        row.append(record[name])
                    except Exception as error:  # noqa: BLE001
                        row.append(Raises(f"{type(error).__name__}: {error}"))
                reading.records.append(tuple(row))
            reading.counts = {"len(table)": len(opened), "iterated": len(reading.records)}
            return reading
        finally:
            opened.close()

    def field(self, field, table=None):
        return (field.name.lower(), field.type, field.width, field.decimals)

    def value(self, field, value):
        if isinstance(value, Memo):
            return value.text
        if isinstance(value, Coded):
            if value.codec != "utf-8":
                return value.written.ljust(field.width)  # the header's code page mark names the code page
            value = value.stored  # no mark names UTF-8, and the .CPG file is not looked at
        if isinstance(value, str):
            # The padding stays. No code page in the header: python3-dbf decodes as ASCII and
            # raises at a field with a byte above 0x7F.
            bad = non_ascii(value)
            if bad:
                return Raises(f"UnicodeDecodeError: 'ascii' codec can't decode byte 0x{bad[1]:02x} "
                              f"in position {bad[0]}: ordinal not in range(128)")
            return value.ljust(field.width)
        if isinstance(value, Num):
            return int(value.text) if field.decimals == 0 else float(value.text)
        if value in (STARS, EMPTY_DATE, NULL_NUMBER, NOT_SET):
            return None
        if value is NO_MEMO:
            return ""
        return value

    def counts(self, table, records_read):
        return {"len(table)": len(table.records), "iterated": records_read}


class Gdal(Reader):
    """GDAL, the most widely deployed consumer: ogrinfo for the structure and count it infers,
    ogr2ogr's CSV for the values. Blanks around text are dropped, a field of blanks and an
    asterisk-filled number are null (an empty CSV cell), dates read as YYYY/MM/DD."""

    name = "gdal"
    shows_updated = True

    def require(self):
        needs_program("ogrinfo")
        needs_program("ogr2ogr")

    def read(self, table):
        info = run(["ogrinfo", "-ro", "-al", "-so", str(table.path)])
        if info.returncode != 0:
            return Reading(error=info.stderr.decode("latin-1").strip())
        text = info.stdout.decode("latin-1")
        reading = Reading()
        for line in text.splitlines():
            match = re.fullmatch(r"(\w+): (\w+) \((\d+)\.(\d+)\)", line)
            if match:
                reading.fields.append((match[1], match[2], int(match[3]), int(match[4])))
        count = re.search(r"^Feature Count: (\d+)$", text, re.M)
        updated = re.search(r"DBF_DATE_LAST_UPDATE=(\d+)-(\d+)-(\d+)", text)
        if updated:
            reading.header["updated"] = datetime.date(*map(int, updated.groups()))
        values = run(["ogr2ogr", "-f", "CSV", "/vsistdout/", str(table.path)])
        if values.returncode != 0:
            reading.error = values.stderr.decode("latin-1").strip()
        rows = list(csv.reader(io.StringIO(values.stdout.decode("latin-1"), newline="")))[1:]
        for row in rows:
            # With a single field, GDAL ends each line with a separator, so that an empty value
            # still makes a line.
            if len(reading.fields) == 1 and len(row) == 2 and row[1] == "":
                row = row[:1]
            reading.records.append(tuple(row))
        reading.counts = {"Feature Count": int(count[1]) if count else None, "CSV rows": len(rows)}
        return reading

    def field(self, field, table=None):
        if field.type == "N":
            if field.decimals > 0 or field.width >= 19:
                return (field.name, "Real", field.width, field.decimals)
            return (field.name, "Integer" if field.width < 10 else "Integer64", field.width, 0)
        if field.type == "D":
            return (field.name, "Date", 10, 0)
        return (field.name, "String", field.width, 0)  # C, L and M

    def value(self, field, value):
        if isinstance(value, Memo):
            return str(value.block)  # the memo file is not read: the block number, blanks cut
        if isinstance(value, Coded):
            # Recoded to UTF-8 by the header's mark or the .CPG file (the only way for UTF-8);
            # this reading takes GDAL's output one character per byte.
            return value.written.strip(" ").encode("utf-8").decode("latin-1")
        if isinstance(value, str):
            return value.strip(" ")  # bytes as stored: no code page in the header, no recoding
        if isinstance(value, Num):
            kind = self.field(field)[1]
            # A Real is read into a double and printed with the field's decimals: 19 digits
            # show the double's digits past the 16th.
            return f"{float(value.text):.{field.decimals}f}" if kind == "Real" else value.text
        if value in (STARS, EMPTY_DATE, NO_MEMO, NULL_NUMBER):
            return ""
        if isinstance(value, datetime.date):
            return f"{value.year:04d}/{value.month:02d}/{value.day:02d}"
        if value is NOT_SET:
            return "?"  # a logical field is a String to GDAL: its letter as stored
        return "T" if value else "F"

    def counts(self, table, records_read):
        return {"Feature Count": len(table.records), "CSV rows": records_read}


class DbfFile(Reader):
    """dbffile, an npm package, with the machine's node: a second ecosystem, and it reads the
    memo file. Text keeps its leading blanks; numbers are JavaScript numbers, asterisks NaN;
    dates are JavaScript Dates, digits that name no date an Invalid Date."""

    name = "dbffile"
    shows_updated = True

    def __init__(self, node_folder):
        self.node_folder = Path(node_folder)
        self.dump = Path(__file__).with_name("dbffile_dump.js")

    def require(self):
        needs_program("node")
        if not (self.node_folder / "node_modules" / "dbffile" / "package.json").exists():
            raise ReaderMissing(f"dbffile is not installed in {self.node_folder}: "
                                "scripts/install-test-deps.sh installs it (npm ci)")

    def read(self, table):
        done = run(["node", str(self.dump), str(self.node_folder), str(table.path)])
        if done.returncode != 0:
            raise AssertionError(f"dbffile_dump.js failed:\n{done.stderr.decode('utf-8', 'replace')}")
        dump = json.loads(done.stdout)
        if "error" in dump:
            return Reading(error=dump["error"])
        records = [tuple(self._number(v) for v in record) for record in dump["records"]]
        return Reading([tuple(f) for f in dump["fields"]],
                       {"recordCount": dump["recordCount"], "records read": len(records)},
                       {"updated": datetime.date.fromisoformat(dump["dateOfLastUpdate"])}, records)

    @staticmethod
    def _number(value):
        if isinstance(value, dict):
            return "NaN" if value["number"] == "NaN" else float(value["number"])
        return value

    def field(self, field, table=None):
        return (field.name, field.type, field.width, field.decimals)

    def value(self, field, value):
        if isinstance(value, Memo):
            return value.text
        if isinstance(value, Coded):
            value = value.stored  # neither the header's mark nor the .CPG file is looked at
        if isinstance(value, str):
            return value.rstrip(" ")  # decoded as ISO-8859-1: one character per byte
        if isinstance(value, Num):
            return float(value.text)
        if value is STARS:
            return "NaN"
        if value in (EMPTY_DATE, NO_MEMO, NULL_NUMBER, NOT_SET):
            return None
        if isinstance(value, datetime.date):
            return value.isoformat()
        return value

    def counts(self, table, records_read):
        return {"recordCount": len(table.records), "records read": records_read}


class PgDbf(Reader):
    """pgdbf into a real PostgreSQL server, queried with psql, as users move such tables into a
    database. Without -N numbers load as NUMERIC, which PostgreSQL refuses when a field holds
    asterisks; with -N they load as TEXT. Dates load as DATE, which PostgreSQL refuses for digits
    that name no date. A refusal rolls back the whole load. Bytes pass unchanged into the UTF-8
    database, which refuses those that are no UTF-8."""

    def __init__(self, server_file, numeric_as_text=False):
        self.server_file = Path(server_file) if server_file else None
        self.numeric_as_text = numeric_as_text
        self.name = "pgdbf -N" if numeric_as_text else "pgdbf"

    def require(self):
        needs_program("pgdbf")
        needs_program("psql")
        if not self.server_file or not self.server_file.exists():
            raise ReaderMissing("no PostgreSQL server was started for the test "
                                f"({self.server_file} is missing): postgres_server.py start makes it")
        server = json.loads(self.server_file.read_text())
        self.connection = ["-h", server["socket"], "-p", str(server["port"]), "-U", "postgres", "-d", "postgres"]

    def psql(self, *arguments, sql=None):
        return run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", *self.connection, *arguments],
                   input=sql)

    def read(self, table):
        command = ["pgdbf", "-P"] + (["-N"] if self.numeric_as_text else [])
        if table.memo:
            command += ["-m", str(table.memo)]
        converted = run(command + [str(table.path)])
        if converted.returncode != 0:
            return Reading(error=converted.stdout.decode("latin-1").strip() or
                           converted.stderr.decode("latin-1").strip())
        name = re.search(rb"CREATE TABLE (\S+) \(", converted.stdout)[1].decode()
        try:
            loaded = self.psql(sql=converted.stdout)
            if loaded.returncode != 0:
                errors = [line for line in loaded.stderr.decode("utf-8", "replace").splitlines()
                          if line.startswith("ERROR:")]
                return Reading(error=errors[0][len("ERROR:"):].strip() if errors else loaded.stderr.decode())
            columns = self.psql("-A", "-t", "-F", "\x1f", "-c",
                                "SELECT column_name, data_type, character_maximum_length, numeric_precision,"
                                " numeric_scale FROM information_schema.columns"
                                f" WHERE table_name = '{name}' ORDER BY ordinal_position")
            count = self.psql("-A", "-t", "-c", f"SELECT count(*) FROM {name}")
            rows = self.psql("-c", f"COPY (SELECT * FROM {name} ORDER BY ctid) TO STDOUT")
            for done in (columns, count, rows):
                if done.returncode != 0:
                    raise AssertionError(done.stderr.decode("utf-8", "replace"))
            reading = Reading()
            for line in columns.stdout.decode().splitlines():
                column, kind, length, precision, scale = line.split("\x1f")
                reading.fields.append((column, kind, *(int(v) if v else None for v in (length, precision, scale))))
            # COPY's text form: tab-separated, \N for null, backslash escapes. Bytes as stored.
            lines = rows.stdout.decode("utf-8").split("\n")[:-1]
            reading.records = [tuple(self._unescape(v) for v in line.split("\t")) if reading.fields else ()
                               for line in lines]
            reading.counts = {"count(*)": int(count.stdout), "rows": len(reading.records)}
            return reading
        finally:
            self.psql("-c", f"DROP TABLE IF EXISTS {name}")

    @staticmethod
    def _unescape(value):
        if value == "\\N":
            return None
        escapes = {"\\": "\\", "t": "\t", "n": "\n", "r": "\r", "b": "\b", "f": "\f", "v": "\v"}
        return re.sub(r"\\(.)", lambda m: escapes.get(m[1], m[1]), value)

    # pgdbf prefixes the table's name to a column named by an SQL reserved word; of the names in
    # these tables, ONLY is one.
    reserved = {"only"}

    def field(self, field, table=None):
        name = field.name.lower()
        if name in self.reserved:
            name = f"{self.table_name(table)}_{name}"
        if field.type == "C":
            return (name, "character varying", field.width, None, None)
        if field.type == "N":
            if self.numeric_as_text:
                return (name, "text", None, None, None)
            return (name, "numeric", None, field.width, field.decimals)
        return (name, {"D": "date", "L": "boolean", "M": "text"}[field.type], None, None, None)

    def value(self, field, value):
        if isinstance(value, Memo):
            return value.text  # with -m
        if isinstance(value, Coded):
            value = value.stored  # neither the header's mark nor the .CPG file is looked at
        if isinstance(value, str):
            text = value.rstrip(" ")
            try:
                return text.encode("latin-1").decode("utf-8")
            except UnicodeDecodeError as error:
                return Refuses(f'invalid byte sequence for encoding "UTF8": 0x{text.encode("latin-1")[error.start]:02x}')
        if isinstance(value, Num):
            if self.numeric_as_text:
                return value.text
            # NUMERIC has no negative zero.
            return value.text.lstrip("-") if Decimal(value.text) == 0 else value.text
        if value is STARS:
            if self.numeric_as_text:
                return stored(field, value)
            return Refuses(f'invalid input syntax for type numeric: "{stored(field, value)}"')
        if value is EMPTY_DATE or value is NULL_NUMBER:
            return None
        if value is NO_MEMO:
            return ""
        if isinstance(value, datetime.date):
            return value.isoformat()
        if value is NOT_SET:
            return "f"  # pgdbf takes every letter but T and Y as false
        return "t" if value else "f"

    def counts(self, table, records_read):
        return {"count(*)": len(table.records), "rows": records_read}

    @staticmethod
    def table_name(table):
        return table.path.stem.lower()


class DbView(Reader):
    """dbview: a quick command-line view. Browse mode shows every field exactly as stored."""

    name = "dbview"
    shows_updated = True
    separator = "\x1f"

    def require(self):
        needs_program("dbview")

    def read(self, table):
        info = run(["dbview", "-i", "-e", "-o", "-r", str(table.path)])
        values = run(["dbview", "-b", "-r", "-d", self.separator, str(table.path)])
        if info.returncode != 0 or values.returncode != 0:
            return Reading(error=(info.stdout + info.stderr + values.stdout + values.stderr).decode("latin-1"))
        text = info.stdout.decode("latin-1")
        reading = Reading()
        facts = dict(re.findall(r"^(File version|Last update|Number of recs|Header length|Record length)\s*: (.*)$",
                                text, re.M))
        month, day, year = map(int, facts["Last update"].split("/"))
        reading.header = {"version": int(facts["File version"]), "header length": int(facts["Header length"]),
                          "record length": int(facts["Record length"]), "updated": datetime.date(year, month, day)}
        description = text.split("Field Name\tType\tLength\tDecimal Pos\n", 1)[1]
        for line in description.splitlines():
            name, kind, width, decimals = line.split("\t")
            reading.fields.append((name.strip(), kind.strip(), int(width), int(decimals)))
        lines = values.stdout.decode("latin-1").split("\n")[:-1]
        for line in lines:
            assert line.endswith(self.separator) or not reading.fields, repr(line)
            reading.records.append(tuple(line.split(self.separator)[:-1]))
        reading.counts = {"Number of recs": int(facts["Number of recs"]), "lines": len(lines)}
        return reading

    def field(self, field, table=None):
        return (field.name, field.type, field.width, field.decimals)

    def value(self, field, value):
        return stored(field, value)

    def header(self, table):
        return {"version": table.version, "header length": table.header_length,
                "record length": table.record_length}

    def counts(self, table, records_read):
        return {"Number of recs": len(table.records), "lines": records_read}


class DbfDump(Reader):
    """shapelib's dbfdump -r: a quick command-line view that drops the blanks on a value's left and
    pads it on its right to the width. It refuses a table with no fields."""

    name = "dbfdump"

    def require(self):
        needs_program("dbfdump")

    def read(self, table):
        done = run(["dbfdump", "-h", "-m", "-r", str(table.path)])
        text = done.stdout.decode("latin-1")
        if done.returncode != 0:
            return Reading(error=(text + done.stderr.decode("latin-1")).strip())
        reading = Reading()
        for match in re.finditer(r"^Field \d+: Type=(\w)/(\w+), Title=`(\w+)', Width=(\d+), Decimals=(\d+)$", text, re.M):
            letter, kind, name, width, decimals = match.groups()
            reading.fields.append((name, f"{letter}/{kind}" if letter in "CN" else letter, int(width), int(decimals)))
        blocks = text.split("\nRecord: ")[1:]
        for block in blocks:
            lines = block.split("\n")[1:1 + len(reading.fields)]
            reading.records.append(tuple(line.partition(": ")[2] for line in lines))
        reading.counts = {"records shown": len(blocks)}
        return reading

    def field(self, field, table=None):
        kind = field.type
        if field.type == "C":
            kind = "C/String"
        elif field.type == "N":
            kind = "N/Integer" if field.decimals == 0 and field.width < 10 else "N/Double"
        return (field.name, kind, field.width, field.decimals)

    def value(self, field, value):
        return stored(field, value).lstrip(" ").ljust(field.width)

    def expected(self, table):
        if not table.fields:
            return Reading(error="There are no fields in this table!")
        return super().expected(table)

    def counts(self, table, records_read):
        return {"records shown": records_read}


class LibreOffice(Reader):
    """LibreOffice Calc, headless, each table converted to CSV (UTF-8, the values themselves rather
    than as the cells show them): the spreadsheet most users open a table in. The CSV's first row
    is the structure as Calc keeps it for saving the table again ("NAME,N,8,2"); a date shows as
    MM/DD/YYYY. soffice takes a second or more to start, so it converts all the tables of a case
    in one call (keep, then read_kept); it gets a profile folder of its own, so that it neither meets a
    running LibreOffice nor keeps state between runs."""

    name = "libreoffice"
    batched = True
    csv_filter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false"

    def __init__(self, work):
        self.work = Path(work)
        self.folder = self.work / "libreoffice"
        self.kept = {}  # table -> the name of its copy
        self.readings = {}

    def require(self):
        needs_program("soffice")

    def keep(self, table):
        """Copies the table as it is on disk now (a table in safe mode changes after it is read);
        the copy's own name keeps the CSV files apart."""
        if not self.kept:
            shutil.rmtree(self.folder, ignore_errors=True)
            (self.folder / "in").mkdir(parents=True)
        name = f"t{len(self.kept)}_{table.path.stem}"
        shutil.copyfile(table.path, self.folder / "in" / f"{name}.DBF")
        if table.memo and table.memo.exists():
            # Calc looks for the memo file as name.dbt, its extension in lower case, also where
            # case counts: the user's copy or link of X.DBT that the manual page gives.
            shutil.copyfile(table.memo, self.folder / "in" / f"{name}.dbt")
        self.kept[id(table)] = name

    def read_kept(self):
        """Converts every kept table in one soffice call."""
        profile = (self.work / "libreoffice-profile").resolve().as_uri()
        names = list(self.kept.values())
        done = run(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to", self.csv_filter,
                    "--outdir", str(self.folder / "csv"), *(f"{name}.DBF" for name in names)],
                   cwd=self.folder / "in")
        for key, name in self.kept.items():
            output = self.folder / "csv" / f"{name}.csv"
            if not output.exists():
                said = (done.stdout + done.stderr).decode("utf-8", "replace").splitlines()
                errors = [line for line in said if line.startswith("Error:")]
                self.readings[key] = Reading(error=errors[0] if errors else f"no CSV made: {said}")
                continue
            rows = list(csv.reader(io.StringIO(output.read_text("utf-8"), newline="")))
            reading = Reading(fields=[tuple(self._number(v) for v in cell.split(",")) for cell in rows[0]]
                              if rows else [])
            # A table of one field writes an empty value as an empty line.
            reading.records = [tuple(row) if row or len(reading.fields) != 1 else ("",) for row in rows[1:]]
            reading.counts = {"rows": len(reading.records)}
            self.readings[key] = reading
        self.kept = {}

    def read(self, table):
        return self.readings.pop(id(table))

    @staticmethod
    def _number(text):
        return int(text) if text.isdigit() else text

    def field(self, field, table=None):
        if field.type == "N":
            return (field.name, "N", field.width, field.decimals)
        if field.type == "C":
            return (field.name, "C", field.width)
        return (field.name, field.type)

    def value(self, field, value):
        if isinstance(value, Memo):
            return value.text
        if isinstance(value, Coded):
            value = value.stored
        if isinstance(value, str):
            # Neither the header's code page mark nor a .CPG file is looked at: without a
            # character set given to it, Calc reads every table as code page 850.
            return value.rstrip(" ").encode("latin-1").decode("cp850")
        if isinstance(value, Num):
            return self.general(float(value.text))
        if value is STARS:
            return "0"  # a number that does not read as one
        if value in (EMPTY_DATE, NO_MEMO, NULL_NUMBER):
            return ""
        if isinstance(value, datetime.date):
            return f"{value.month:02d}/{value.day:02d}/{value.year:04d}"
        if value is NOT_SET:
            return "FALSE"  # Calc takes '?' as false
        return "TRUE" if value else "FALSE"

    @staticmethod
    def general(number):
        """A number in Calc's General format: 15 significant digits, an exponent of three."""
        text = f"{number:.15G}"
        if "E" in text:
            mantissa, exponent = text.split("E")
            text = f"{mantissa}E{exponent[0]}{int(exponent[1:]):03d}"
        return "0" if text == "-0" else text

    def expected(self, table):
        if not table.fields:
            return Reading(error="Error: source file could not be loaded")
        return super().expected(table)

    def counts(self, table, records_read):
        return {"rows": records_read}


def make(name, options):
    readers = {
        "dbfread": lambda: [DbfRead()],
        "python3-dbf": lambda: [PythonDbf()],
        "gdal": lambda: [Gdal()],
        "dbffile": lambda: [DbfFile(options.node_folder)],
        "pgdbf": lambda: [PgDbf(options.postgres), PgDbf(options.postgres, numeric_as_text=True)],
        "dbview": lambda: [DbView()],
        "dbfdump": lambda: [DbfDump()],
        "libreoffice": lambda: [LibreOffice(options.work)],
    }
    if name not in readers:
        raise SystemExit(f"unknown reader {name!r}; the readers are {', '.join(readers)}")
    return readers[name]()
