"""Interoperability tests: tabsnap and tabsnap-classic write the tables of tables.py, and one
independent reader (readers.py) reads each of them back, checked against the structure, the
record counts, the header values and the values that this reader is known to show for them.

    /usr/bin/python3 interop_test.py READER --tabsnap PATH --classic PATH --work FOLDER
                                            [--node-folder FOLDER] [--postgres STATE_FILE]
                                            [PATTERN ...]

With patterns, only the cases whose names hold one of them run (e.g. edges, classic).

The readers: dbfread, python3-dbf, gdal, dbffile, pgdbf, dbview, dbfdump, libreoffice. A reader that is not
installed fails every test; so does a missing program.
"""

import argparse
import datetime
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))

import readers  # noqa: E402
import tables  # noqa: E402


def days_since(start):
    today = datetime.date.today()
    return frozenset(start + datetime.timedelta(days=n) for n in range((today - start).days + 1))


class ReaderTest(unittest.TestCase):
    readers = []
    tools = None
    work = None

    @classmethod
    def setUpClass(cls):
        for reader in cls.readers:
            reader.require()

    def check_case(self, name, make):
        folder = self.work / name
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        start = datetime.date.today()
        later = []
        for table in make(self.tools, folder):
            table.made_on = days_since(start)
            for reader in self.readers:
                if reader.batched:
                    reader.keep(table)
                    later.append((reader, table))
                else:
                    self.check_reading(reader, table)
        for reader in self.readers:
            if reader.batched and later:
                reader.read_kept()
        for reader, table in later:
            self.check_reading(reader, table)

    def check_reading(self, reader, table):
        with self.subTest(table=table.label, reader=reader.name):
            if table.large and not reader.reads_large:
                self.skipTest(f"{reader.name} is given the small tables only")
            self.check_table(reader, table)

    def check_table(self, reader, table):
        expected = reader.expected(table)
        actual = reader.read(table)
        if expected.error is None:
            self.assertIsNone(actual.error, "the reader reported an error")
        else:
            self.assertIsNotNone(actual.error, f"the reader did not report: {expected.error}")
            self.assertTrue(actual.error.startswith(expected.error),
                            f"the reader reported {actual.error!r}, not {expected.error!r}")
        self.assertEqual(actual.fields, expected.fields, "structure")
        self.assertEqual(actual.counts, expected.counts, "record counts")
        shown = {key: value for key, value in actual.header.items() if key != "updated"}
        self.assertEqual(shown, expected.header, "header")
        if reader.shows_updated and not expected.error:
            self.assertIn(actual.header.get("updated"), table.made_on, "date of the last update")
        self.assertEqual(len(actual.records), len(expected.records), "records read")
        for number, (got, want) in enumerate(zip(actual.records, expected.records), 1):
            if got != want:
                self.assertEqual(got, want, f"record {number}")


def make_test_class(reader_name, options):
    attributes = {
        "readers": readers.make(reader_name, options),
        "tools": tables.Tools(options.tabsnap, options.classic),
        "work": Path(options.work),
    }
    for name, make in tables.CASES.items():
        attributes[f"test_{name}"] = (lambda make, name: lambda self: self.check_case(name, make))(make, name)
    return type(f"Read_with_{reader_name.replace('-', '_')}", (ReaderTest,), attributes)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("reader")
    parser.add_argument("--tabsnap", required=True)
    parser.add_argument("--classic", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--node-folder", default=str(Path(__file__).with_name("node")))
    parser.add_argument("--postgres", default=None)
    options, rest = parser.parse_known_args()
    test_class = make_test_class(options.reader, options)
    suite = unittest.TestLoader().loadTestsFromTestCase(test_class)
    if rest:
        loader = unittest.TestLoader()
        loader.testNamePatterns = [f"*{p}*" for p in rest]
        suite = loader.loadTestsFromTestCase(test_class)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
