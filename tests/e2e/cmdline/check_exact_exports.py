#!/usr/bin/python3
"""Reads the exports of the table every_type with independent readers and
compares every value with the server's, by the rules the README gives for
NULL, empty texts and binary values; replays the SQL script into a scratch
schema under strict SQL mode and compares CHECKSUM TABLE and the NULL counts;
checks the rollover workbooks seven.xlsx and seven.xls.

    check_exact_exports.py EXPORT_DIR SOURCE_SCHEMA SCRATCH_SCHEMA

The server is named by KESTRIX_TEST_MYSQL_HOST/PORT/USER/PASSWORD. Prints one
line per file checked; exits 1 with the first differences.
"""
import csv
import decimal
import html.parser
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

import openpyxl
import xlrd

EXPORT, SOURCE, SCRATCH = sys.argv[1:4]
ENV = dict(os.environ, MYSQL_PWD=os.environ["KESTRIX_TEST_MYSQL_PASSWORD"])
CLIENT = ["mariadb", "--no-defaults", "--protocol=TCP", "-h", os.environ["KESTRIX_TEST_MYSQL_HOST"],
          "-P", os.environ["KESTRIX_TEST_MYSQL_PORT"], "-u", os.environ["KESTRIX_TEST_MYSQL_USER"],
          "--default-character-set=utf8mb4"]
failures = []

# Column kinds: int and num are numbers, bit a number read from bits, date a
# date or time text, text a text, json a JSON text, bin bytes (hex in files).
KINDS = {"i_": "int", "n_": "num", "d_": "date", "s_": "text", "x_": "bin", "g_": "bin"}


def kind(column):
    if column == "n_bit":
        return "bit"
    if column == "d_year":  # a YEAR is a number
        return "int"
    if column == "s_json":
        return "json"
    return KINDS.get(column[:2], "int")


def sql(statement, schema=SOURCE, stdin=None):
    out = subprocess.run(CLIENT + ["-N", "-B", schema, "-e", statement] if stdin is None else CLIENT + [schema],
                         env=ENV, check=True, capture_output=True, input=stdin)
    return out.stdout.decode("utf-8")


def server_rows():
    """Column names and rows of every_type: None for NULL, the value's text, bytes as upper-case hex."""
    names = sql("SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE()"
                " AND table_name = 'every_type' ORDER BY ordinal_position").split()

    def expr(c):
        if kind(c) == "bin":
            return f"HEX(`{c}`)"
        if kind(c) == "bit":
            return f"HEX(CAST(`{c}` + 0 AS CHAR))"
        return f"HEX(CAST(`{c}` AS BINARY))"

    out = subprocess.run(CLIENT + ["--xml", SOURCE, "-e",
                                   "SELECT " + ", ".join(expr(c) for c in names) + " FROM every_type ORDER BY id"],
                         env=ENV, check=True, capture_output=True).stdout
    rows = []
    nil = "{http://www.w3.org/2001/XMLSchema-instance}nil"
    for row in ET.fromstring(out):
        values = []
        for c, field in zip(names, row):
            if field.get(nil) == "true":
                values.append(None)
            elif kind(c) == "bin":
                values.append(field.text or "")
            else:
                values.append(bytes.fromhex(field.text or "").decode("utf-8"))
        rows.append(values)
    return names, rows


NAMES, ROWS = server_rows()


def path(name):
    return os.path.join(EXPORT, name)


def report(name, problems):
    if problems:
        failures.append(f"{name}:\n  " + "\n  ".join(problems[:6]))
    else:
        print(f"ok\t{name}\t{len(ROWS)} rows")


def texts(name, header, rows, value_of=lambda v, c: "" if v is None else v):
    """A format where every value is text: NULL and the empty text are both empty."""
    problems = []
    if header != NAMES:
        problems.append(f"header {header!r}")
    if len(rows) != len(ROWS):
        problems.append(f"{len(rows)} rows, want {len(ROWS)}")
    for want, got in zip(ROWS, rows):
        for c, v, g in zip(NAMES, want, got):
            if value_of(v, c) != g:
                problems.append(f"row {want[0]} {c}: got {g!r} want {value_of(v, c)!r}")
        if len(got) != len(NAMES):
            problems.append(f"row {want[0]}: {len(got)} fields")
    report(name, problems)


# --- delimited text: RFC 4180 quoting, also in the TSV written without quotes ---
for name, delimiter in (("every.csv", ","), ("every.tsv", "\t")):
    with open(path(name), encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f, delimiter=delimiter))
    texts(name, rows[0], rows[1:])


# --- HTML: one table, the names in its first row ---
class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.charset = [], None, None

    def handle_starttag(self, tag, attrs):
        if tag == "meta":
            self.charset = dict(attrs).get("charset")
        elif tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "td":
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


cells = Cells()
with open(path("every.html"), encoding="utf-8", newline="") as f:
    cells.feed(f.read())
if cells.charset != "UTF-8":
    failures.append(f"every.html declares {cells.charset!r}")
texts("every.html", cells.rows[0], cells.rows[1:])

# --- XML: child elements (long texts in a CDATA section that holds the value
# alone; a CR of the value reads back as CR) and attributes ---
root = ET.parse(path("child.xml")).getroot()
texts("child.xml", [e.tag for e in root[0]], [[e.text or "" for e in rec] for rec in root])
root = ET.parse(path("attr.xml")).getroot()
texts("attr.xml", list(root[0].attrib), [list(rec.attrib.values()) for rec in root])


