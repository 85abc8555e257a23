#!/usr/bin/python3
"""What openpyxl and the package show of a workbook, to compare two workbooks.

  facts.py compare <a.xlsx> <b.xlsx> [<sheet to leave out> ...]
      prints what differs between the two and exits 1 on a difference
  facts.py show <file.xlsx>
      prints the facts as JSON
  facts.py csv <a.xlsx> <b.xlsx> [<a2.xlsx> <b2.xlsx> ...]
      LibreOffice converts every sheet of every file to CSV in one run; prints the
      sheets whose CSV differs between the files of a pair, exits 1 on a difference
  facts.py shared <file.xlsx> <sheet> <master cell> <master formula> <cells ...>
      each cell's formula is the master's as openpyxl's translator moves it

Facts: the sheets in order with their state; per sheet every cell (its value,
or its formula text), the cell's number format, font, fill, border and
alignment, merged ranges, hyperlinks, comments, data validations, conditional
formats, tables, charts, frozen panes, auto filter, column widths and row
heights; the defined names; and how many parts of each secondary kind the
package holds (charts, drawings, comments, tables, pivot tables and caches).
"""
import json
import os
import re
import sys
import zipfile


def cell_value(v):
    if hasattr(v, "isoformat"):
        return "date:" + v.isoformat()
    if isinstance(v, float) and v.is_integer():
        return int(v)
    return v


def style(c):
    f, fill, b, a = c.font, c.fill, c.border, c.alignment
    color = f.color.rgb if f.color is not None and isinstance(f.color.rgb, str) else None
    # A fill without a pattern shows no colour; general and bottom are the default alignments.
    fg = fill.fgColor.rgb if fill.fill_type and fill.fgColor is not None and isinstance(fill.fgColor.rgb, str) else None
    horizontal = None if a.horizontal == "general" else a.horizontal
    vertical = None if a.vertical == "bottom" else a.vertical
    return [c.number_format, bool(f.b), bool(f.i), f.sz, color, fill.fill_type, fg, b.left.style, b.bottom.style,
            horizontal, vertical, bool(a.wrap_text)]


def sheet_facts(ws):
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and c.style_id == 0:
                continue
            cells[c.coordinate] = [cell_value(c.value), style(c)]
    links = {}
    for row in ws.iter_rows():
        for c in row:
            if c.hyperlink is not None:
                links[c.coordinate] = [c.hyperlink.target, c.hyperlink.location]
    comments = {}
    for row in ws.iter_rows():
        for c in row:
            if c.comment is not None:
                comments[c.coordinate] = [c.comment.text, c.comment.author]
    return {
        "title": ws.title,
        "state": ws.sheet_state,
        "cells": cells,
        "merged": sorted(str(r) for r in ws.merged_cells.ranges),
        "links": links,
        "comments": comments,
        "validations": sorted([str(v.sqref), v.type, v.formula1] for v in ws.data_validations.dataValidation),
        "conditional": sorted(str(r.sqref) for r in ws.conditional_formatting),
        "tables": sorted([t.name, t.ref] for t in ws.tables.values()),
        "charts": len(ws._charts),
        "freeze": ws.freeze_panes,
        "filter": ws.auto_filter.ref,
        "widths": {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth},
        "heights": {k: d.height for k, d in ws.row_dimensions.items() if d.customHeight},
    }


