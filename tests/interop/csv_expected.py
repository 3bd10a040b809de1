"""The record area that a delimited file gives under given fields, made without
tabsnap: Python's csv module splits the file, and each value is stored the way the common .DBF
writers store it (character values left-aligned and filled with blanks, numbers right-aligned
with their decimals, dates as YYYYMMDD or blank when no calendar has them, logical values as one
letter). An empty value keeps its
column, so "report15,,859353406,04/20/1992,T" leaves the second field blank, and it is null: a
number's blanks, a logical's '?', a date's blanks. A year of two digits is read as POSIX reads it:
69 to 99 in the 1900s, 00 to 68 in the 2000s.

    /usr/bin/python3 csv_expected.py [--separator C] [--date-order 0|1|2] [--header]
                                     CSV_FILE FIELD... > RECORDS

A FIELD is name,type,width[,decimals] as on tabsnap's command line (types C, N, D, L). The input
is read as text the way tabsnap reads it: a CR before an LF is dropped and a 0x1A byte ends it.
"""

import argparse
import csv
import decimal
import io
import re
import sys

# The number at the start of a value: blanks, a sign, digits with an optional point, an
# optional exponent. Anything after it is ignored; no number at all is 0.
NUMBER = re.compile(r"[ \t]*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)")
DATE_SEPARATORS = re.compile(r"[-/. \t]+")
MONTH_DAY_YEAR, YEAR_MONTH_DAY, DAY_MONTH_YEAR = 0, 1, 2


class Field:
    def __init__(self, argument):
        parts = [part for part in argument.split(",") if part]
        self.name = parts[0].upper()
        self.type = parts[1][0].upper()
        defaults = {"D": 8, "L": 1}
        self.width = defaults.get(self.type) or int(parts[2])
        self.decimals = int(parts[3]) if self.type == "N" and len(parts) > 3 else 0


def numeric(value, width, decimals):
    match = NUMBER.match(value)
    number = float(match.group(1)) if match else 0.0
    if number != number or number in (float("inf"), float("-inf")):
        return "*" * width
    # Half up from the number's 16 significant digits; a number written without an exponent,
    # of more than 15 significant digits, from its own digits.
    written = match.group(1).lstrip("+-") if match else ""
    if "e" not in written.lower() and len(written.replace(".", "").lstrip("0")) > 15:
        digits = decimal.Decimal(written)
    else:
        digits = decimal.Decimal(format(abs(number), ".15e"))
    with decimal.localcontext(decimal.Context(prec=400)):
        rounded = digits.quantize(decimal.Decimal(1).scaleb(-decimals), rounding=decimal.ROUND_HALF_UP)
    text = ("-" if str(number).startswith("-") else "") + format(rounded, f".{decimals}f")
    return text.rjust(width) if len(text) <= width else "*" * width


def small_integer(text):
    """An integer as tabsnap reads one from text: 16 bits, wrapping."""
    match = re.match(r"[ \t]*([+-]?)(\d*)", text)
    number = int(match.group(2) or "0") * (-1 if match.group(1) == "-" else 1)
    number &= 0xFFFF
    return number - 0x10000 if number >= 0x8000 else number


def is_calendar_date(year, month, day):
    if not (1 <= year <= 9999 and 1 <= month <= 12 and day >= 1):
        return False
    leap = year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)
    length = [31, 29 if leap else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1]
    return day <= length


def date(value, order):
    eight = re.match(r"[-/. \t]*(\d{4})(\d\d)(\d\d)(?:[-/. \t]|$)", value)
    if eight and is_calendar_date(*map(int, eight.groups())):  # the table's own form
        return "".join(eight.groups())
    parts = [part for part in DATE_SEPARATORS.split(value) if part][:3]
    numbers = [small_integer(part) for part in parts] + [0] * (3 - len(parts))
    # A year of four digits written first is read year first, whatever the order.
    if re.match(r"[ \t]*\d{4}[-/.]", value):
        order = YEAR_MONTH_DAY
    if order == MONTH_DAY_YEAR:
        month, day, year = numbers
    elif order == YEAR_MONTH_DAY:
        year, month, day = numbers
    else:
        day, month, year = numbers
    if year < 100:
        year += 2000 if year < 69 else 1900
    if not is_calendar_date(year, month, day):  # no day of the calendar: the empty date
        return " " * 8
    return f"{year:04d}{month:02d}{day:02d}"


def logical(value):
    if value.startswith("."):
        value = value[1:]
    return "T" if value[:1] in ("t", "T", "y", "Y", "1") else "F"


def stored(field, value):
    if field.type == "C":
        return value[: field.width].ljust(field.width)
    if field.type in "NL" and not value.strip(" \t\r\n"):
        return " " * field.width if field.type == "N" else "?"
    if field.type == "N":
        return numeric(value, field.width, field.decimals)
    if field.type == "D":
        return date(value, field.date_order)
    if field.type == "L":
        return logical(value)
    raise ValueError(f"no values are stored in fields of type {field.type}")


def expected_records(data, fields, separator=",", date_order=MONTH_DAY_YEAR, header=False):
    """The record area, as bytes, for the bytes of a delimited file."""
    text = data.split(b"\x1a")[0].replace(b"\r\n", b"\n").decode("latin-1")
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=separator))
    if header:
        rows = rows[1:]
    fields = [Field(argument) for argument in fields]
    for field in fields:
        field.date_order = date_order
    records = []
    for row in rows:
        values = row + [""] * (len(fields) - len(row))
        records.append(" " + "".join(stored(field, value) for field, value in zip(fields, values)))
    return "".join(records).encode("latin-1")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--separator", default=",")
    parser.add_argument("--date-order", type=int, default=MONTH_DAY_YEAR, choices=(0, 1, 2))
    parser.add_argument("--header", action="store_true")
    parser.add_argument("csv_file")
    parser.add_argument("fields", nargs="+")
    arguments = parser.parse_args()
    separator = "\t" if arguments.separator in ("tab", "\\t") else arguments.separator
    with open(arguments.csv_file, "rb") as file:
        data = file.read()
    sys.stdout.buffer.write(expected_records(data, arguments.fields, separator, arguments.date_order, arguments.header))


if __name__ == "__main__":
    main()