# --- JSON: NULL is null, an empty text "", numbers bare, bytes as hex texts ---
def json_records(name):
    with open(path(name), encoding="utf-8", newline="") as f:
        text = f.read()
    load = lambda t: json.loads(t, parse_float=decimal.Decimal)
    if name == "json_0.json":
        return load(text)["rows"]
    if name == "json_1.json":
        return load(text)
    if name in ("json_2.json", "json_3.json"):
        return [load(line) for line in text.split("\r\n") if line]
    return load("[" + text + "]")  # one object after the other, separated by commas


def json_same(v, c, g):
    if v is None:
        return g is None
    k = kind(c)
    if k in ("int", "bit"):
        return type(g) is int and g == int(v)
    if k == "num":
        return isinstance(g, (int, decimal.Decimal)) and decimal.Decimal(v) == g
    if k == "json":
        return g == json.loads(v)  # a JSON column's documents are embedded, its null too
    if k == "date" and isinstance(g, str) and g.endswith("Z"):
        return g.startswith(v[:10])
    return g == v


for i in range(5):
    name = f"json_{i}.json"
    problems = []
    records = json_records(name)
    if len(records) != len(ROWS):
        problems.append(f"{len(records)} records")
    for want, rec in zip(ROWS, records):
        if list(rec) != NAMES:
            problems.append(f"names {list(rec)!r}")
        for c, v in zip(NAMES, want):
            if not json_same(v, c, rec.get(c, "<missing>")):
                problems.append(f"row {want[0]} {c}: got {rec.get(c)!r} want {v!r}")
    report(name, problems)


# --- workbooks: NULL leaves the cell out, numbers are numeric cells, the rest texts ---
def cell_same(v, c, g):
    if v is None:
        return g is None
    if kind(c) in ("int", "num", "bit") and isinstance(g, (int, float)):
        return float(g) == float(v)
    return g == v


def workbook(name, sheets):
    problems = []
    rows = sheets[0][1]
    if [s for s, _ in sheets] != ["every_type"]:
        problems.append(f"sheets {[s for s, _ in sheets]!r}")
    if rows[0] != NAMES:
        problems.append(f"header {rows[0]!r}")
    for want, got in zip(ROWS, rows[1:]):
        got = got + [None] * (len(NAMES) - len(got))
        for c, v, g in zip(NAMES, want, got):
            if not cell_same(v, c, g):
                problems.append(f"row {want[0]} {c}: got {g!r} want {v!r}")
    if len(rows) != len(ROWS) + 1:
        problems.append(f"{len(rows) - 1} records")
    report(name, problems)


def openpyxl_sheets(name):
    wb = openpyxl.load_workbook(path(name), read_only=True)
    return [(ws.title, [list(r) for r in ws.iter_rows(values_only=True)]) for ws in wb.worksheets]


def xlrd_sheets(name):
    wb = xlrd.open_workbook(path(name))
    return [(ws.name, [[None if c.ctype == xlrd.XL_CELL_EMPTY else c.value for c in ws.row(r)]
                       for r in range(ws.nrows)]) for ws in wb.sheets()]


workbook("every.xlsx", openpyxl_sheets("every.xlsx"))
workbook("every.xlsx (xlrd)", xlrd_sheets("every.xlsx"))
workbook("every.xls", xlrd_sheets("every.xls"))

# --- rollover: four rows a sheet with the header, 7 records: X, X_2, X_3 in this order ---
want = [("X", [["id", "name"]] + [[i, f"r{i}"] for i in (1, 2, 3)]),
        ("X_2", [["id", "name"]] + [[i, f"r{i}"] for i in (4, 5, 6)]),
        ("X_3", [["id", "name"], [7, "r7"]])]
for name, sheets in (("seven.xlsx", openpyxl_sheets("seven.xlsx")), ("seven.xlsx (xlrd)", xlrd_sheets("seven.xlsx")),
                     ("seven.xls", xlrd_sheets("seven.xls"))):
    if sheets != want:
        failures.append(f"{name}: got {sheets!r}")
    else:
        print(f"ok\t{name}\tsheets X, X_2, X_3")

# --- SQL script: replayed under strict SQL mode into a table like the source ---
sql(f"DROP DATABASE IF EXISTS {SCRATCH}; CREATE DATABASE {SCRATCH};"
    f" CREATE TABLE {SCRATCH}.every_type LIKE {SOURCE}.every_type")
with open(path("every.sql"), "rb") as f:
    script = f.read()
try:
    sql(None, SCRATCH, b"SET SESSION sql_mode='STRICT_ALL_TABLES,NO_ZERO_DATE,NO_ZERO_IN_DATE,"
                       b"ERROR_FOR_DIVISION_BY_ZERO';\n" + script)
except subprocess.CalledProcessError as e:
    failures.append("every.sql does not replay: " + e.stderr.decode("utf-8", "replace"))
nulls = "SELECT " + ", ".join(f"SUM(`{c}` IS NULL)" for c in NAMES) + " FROM every_type"
problems = []
for what, statement in (("checksum", "CHECKSUM TABLE every_type"), ("NULL counts", nulls)):
    here, there = sql(statement), sql(statement, SCRATCH)
    if what == "checksum":  # the table's name, a tab, the sum
        here, there = here.split("\t")[-1], there.split("\t")[-1]
    if here != there:
        problems.append(f"{what}: source {here.strip()!r}, replay {there.strip()!r}")
report("every.sql", problems)

if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
