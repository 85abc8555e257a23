#!/usr/bin/python3
"""Reads every file the demo workspace exported with an independent parser and
compares its rows with what `mariadb --batch` gives for the same table or query.

    check_demo_exports.py EXPORT_DIR

The server is named by KESTRIX_TEST_MYSQL_HOST/PORT/USER/PASSWORD. Prints one
line per file checked; exits 1 with the first differences when a file differs.
"""
import csv
import html.parser
import json
import openpyxl
import xlrd
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

SCHEMA = "kestrix_demo"
EXPORT = sys.argv[1]
ENV = dict(os.environ, MYSQL_PWD=os.environ["KESTRIX_TEST_MYSQL_PASSWORD"])
CLIENT = ["mariadb", "--no-defaults", "-h", os.environ["KESTRIX_TEST_MYSQL_HOST"],
          "-P", os.environ["KESTRIX_TEST_MYSQL_PORT"], "-u", os.environ["KESTRIX_TEST_MYSQL_USER"]]
failures = []


def mariadb(sql, schema=SCHEMA, header=True):
    """Rows of `mariadb --batch` as lists of texts (NULL as None); the first row is the header."""
    args = CLIENT + ["--batch", "--default-character-set=utf8mb4", schema, "-e", sql]
    if not header:
        args.insert(-2, "--skip-column-names")
    out = subprocess.run(args, env=ENV, check=True, capture_output=True).stdout.decode("utf-8")
    rows = []
    for line in out.split("\n")[:-1]:
        rows.append([unescape(f) for f in line.split("\t")])
    return rows


def unescape(field):
    if field == "NULL":
        return None
    out, i = [], 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            out.append({"n": "\n", "t": "\t", "0": "\0", "\\": "\\"}.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def text(value):
    """What a file holds for a server value: NULL is the empty text."""
    return "" if value is None else value


def compare(name, expected, got, norm=lambda v: v, header=True):
    exp = [[norm(text(v)) for v in row] for row in expected]
    act = [[norm(text(v)) for v in row] for row in got]
    if exp == act:
        print(f"ok\t{name}\t{len(act) - header} rows")
        return
    diffs = [f"  row {i}: expected {e!r}\n          got      {a!r}"
             for i, (e, a) in enumerate(zip(exp, act)) if e != a][:3]
    if len(exp) != len(act):
        diffs.insert(0, f"  {len(exp)} rows expected, {len(act)} read")
    failures.append(f"{name} differs:\n" + "\n".join(diffs))


def path(name):
    return os.path.join(EXPORT, name)


def read_csv(name, delimiter=",", quotechar='"', header=True):
    with open(path(name), encoding="utf-8-sig", newline="") as f:
        return [row for row in csv.reader(f, delimiter=delimiter, quotechar=quotechar)]


def flat(value):
    """A value as a text writer with line-break replacement writes it: each line break (CR LF, LF, CR) is a blank."""
    return value.replace("\r\n", " ").replace("\r", " ").replace("\n", " ")


# --- delimited text ---
compare("customers.csv", mariadb("SELECT * FROM customers"), read_csv("customers.csv"))
compare("events.csv", mariadb("SELECT * FROM events"), read_csv("events.csv"))
compare("customer_totals.csv",
        mariadb("SELECT c.id, c.name, COUNT(o.id) AS orders, COALESCE(SUM(o.total), 0) AS spent\r\n"
                "FROM customers c LEFT JOIN orders o ON o.customer_id = c.id\r\nGROUP BY c.id, c.name\r\nORDER BY c.id"),
        read_csv("customer_totals.csv"))
sales = mariadb("SELECT * FROM sales_2023")
compare("sales.csv", sales + mariadb("SELECT * FROM sales_2024", header=False), read_csv("sales.csv"))
for table in ("customers", "orders", "order_items"):
    compare(f"shop/{table}.csv", mariadb(f"SELECT * FROM {table}"), read_csv(f"shop/{table}.csv"))

with open(path("orders.tsv"), encoding="utf-8-sig", newline="") as f:
    tsv = [line.split("\t") for line in f.read().split("\r\n")[:-1]]
compare("orders.tsv", mariadb("SELECT * FROM orders"), tsv, flat)

with open(path("order_items.txt"), encoding="utf-8-sig", newline="") as f:
    txt = [[v[1:-1] for v in line.split("|")] for line in f.read().split("\r\n")[:-1]]
compare("order_items.txt", mariadb("SELECT * FROM order_items", header=False), txt, flat, header=False)

# --- XML: <customers><customer><id>..</id>...</customer></customers> ---
root = ET.parse(path("customers.xml")).getroot()
xml_rows = [[child.tag for child in root[0]]] + [[child.text or "" for child in rec] for rec in root]


def xml_norm(value):
    # XML parsers read CR LF as LF; long texts stand on their own lines in CDATA.
    return value.replace("\r\n", "\n").replace("\r", "\n").strip("\n ")


compare("customers.xml", mariadb("SELECT * FROM customers"), xml_rows, xml_norm)

# --- JSON: {"orders": [{"id": 1, ...}, ...]} ---
with open(path("orders.json"), encoding="utf-8-sig") as f:
    records = json.load(f)["orders"]
expected = mariadb("SELECT * FROM orders")


def json_text(value, column):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, (int, float)):
        return value
    if column == "ordered_at" and "T" in value:
        return value.replace("T", " ").rstrip("Z")
    return value


