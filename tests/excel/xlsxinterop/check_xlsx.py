"""Reads a workbook with independent readers and compares it with the expected cells.

usage: check_xlsx.py <file.xlsx> <expected.json>
expected: {"sheets": [{"name": str, "rows": [[number | str | null, ...], ...]}]}
Checks: the zip's CRCs, every XML part through xmllint, then the names, values and
types of every cell as openpyxl and xlrd read them.
"""
import json
import subprocess
import sys
import zipfile

import openpyxl
import xlrd

path, expected_path = sys.argv[1], sys.argv[2]
expected = json.load(open(expected_path, encoding="utf-8"))
problems = []

with zipfile.ZipFile(path) as z:
    bad = z.testzip()
    if bad is not None:
        problems.append("zip: bad CRC in %s" % bad)
    for name in z.namelist():
        if name.endswith(".xml") or name.endswith(".rels"):
            r = subprocess.run(["xmllint", "--noout", "-"], input=z.read(name), capture_output=True)
            if r.returncode != 0:
                problems.append("xmllint %s: %s" % (name, r.stderr.decode(errors="replace")))

def openpyxl_form(text):
    # openpyxl turns "_x005F_" back into "_" but leaves the _xHHHH_ form of other
    # characters as it is in the file.
    return "".join("_x%04X_" % ord(ch) if ord(ch) < 0x20 and ch not in "\t\n\r" else ch for ch in text)


def same(kind, where, want, got, is_number):
    if want is None:
        if got not in (None, ""):
            problems.append("%s %s: want empty, got %r" % (kind, where, got))
        return
    if isinstance(want, str):
        if is_number or got != want:
            problems.append("%s %s: want text %r, got %r" % (kind, where, want, got))
    else:
        if not is_number or float(got) != float(want):
            problems.append("%s %s: want number %r, got %r" % (kind, where, want, got))


wb = openpyxl.load_workbook(path)
if wb.sheetnames != [s["name"] for s in expected["sheets"]]:
    problems.append("openpyxl sheet names %r" % wb.sheetnames)
for s in expected["sheets"]:
    ws = wb[s["name"]]
    for r, row in enumerate(s["rows"]):
        for c, want in enumerate(row):
            cell = ws.cell(row=r + 1, column=c + 1)
            got = cell.value
            if isinstance(want, str):
                want = openpyxl_form(want)
            same("openpyxl", "%s!%s" % (s["name"], cell.coordinate), want, got, cell.data_type == "n" and got is not None)

book = xlrd.open_workbook(path)
if book.sheet_names() != [s["name"] for s in expected["sheets"]]:
    problems.append("xlrd sheet names %r" % book.sheet_names())
for i, s in enumerate(expected["sheets"]):
    sh = book.sheet_by_index(i)
    for r, row in enumerate(s["rows"]):
        for c, want in enumerate(row):
            if r >= sh.nrows or c >= sh.ncols:
                got, ctype = None, xlrd.XL_CELL_EMPTY
            else:
                got, ctype = sh.cell_value(r, c), sh.cell_type(r, c)
            same("xlrd", "%s!R%dC%d" % (s["name"], r + 1, c + 1), want, got, ctype == xlrd.XL_CELL_NUMBER)

for p in problems[:40]:
    print(p)
sys.exit(1 if problems else 0)
