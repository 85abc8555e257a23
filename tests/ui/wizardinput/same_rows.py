"""Reads a CSV file with Python's csv module and the `mariadb --batch` output
of the same table, and prints every row where they differ (nothing when they
agree). A NULL of the server is an empty field in the file.

usage: same_rows.py FILE.csv DELIMITER BATCH.txt ENCODING
"""
import csv
import sys


def unescape(value):
    if value == "NULL":
        return ""
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            out.append({"n": "\n", "t": "\t", "0": "\0", "\\": "\\"}.get(value[i + 1], value[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def main():
    path, delimiter, batch, encoding = sys.argv[1:5]
    with open(path, newline="", encoding=encoding) as f:
        rows = list(csv.reader(f, delimiter=delimiter))
    with open(batch, encoding="utf-8") as f:
        expected = [[unescape(v) for v in line.rstrip("\n").split("\t")] for line in f if line.strip("\n")]
    if len(rows) != len(expected):
        print("rows: %d in the file, %d on the server" % (len(rows), len(expected)))
    for n, (got, want) in enumerate(zip(rows, expected)):
        if got != want:
            print("row %d: %r != %r" % (n, got, want))


main()
