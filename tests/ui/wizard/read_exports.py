#!/usr/bin/python3
"""Reads an exported file with an independent parser and compares it with the
rows `mariadb --batch` gives for its table(s).

    read_exports.py FORMAT FILE BATCH [BATCH...]

FORMAT is csv (Python's csv module with its defaults: the delimiter "," and
the double quote), json (the json module) or xml (lxml, the child-element
layout). Each BATCH file holds the `mariadb --batch` output of one table, the
column names first; a file of several tables holds their rows in that order.
The file must hold the column names and the same number of rows, and every
value that holds a character beyond ASCII (Japanese, Greek, accented letters)
exactly, as the format writes it: a CSV file written with "Replace CRLF With
Space" has a blank for CR and nothing for LF; an XML parser reads CR LF as LF
and a long text stands on lines of its own. Prints nothing when all is well,
else the differences, and exits 1.
"""
import csv
import json
import sys

from lxml import etree

FORMAT, FILE, BATCHES = sys.argv[1], sys.argv[2], sys.argv[3:]


def unescape(field):
    if field == "NULL":
        return None
    out, i = [], 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            out.append({"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\"}.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def batch(name):
    # Bytes of binary columns are no UTF-8: they stay apart (and are no text to compare).
    with open(name, encoding="utf-8", errors="surrogateescape", newline="") as f:
        lines = f.read().split("\n")[:-1]
    rows = [[unescape(v) for v in line.split("\t")] for line in lines]
    return rows[0], rows[1:]


columns, expected = None, []
for name in BATCHES:
    columns, rows = batch(name)
    expected += rows

if FORMAT == "csv":
    with open(FILE, encoding="utf-8", newline="") as f:
        got = list(csv.reader(f))
    header, got = got[0], got[1:]
    norm = lambda v: v.replace("\r", " ").replace("\n", "")
elif FORMAT == "json":
    with open(FILE, encoding="utf-8") as f:
        data = json.load(f)
    records = [r for v in data.values() for r in v] if isinstance(data, dict) else data
    header = list(records[0].keys()) if records else columns
    got = [[r.get(c) for c in columns] for r in records]
    norm = lambda v: v
else:
    root = etree.parse(FILE).getroot()
    records = list(root)
    header = [child.tag for child in records[0]] if records else columns
    got = [[(rec.find(c).text or "") if rec.find(c) is not None else None for c in columns] for rec in records]
    norm = lambda v: v.replace("\r\n", "\n").replace("\r", "\n").strip("\n ")

problems = []
if header != columns:
    problems.append(f"columns {header!r}, expected {columns!r}")
if len(got) != len(expected):
    problems.append(f"{len(got)} rows, expected {len(expected)}")
for r, (want_row, got_row) in enumerate(zip(expected, got)):
    for c, (want, value) in enumerate(zip(want_row, got_row)):
        if want is None or want.isascii() or any("\udc80" <= ch <= "\udcff" for ch in want):
            continue
        if not isinstance(value, str) or norm(value) != norm(want):
            problems.append(f"row {r + 1}, {columns[c]}: {value!r}, expected {want!r}")
if problems:
    print(FILE + ":\n  " + "\n  ".join(problems[:10]))
    sys.exit(1)
