"""Tables that an interrupt finished, read by three independent readers: dbfread, python3-dbf and
GDAL. Both programs, on one thread and on several, plain and --csv, are sent SIGINT, SIGTERM or
SIGHUP at random moments (a fixed seed) of a capture from a pipe; each reader must show the
table's every record, as many as its header counts and as the file holds whole, and they must
be the first lines of the input.

    /usr/bin/python3 interrupted_tables_test.py --tabsnap PATH --classic PATH --work FOLDER
"""

import argparse
import random
import shutil
import signal
import subprocess
import sys
import threading
import time
import types
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))

import readers  # noqa: E402


def line(n):
    return f"line {n} of the input"


def handler_installed(pid, number):
    """Whether the process catches the signal yet (Linux's /proc), so that none is sent too soon."""
    try:
        status = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return False
    caught = next((row.split()[1] for row in status.splitlines() if row.startswith("SigCgt:")), "0")
    return bool(int(caught, 16) >> (number - 1) & 1)


class InterruptedTables(unittest.TestCase):
    tabsnap = None
    classic = None
    work = None

    def runs(self):
        runs = []
        for threads in ("--threads=1", "--threads=4"):
            runs.append((f"tabsnap {threads}", [self.tabsnap, threads, "t"], "t.DBF"))
            runs.append((f"tabsnap {threads} --csv", [self.tabsnap, threads, "--csv", "t"], "t.DBF"))
        if self.classic:
            runs.append(("tabsnap-classic", [self.classic, "t"], "t.dbf"))
            runs.append(("tabsnap-classic -S", [self.classic, "-St"], "t.dbf"))
        return runs

    def interrupted_table(self, folder, command, lines, pause, number):
        """The run, fed `lines` lines through a pipe, interrupted by `number` after `pause` seconds."""
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        process = subprocess.Popen(command, cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, restore_signals=True)
        deadline = time.monotonic() + 10
        while not handler_installed(process.pid, number) and time.monotonic() < deadline:
            time.sleep(0.001)

        def feed():
            try:
                for start in range(1, lines + 1, 500):
                    process.stdin.write("".join(line(n) + "\n" for n in range(start, min(start + 500, lines + 1)))
                                        .encode())
                process.stdin.flush()
            except (BrokenPipeError, OSError):
                pass

        writer = threading.Thread(target=feed)
        writer.start()
        time.sleep(pause)
        process.send_signal(number)
        out, err = process.communicate(timeout=60)
        writer.join()
        return process.returncode, out, err

    def test_every_reader_shows_the_records_of_an_interrupted_run(self):
        chosen = [readers.DbfRead(), readers.PythonDbf(), readers.Gdal()]
        for reader in chosen:
            reader.require()
        rng = random.Random(20270103)
        for name, command, table_name in self.runs():
            for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                for round_ in range(3):
                    with self.subTest(run=name, signal=number.name, round=round_):
                        folder = self.work / "interrupted"
                        lines = rng.choice([2000, 20000, 200000])
                        status, out, err = self.interrupted_table(folder, command, lines, rng.uniform(0, 0.05),
                                                                  number)
                        program = Path(command[0]).name
                        if status == 0:  # all of it read before the signal came
                            self.assertEqual(err, b"")
                        else:
                            self.assertEqual(status, 128 + number, err)
                            self.assertEqual(err, f"{program}: interrupted by {number.name}\n".encode())
                        path = folder / table_name
                        data = path.read_bytes()
                        count = int.from_bytes(data[4:8], "little")
                        header_length = int.from_bytes(data[8:10], "little")
                        record_length = int.from_bytes(data[10:12], "little")
                        self.assertEqual(len(data), header_length + count * record_length + 1)
                        self.assertLessEqual(count, lines)
                        if status == 0:
                            self.assertEqual(count, lines)
                        for reader in chosen:
                            reading = reader.read(types.SimpleNamespace(path=path))
                            self.assertIsNone(reading.error, reader.name)
                            self.assertEqual(set(reading.counts.values()), {count}, reader.name)
                            shown = [str(record[0]).strip() for record in reading.records]
                            self.assertEqual(shown, [line(n) for n in range(1, count + 1)], reader.name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tabsnap", required=True)
    parser.add_argument("--classic", default="")
    parser.add_argument("--work", required=True)
    options, rest = parser.parse_known_args()
    InterruptedTables.tabsnap = str(Path(options.tabsnap).resolve())
    InterruptedTables.classic = str(Path(options.classic).resolve()) if options.classic else None
    InterruptedTables.work = Path(options.work)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
