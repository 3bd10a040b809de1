"""Every command that README.md and the manual pages show, run as a user would type it, so that
none of them can rot.

The commands are read from the documents themselves: README's indented code lines and the
pages' .EX blocks, a leading "$ " dropped, continued lines joined, output lines (a program's
messages, listings) left out. Each runs through bash in a folder that holds the files the
documents name (tests/ship/doc_fixtures, the example scripts, GDAL's s57objectclasses.csv) and a
file whose name is 45 characters long, as an ordinary folder has, one folder for each document,
whose commands run in their order there; the commands that the documents
call with a program this machine need not have (docker, kubectl, ip) get the stand-ins of
doc_fixtures/bin. A command passes when it ends with status 0 and no fatal error.

    doc_commands_test.py TABSNAP TABSNAP_CLASSIC SOURCE_DIR
"""

import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PROGRAMS = r"(tabsnap|tabsnap-classic|soffice)"
# A program's own message or listing line, not a command: "tabsnap: ...", "tabsnap-classic: ...".
OUTPUT = re.compile(r"^(tabsnap|tabsnap-classic)(:| [\w.-]+:)")
COMMAND = re.compile(r"(^|[|;&] *|&& )(cd \S+ && )?" + PROGRAMS + r"\b")
S57 = Path("/usr/share/gdal/s57objectclasses.csv")  # GDAL's data (gdal-data), which the tests install
# A file of each folder whose name the LibreOffice recipes' CSV files must hold as UTF-8 text.
ACCENTED = "café.txt"
# A column of the header line LibreOffice writes for a dBase table: NAME,C,60 or AMOUNT,N,8,2.
COLUMN = re.compile(r"\w+,[CNDLM](,\d+)*")


def commands_in(lines):
    """The commands of (is_example, text) lines, in order: an example line that names a program,
    with the example lines that continue it (after a backslash or "||"), a leading "$ " dropped."""
    commands, index = [], 0
    while index < len(lines):
        example, text = lines[index]
        if example:
            while (text.rstrip().endswith("\\") or text.rstrip().endswith("||")) and index + 1 < len(lines):
                index += 1
                head = text.rstrip()
                text = (head[:-1] if head.endswith("\\") else head) + " " + lines[index][1].strip()
            if text.startswith("$ "):
                text = text[2:]
            if COMMAND.search(text) and not OUTPUT.match(text):
                commands.append(text)
        index += 1
    return commands


def readme_commands(path):
    """README's indented code lines."""
    return commands_in([(line.startswith("    "), line[4:]) for line in path.read_text("utf-8").split("\n")])


def roff_text(line):
    for escape, text in (("\\-", "-"), ("\\e", "\\"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\('e", "é"), ("\\&", "")):
        line = line.replace(escape, text)
    return line


def man_commands(path):
    """A manual page's lines between .EX and .EE."""
    lines, example = [], False
    for line in path.read_text("utf-8").split("\n"):
        if line.startswith(".EX") or line.startswith(".EE"):
            example = line.startswith(".EX")
            lines.append((False, ""))
        else:
            lines.append((example, roff_text(line)))
    return commands_in(lines)


def prepare(folder, source):
    fixtures = source / "tests" / "ship" / "doc_fixtures"
    for item in fixtures.iterdir():
        if item.is_file():
            shutil.copy(item, folder)
    examples = source / "examples"
    shutil.copytree(examples, folder / "examples")
    for script in examples.glob("*.def"):
        shutil.copy(script, folder)
    if not S57.exists():
        raise SystemExit(f"FAIL: {S57} is missing (Debian's gdal-data): scripts/install-test-deps.sh installs it")
    shutil.copy(S57, folder)
    (folder / ("a-file-name-of-forty-five-characters-long.txt")).write_bytes(b"")
    (folder / ACCENTED).write_bytes(b"")


def converted_problem(made):
    """Why the CSV file that a LibreOffice recipe made is not the one it promises (UTF-8 text,
    columns split at commas, the accented file name read right); None when it is."""
    if not made.exists():
        return f"no {made.name}"
    try:
        text = made.read_text("utf-8")
    except UnicodeDecodeError:
        return f"{made.name} is not UTF-8"
    header = next(csv.reader([text.split("\n")[0]]), [])
    # Without its separator named the file has none, and the header's own commas split it wrongly.
    if not header or not all(COLUMN.fullmatch(cell) for cell in header):
        return f"{made.name}: no columns split at commas in its header line {text.split(chr(10))[0]!r}"
    if ACCENTED not in text:
        return f"{made.name} does not hold {ACCENTED}"
    return None


def main():
    source = Path(sys.argv[3]).resolve()
    # The programs under test by the names the documents use.
    bin_dir = Path(tempfile.mkdtemp(prefix="tabsnap-doc-bin-"))
    for program, name in ((sys.argv[1], "tabsnap"), (sys.argv[2], "tabsnap-classic")):
        (bin_dir / name).symlink_to(Path(program).resolve())
    documents = [(source / "README.md", readme_commands), (source / "man" / "tabsnap.1", man_commands),
                 (source / "man" / "tabsnap-classic.1", man_commands)]
    stand_ins = source / "tests" / "ship" / "doc_fixtures" / "bin"
    failures, count = [], 0
    for document, commands_of in documents:
        # The commands of a document one after the other in one folder, as a reader who follows
        # it: a later command may read what an earlier one made.
        with tempfile.TemporaryDirectory(prefix="tabsnap-doc-") as scratch:
            folder = Path(scratch)
            prepare(folder, source)
            environment = dict(os.environ, PATH=f"{stand_ins}:{bin_dir}:{os.environ.get('PATH', '')}",
                               HOME=str(folder))
            for command in commands_of(document):
                count += 1
                done = subprocess.run(["bash", "-c", command], cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=180)
                said = (done.stdout + done.stderr).decode("utf-8", "replace")
                if done.returncode != 0 or "Fatal error." in said or "FATAL ERROR" in said:
                    failures.append(f"{document.name}: {command}\n  status {done.returncode}: {said.strip()[:400]}")
                elif command.startswith("soffice") and "--convert-to" in command:
                    # The recipe's point: a CSV with its separators, named after the table.
                    problem = converted_problem(folder / (command.split()[-1].rsplit(".", 1)[0] + ".csv"))
                    if problem:
                        failures.append(f"{document.name}: {command}\n  {problem}")
    shutil.rmtree(bin_dir)
    for failure in failures:
        print("FAIL:", failure)
    print(f"{count - len(failures)} passed, {len(failures)} failed")
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
