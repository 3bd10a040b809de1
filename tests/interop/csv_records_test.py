"""tabsnap --csv against the independent converter of csv_expected.py: the record area of the
table must be the converter's, byte for byte.

    /usr/bin/python3 csv_records_test.py --tabsnap PATH --work FOLDER

The input is shaped like the benchmark's W2 lines (name,ext,size,date,flag), a tenth of them with
no extension ("report15,,859353406,04/20/1992,T"): an empty value keeps its column, where the
default splitting would merge the two commas and shift the rest of the line one field left.
"""

import argparse
import random
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))

from csv_expected import expected_records  # noqa: E402

W2_FIELDS = ["name,c,8", "ext,c,3", "size,n,10", "date,d", "flag,l"]
NAMES = ["report", "summary", "data", "notes", "backup", "log", "invoice", "x"]
EXTENSIONS = ["txt", "dbf", "c", "h", "exe", "doc"]


def w2_lines(count, seed=14):
    rng = random.Random(seed)
    lines = []
    for i in range(count):
        ext = "" if i % 10 == 3 else rng.choice(EXTENSIONS)
        lines.append(f"{rng.choice(NAMES)}{rng.randrange(100)},{ext},{rng.randrange(10**9)},"
                     f"{rng.randrange(1, 13):02d}/{rng.randrange(1, 29):02d}/{rng.randrange(1980, 2020)},"
                     f"{rng.choice('TFYN')}")
    return lines


def records_of(table):
    header_length = int.from_bytes(table[8:10], "little")
    return table[header_length:-1] if table[-1:] == b"\x1a" else table[header_length:]


class CsvRecords(unittest.TestCase):
    tabsnap = None
    work = None

    def table(self, name, arguments, data):
        folder = self.work / name
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        (folder / "input.csv").write_bytes(data)
        done = subprocess.run([self.tabsnap, "-U", "-iinput.csv", *arguments, name], cwd=folder,
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout.decode("latin-1"))
        self.assertEqual(done.stdout, b"")
        return (folder / f"{name}.DBF").read_bytes()

    def test_w2_lines_with_missing_extensions(self):
        lines = w2_lines(2000)
        self.assertEqual(sum(1 for line in lines if ",," in line), 200)
        data = "".join(line + "\n" for line in lines).encode()
        table = self.table("w2", ["--csv", *W2_FIELDS], data)
        self.assertEqual(records_of(table), expected_records(data, W2_FIELDS))
        self.assertEqual(int.from_bytes(table[4:8], "little"), 2000)

    def test_quoted_lines_under_a_header(self):
        # As a spreadsheet writes them: every value quoted, CRLF line ends, one value holding the
        # separator, one a doubled quote, one a line end, and a last line without one.
        lines = [f'"{name}","{ext}",{size},"{date}","{flag}"' for name, ext, size, date, flag in
                 (line.split(",") for line in w2_lines(300, seed=15))]
        lines[7] = '"a,b","""q""",12,"01/02/2003","Y"'
        lines[8] = '"two\r\nlines",,7,"12/31/1999",F'
        data = ('"name","ext","size","date","flag"\r\n' + "\r\n".join(lines)).encode()
        table = self.table("quoted", ["--csv", "--header", *W2_FIELDS], data)
        self.assertEqual(records_of(table), expected_records(data, W2_FIELDS, header=True))

    def test_other_separators(self):
        data = b"root:x:0:0:root:/root:/bin/bash\nsvc:x:998:997::/var/svc:/usr/sbin/nologin\n"
        fields = ["user,c,8", "pw,c,1", "uid,n,6", "gid,n,6", "gecos,c,10", "home,c,10", "shell,c,20"]
        table = self.table("colon", ["--csv=:", *fields], data)
        self.assertEqual(records_of(table), expected_records(data, fields, separator=":"))
        tabbed = b"a\t\t3\t1/2/1990\tT\n\"b\tc\"\tx\t\t\t\n"
        table = self.table("tab", ["--csv=tab", *W2_FIELDS], tabbed)
        self.assertEqual(records_of(table), expected_records(tabbed, W2_FIELDS, separator="\t"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tabsnap", required=True)
    parser.add_argument("--work", required=True)
    options, rest = parser.parse_known_args()
    CsvRecords.tabsnap = str(Path(options.tabsnap).resolve())
    CsvRecords.work = Path(options.work)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