def numbers_by_value(expected, got):
    """The expected texts with numbers as numbers wherever the file holds a number (87.30 reads as 87.3)."""
    return [expected[0]] + [[float(v) if isinstance(g, (int, float)) and not isinstance(g, bool) and v is not None
                             else text(v) for v, g in zip(row, grow)] for row, grow in zip(expected[1:], got[1:])]


json_rows = [list(records[0].keys())] + [[json_text(v, k) for k, v in r.items()] for r in records]
compare("orders.json", numbers_by_value(expected, json_rows), json_rows)

# --- XLSX: a sheet named after the table, the column names in its first row ---
sheet = openpyxl.load_workbook(path("orders.xlsx"), read_only=True)["orders"]
xlsx_rows = [["" if v is None else v for v in row] for row in sheet.iter_rows(values_only=True)]
compare("orders.xlsx", numbers_by_value(expected, xlsx_rows), xlsx_rows)

# --- XLS (BIFF8): read by xlrd ---
book = xlrd.open_workbook(path("customers.xls"))
xls_sheet = book.sheet_by_name("customers")
xls_rows = [xls_sheet.row_values(r) for r in range(xls_sheet.nrows)]
compare("customers.xls", numbers_by_value(mariadb("SELECT * FROM customers"), xls_rows), xls_rows)


# --- HTML: a table whose first row holds the column names ---
class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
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
with open(path("customers.html"), encoding="utf-8-sig", newline="") as f:
    cells.feed(f.read())
compare("customers.html", mariadb("SELECT * FROM customers"), cells.rows)

# --- SQL script: replayed under strict SQL mode into a copy of the table, then read back like the source ---
scratch = "kestrix_demo_replay"
subprocess.run(CLIENT + ["-e", f"DROP DATABASE IF EXISTS {scratch}; CREATE DATABASE {scratch};"
                               f" CREATE TABLE {scratch}.products LIKE {SCHEMA}.products"], env=ENV, check=True)
with open(path("products.sql"), "rb") as f:
    script = f.read()
subprocess.run(CLIENT + ["--default-character-set=utf8mb4", scratch], env=ENV, check=True,
               input=b"SET SESSION sql_mode='STRICT_ALL_TABLES,NO_ZERO_DATE,NO_ZERO_IN_DATE';\n" + script)
query = "SELECT id, sku, title, price, weight_kg, stock, color, tags, released, ships_at, big_number, " \
        "mid_number, flags + 0 AS flags, updated_at, HEX(thumbnail) AS thumbnail FROM products"
compare("products.sql", mariadb(query), mariadb(query, schema=scratch))
checksums = [mariadb("CHECKSUM TABLE products", schema=s, header=False)[0][1] for s in (SCHEMA, scratch)]
if checksums[0] != checksums[1]:
    failures.append(f"products.sql: CHECKSUM TABLE {checksums[0]} in the source, {checksums[1]} replayed")
subprocess.run(CLIENT + ["-e", f"DROP DATABASE {scratch}"], env=ENV, check=True)

if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
