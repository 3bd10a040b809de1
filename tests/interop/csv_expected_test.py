"""The independent converter of csv_expected.py against record areas written out by hand."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))

from csv_expected import expected_records  # noqa: E402

W2_FIELDS = ["name,c,8", "ext,c,3", "size,n,10", "date,d", "flag,l"]


class ConverterTest(unittest.TestCase):
    def test_an_empty_value_keeps_its_column(self):
        data = b"report15,txt,859353406,04/20/1992,T\nreport15,,859353406,04/20/1992,T\n"
        self.assertEqual(
            expected_records(data, W2_FIELDS),
            b" report15txt 85935340619920420T" b" report15    85935340619920420T",
        )

    def test_quotes_line_ends_headers_and_short_rows(self):
        data = b'name,qty\r\n"Smith, John",42\r\n"a ""b""\r\nc",7\n\nshort\n'
        self.assertEqual(
            expected_records(data, ["name,c,12", "qty,n,3"], header=True),
            b" Smith, John  42" b' a "b"\nc       7' b"                " b" short          ",
        )
        self.assertEqual(expected_records(b"a:b:\x1ac:d\n", ["x,c,1", "y,c,1", "z,c,1"], separator=":"), b" ab ")

    def test_numbers(self):
        cases = [
            ("3.14159", 8, 2, "    3.14"),
            ("2.675", 8, 2, "    2.68"),
            ("0.125", 8, 2, "    0.13"),
            ("abc", 8, 2, "    0.00"),
            ("1e3", 8, 2, " 1000.00"),
            ("-7", 8, 2, "   -7.00"),
            ("", 8, 2, "        "),  # null
            ("12abc", 5, 0, "   12"),
            ("2.5", 5, 0, "    3"),
            ("-2.5", 5, 0, "   -3"),
            ("2.49", 5, 0, "    2"),
            ("1234567", 5, 0, "*****"),
            ("1e999", 5, 0, "*****"),
        ]
        for value, width, decimals, stored in cases:
            with self.subTest(value=value):
                records = expected_records(value.encode() + b"\n", [f"x,n,{width},{decimals}"])
                self.assertEqual(records, b" " + stored.encode())

    def test_dates_and_logical_values(self):
        dates = [
            (0, "12/25/87", "19871225"),
            (0, "12-25-1987", "19871225"),
            (0, "12.25.87", "19871225"),
            (0, "7/4/2", "20020704"),
            (0, "12/25", "20001225"),
            (0, "3/30/12", "20120330"),
            (0, "3/30/69", "19690330"),
            (0, "20240105", "20240105"),
            (0, "2024-01-05T10:20", "20240105"),
            (0, "", "        "),
            (0, "13/45/87", "        "),
            (0, "2/29/2023", "        "),
            (0, "2/29/2024", "20240229"),
            (0, "871225", "        "),
            (1, "87/12/25", "19871225"),
            (2, "25/12/87", "19871225"),
            (0, "2024-01-05", "20240105"),
            (2, "1999/12/31", "19991231"),
        ]
        for order, value, stored in dates:
            with self.subTest(value=value, order=order):
                records = expected_records(value.encode() + b"\n", ["d,d"], date_order=order)
                self.assertEqual(records, b" " + stored.encode())
        values = b"T\n.T.\nyes\nY\n1\ntrue\nF\n.F.\nno\n0\nx\n.\n\n"
        self.assertEqual(expected_records(values, ["ok,l"]), b" T T T T T T F F F F F F ?")


if __name__ == "__main__":
    unittest.main()