def part_kinds(path):
    """The number of distinct parts of each secondary kind, by the relationships that lead to them."""
    kinds = {}
    wanted = ("chart", "drawing", "comments", "vmlDrawing", "table", "queryTable", "pivotTable",
              "pivotCacheDefinition", "pivotCacheRecords", "externalLink", "image")
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if not name.endswith(".rels"):
                continue
            folder = name.rsplit("_rels/", 1)[0]
            for m in re.finditer(r"<Relationship\b[^>]*>", z.read(name).decode("utf-8")):
                rel = m.group(0)
                kind = re.search(r'Type="[^"]*/([^"/]+)"', rel).group(1)
                if kind not in wanted or 'TargetMode="External"' in rel:
                    continue
                target = re.search(r'Target="([^"]*)"', rel).group(1)
                part = target.lstrip("/") if target.startswith("/") else folder + target
                parts = []
                for seg in part.split("/"):
                    if seg == "..":
                        parts = parts[:-1]
                    elif seg not in ("", "."):
                        parts.append(seg)
                kinds.setdefault(kind, set()).add("/".join(parts))
    return {k: len(v) for k, v in kinds.items()}


def facts(path, leave_out=()):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    names = sorted([n.name, n.attr_text, n.localSheetId] for n in wb.defined_names.definedName)
    return {
        "sheets": [sheet_facts(ws) for ws in wb.worksheets if ws.title not in leave_out],
        "chartsheets": [cs.title for cs in wb.chartsheets],
        "names": names,
        "parts": part_kinds(path),
    }


def differences(a, b, where=""):
    out = []
    if isinstance(a, dict) and isinstance(b, dict):
        for k in sorted(set(a) | set(b), key=str):
            if k not in a or k not in b:
                out.append("%s/%s: %r vs %r" % (where, k, a.get(k), b.get(k)))
            else:
                out += differences(a[k], b[k], "%s/%s" % (where, k))
    elif isinstance(a, list) and isinstance(b, list) and len(a) == len(b):
        for i, (x, y) in enumerate(zip(a, b)):
            out += differences(x, y, "%s[%d]" % (where, i))
    elif a != b:
        out.append("%s: %r vs %r" % (where, a, b))
    return out


def lo_csv(pairs):
    import glob
    import shutil
    import subprocess
    import tempfile
    work = tempfile.mkdtemp(prefix="kxcsv")
    try:
        books = []
        for i, src in enumerate(f for pair in pairs for f in pair):
            books.append(os.path.join(work, "book%d.xlsx" % i))
            shutil.copyfile(src, books[-1])
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                        "--outdir", work] + books,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)

        def sheets(i):
            prefix = "book%d-" % i
            return {os.path.basename(p)[len(prefix):]: open(p, "rb").read()
                    for p in glob.glob(os.path.join(work, prefix + "*.csv"))}
        out = []
        for n, (a, b) in enumerate(pairs):
            first, second = sheets(2 * n), sheets(2 * n + 1)
            if sorted(first) != sorted(second):
                out.append("%s: sheets %s vs %s" % (b, sorted(first), sorted(second)))
            for name in sorted(set(first) & set(second)):
                if first[name] != second[name]:
                    out.append("%s %s: %r vs %r" % (b, name, first[name][:300], second[name][:300]))
            if not first:
                out.append("%s: no CSV written" % a)
        return out
    finally:
        shutil.rmtree(work, ignore_errors=True)


def shared(path, sheet, master, formula, cells):
    import openpyxl
    from openpyxl.formula.translate import Translator
    ws = openpyxl.load_workbook(path)[sheet]
    out = []
    for cell in cells:
        want = Translator(formula, origin=master).translate_formula(cell)
        if ws[cell].value != want:
            out.append("%s: %r, the translator gives %r" % (cell, ws[cell].value, want))
    return out


if __name__ == "__main__":
    if sys.argv[1] in ("csv", "shared"):
        diff = lo_csv(list(zip(sys.argv[2::2], sys.argv[3::2]))) if sys.argv[1] == "csv" else \
            shared(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:])
        for d in diff:
            print(d)
        sys.exit(1 if diff else 0)
    if sys.argv[1] == "show":
        print(json.dumps(facts(sys.argv[2]), indent=1, default=str))
        sys.exit(0)
    diff = differences(facts(sys.argv[2], sys.argv[4:]), facts(sys.argv[3], sys.argv[4:]))
    for d in diff:
        print(d)
    sys.exit(1 if diff else 0)
