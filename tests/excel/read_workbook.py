#!/usr/bin/python3
"""Reads a workbook with an independent reader and compares its sheets with
the expected ones.

  read_workbook.py <openpyxl|xlrd|poi|libreoffice|package> <file> [<expected.json>]
  read_workbook.py same <file> <other file>

expected.json: [{"name": <sheet name>, "rows": [[cell, ...], ...]}, ...] in
sheet order; a cell is a number (a numeric cell), a string (a text cell) or
null (no cell). Trailing empty cells of a row may be left out. Prints what
differs and exits 1 on a difference.

poi reads an XLS workbook with Apache POI (HSSF, PoiCells.java beside this
script). libreoffice converts every sheet to CSV (LibreOffice headless with a profile
of its own): texts must be equal, numbers equal in value, and no cell and the
empty text both read as an empty field. package checks the container only:
Python's zipfile test, and xmllint on every XML part. same compares two
packages part by part (names, order and bytes), the times of the document
properties aside.
"""
import csv
import json
import math
import os
import subprocess
import sys
import tempfile
import zipfile

CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"


def read_openpyxl(path):
    import openpyxl
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    sheets = []
    for ws in wb.worksheets:
        rows = []
        for row in ws.iter_rows(values_only=True):
            cells = []
            for v in row:
                if isinstance(v, bool):
                    raise SystemExit("boolean cell %r in %s" % (v, ws.title))
                cells.append(v)
            rows.append(cells)
        sheets.append({"name": ws.title, "rows": rows})
    return sheets


def read_xlrd(path):
    import xlrd
    wb = xlrd.open_workbook(path)
    sheets = []
    for ws in wb.sheets():
        rows = []
        for r in range(ws.nrows):
            cells = []
            for c in range(ws.ncols):
                cell = ws.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    cells.append(None)
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    cells.append(cell.value)
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    cells.append(cell.value)
                else:
                    raise SystemExit("cell type %d at %s!%d,%d" % (cell.ctype, ws.name, r, c))
            rows.append(cells)
        sheets.append({"name": ws.name, "rows": rows})
    return sheets


POI_CLASS_PATH = ":".join("/usr/share/java/%s.jar" % j for j in
                          ("poi", "commons-collections4", "commons-math3", "commons-codec"))


def read_poi(path):
    run = subprocess.run(["java", "-cp", POI_CLASS_PATH,
                          os.path.join(os.path.dirname(os.path.abspath(__file__)), "PoiCells.java"), path],
                         capture_output=True, timeout=300)
    if run.returncode != 0:
        raise SystemExit("POI: %s" % run.stderr.decode("utf-8", "replace")[-2000:])
    return json.loads(run.stdout)


def read_libreoffice(path):
    # The sheet names tell which CSV file is which sheet: from the package of
    # an XLSX file, from the record stream of an XLS file.
    if zipfile.is_zipfile(path):
        import openpyxl
        names = openpyxl.load_workbook(path, read_only=True).sheetnames
    else:
        import xlrd
        names = xlrd.open_workbook(path, on_demand=True).sheet_names()
    with tempfile.TemporaryDirectory() as out, tempfile.TemporaryDirectory() as profile:
        return read_converted(path, names, out, profile)


def read_converted(path, names, out, profile):
    base = os.path.splitext(os.path.basename(path))[0]
    run = subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + profile,
                          "--convert-to", CSV_FILTER, "--outdir", out, path],
                         capture_output=True, timeout=300)
    sheets = []
    for name in names:
        candidates = [os.path.join(out, base + "-" + name + ".csv")]
        if len(names) == 1:
            candidates.append(os.path.join(out, base + ".csv"))
        found = [c for c in candidates if os.path.exists(c)]
        if not found:
            raise SystemExit("no CSV for sheet %r: %r %s" % (name, sorted(os.listdir(out)), run.stderr))
        with open(found[0], encoding="utf-8", newline="") as f:
            rows = [[v if v != "" else None for v in r] for r in csv.reader(f)]
        sheets.append({"name": name, "rows": rows})
    return sheets


def check_package(path):
    problems = []
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            problems.append("zip entry %s is damaged" % bad)
        for name in z.namelist():
            if not name.endswith((".xml", ".rels", ".vml")):
                continue
            run = subprocess.run(["xmllint", "--noout", "-"], input=z.read(name), capture_output=True)
            if run.returncode != 0:
                problems.append("%s: %s" % (name, run.stderr.decode("utf-8", "replace")[:500]))
    return problems


def same_parts(path, other):
    import re
    times = re.compile(rb"(<dcterms:(?:created|modified)[^>]*>)[^<]*")
    with zipfile.ZipFile(path) as a, zipfile.ZipFile(other) as b:
        if a.namelist() != b.namelist():
            return ["parts: %r and %r" % (a.namelist(), b.namelist())]
        problems = []
        for name in a.namelist():
            x, y = a.read(name), b.read(name)
            if name == "docProps/core.xml":
                x, y = times.sub(rb"\1", x), times.sub(rb"\1", y)
            if x != y:
                problems.append("%s differs" % name)
        return problems


def trim(row):
    row = list(row)
    while row and row[-1] is None:
        row.pop()
    return row


def same_csv_field(got, want):
    if want is None or want == "":
        return got is None
    if isinstance(want, str):
        return got == want
    try:
        return float(got) == float(want)
    except (TypeError, ValueError):
        return False


def same_cell(got, want):
    if want is None:
        return got is None
    if isinstance(want, str):
        return isinstance(got, str) and got == want
    if isinstance(got, (int, float)) and not isinstance(got, bool):
        return float(got) == float(want) or (math.isnan(got) and math.isnan(want))
    return False


def main():
    reader, path = sys.argv[1:3]
    if reader in ("package", "same"):
        problems = check_package(path) if reader == "package" else same_parts(path, sys.argv[3])
        if problems:
            print("\n".join(problems))
            sys.exit(1)
        return
    want = json.load(open(sys.argv[3], encoding="utf-8"))
    got = {"openpyxl": read_openpyxl, "xlrd": read_xlrd, "poi": read_poi,
           "libreoffice": read_libreoffice}[reader](path)
    same = same_csv_field if reader == "libreoffice" else same_cell
    if reader == "libreoffice":
        for w in want:
            w["rows"] = [[None if v == "" else v for v in r] for r in w["rows"]]
    problems = []
    if [s["name"] for s in got] != [s["name"] for s in want]:
        problems.append("sheets: got %r want %r" % ([s["name"] for s in got], [s["name"] for s in want]))
    for g, w in zip(got, want):
        grows = [trim(r) for r in g["rows"]]
        while grows and not grows[-1]:
            grows.pop()
        wrows = [trim(r) for r in w["rows"]]
        if len(grows) != len(wrows):
            problems.append("%s: %d rows, want %d" % (w["name"], len(grows), len(wrows)))
        for i, (gr, wr) in enumerate(zip(grows, wrows)):
            if len(gr) != len(wr) or not all(same(a, b) for a, b in zip(gr, wr)):
                problems.append("%s row %d: got %r want %r" % (w["name"], i, gr, wr))
    if problems:
        print("\n".join(problems[:20]))
        sys.exit(1)


main()
