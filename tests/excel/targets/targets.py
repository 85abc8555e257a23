#!/usr/bin/python3
"""Workbooks made by other writers for exports to append to and replace, and
what independent readers see in a workbook afterwards.

  targets.py make <kind> <out>     kinds below
  targets.py facts <file>          sheets with their kinds, the sheet the view
                                   opens on, comments, dynamic-array cells; and
                                   every part that lxml cannot parse
  targets.py rows <file> <sheet>   the sheet's rows, one JSON array a line
                                   (openpyxl for a package, xlrd for XLS)
  targets.py summary <file> <sheet>  the sheet's row count, first and last row
  targets.py libreoffice <file>... LibreOffice converts every sheet to CSV; prints
                                   each file and sheet with its CSV's row count

Kinds: openpyxl (comments on two sheets, the view on the second sheet),
xlsxwriter (a dynamic-array formula and a comment on "Data", a chart sheet the
view opens on, a sheet after it), libreoffice (a pivot table, by LibreOffice
from a flat OpenDocument sheet), xls-named-xlsx (an XLS workbook by LibreOffice
under an ".xlsx" name), dialog (an openpyxl workbook with a dialog sheet), full
(xlsxwriter: "Data" holds all 1,048,576 rows of a sheet).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
VML = "urn:schemas-microsoft-com:vml"
EXCEL = "urn:schemas-microsoft-com:office:excel"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"


def soffice(args, work):
    # A profile of the test process's own (its HOME), made once and used again.
    profile = os.path.join(os.environ.get("HOME", work), ".kx-libreoffice")
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless"] + args,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)


def data_rows(ws, count=3):
    ws.append(["id", "name"])
    for i in range(1, count + 1):
        ws.append([100 + i, "old %d" % i])


def make_openpyxl(path):
    import openpyxl
    from openpyxl.comments import Comment
    wb = openpyxl.Workbook()
    before = wb.active
    before.title = "Before"
    before["A1"] = "first"
    before["A1"].comment = Comment("on the first sheet", "tester")
    data = wb.create_sheet("Data")
    data_rows(data)
    data["B2"].comment = Comment("an old row", "tester")
    wb.create_sheet("After")["A1"] = "last"
    wb.active = 1
    before.sheet_view.tabSelected = False
    data.sheet_view.tabSelected = True
    wb.save(path)


def make_xlsxwriter(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Data")
    ws.write_row(0, 0, ["id", "name"])
    for i in range(1, 4):
        ws.write_row(i, 0, [100 + i, "old %d" % i])
    ws.write_dynamic_array_formula("D1:D3", "=SORT(A2:A4)")
    ws.write_comment("B2", "an old row")
    chart = wb.add_chartsheet("Chart1")
    c = wb.add_chart({"type": "bar"})
    c.add_series({"values": "=Data!$A$2:$A$4"})
    chart.set_chart(c)
    chart.activate()
    wb.add_worksheet("After").write("A1", "last")
    wb.close()


def make_libreoffice(path):
    # The pivot table of the XLSX reader's fixtures.
    sys.path.insert(0, os.path.join(HERE, "..", "xlsx_interop_read"))
    import make_fixtures
    rows = []
    for r, (region, amount) in enumerate([("north", 10), ("south", 20), ("north", 30), ("east", 5)], start=2):
        rows.append('<table:table-row><table:table-cell office:value-type="string"><text:p>%s</text:p>'
                    '</table:table-cell><table:table-cell office:value-type="float" office:value="%d"/>'
                    '<table:table-cell table:formula="of:=[.B%d]*2" office:value-type="float" office:value="%d"/>'
                    '</table:table-row>' % (region, amount, r, amount * 2))
    work = tempfile.mkdtemp(prefix="kxlo")
    try:
        src = os.path.join(work, "book.fods")
        with open(src, "w", encoding="utf-8") as f:
            f.write(make_fixtures.FODS % "\n".join(rows))
        soffice(["--convert-to", "xlsx", "--outdir", work, src], work)
        shutil.copyfile(os.path.join(work, "book.xlsx"), path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet>
<table:table table:name="Data">%s</table:table>
<table:table table:name="After"><table:table-row><table:table-cell office:value-type="string"><text:p>last</text:p>
</table:table-cell></table:table-row></table:table>
</office:spreadsheet></office:body></office:document>
"""


def make_xls_named_xlsx(path):
    def cell(v):
        if isinstance(v, str):
            return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % v
        return '<table:table-cell office:value-type="float" office:value="%d"/>' % v
    rows = [["id", "name"]] + [[100 + i, "old %d" % i] for i in range(1, 4)]
    body = "".join("<table:table-row>%s</table:table-row>" % "".join(cell(v) for v in r) for r in rows)
    work = tempfile.mkdtemp(prefix="kxxls")
    try:
        src = os.path.join(work, "book.fods")
        with open(src, "w", encoding="utf-8") as f:
            f.write(FODS % body)
        soffice(["--convert-to", "xls", "--outdir", work, src], work)
        shutil.copyfile(os.path.join(work, "book.xls"), path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def make_dialog(path):
    plain = path + ".plain.xlsx"
    make_openpyxl(plain)
    with zipfile.ZipFile(plain) as zin, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "[Content_Types].xml":
                data = data.replace(b"</Types>", b'<Override PartName="/xl/dialogsheets/sheet1.xml" ContentType="'
                                    b'application/vnd.openxmlformats-officedocument.spreadsheetml.dialogsheet+xml"/>'
                                    b'</Types>')
            elif item.filename == "xl/_rels/workbook.xml.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Id="rIdDialog" Type="http://schemas.'
                                    b'openxmlformats.org/officeDocument/2006/relationships/dialogsheet" '
                                    b'Target="dialogsheets/sheet1.xml"/></Relationships>')
            elif item.filename == "xl/workbook.xml":
                data = data.replace(b"</sheets>", b'<sheet xmlns:r="%s" name="Dialog1" sheetId="9" r:id="rIdDialog"/>'
                                    b'</sheets>' % REL.encode())
            zout.writestr(item, data)
        zout.writestr("xl/dialogsheets/sheet1.xml",
                      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<dialogsheet xmlns="%s" xmlns:r="%s">'
                      '<sheetViews><sheetView workbookViewId="0"/></sheetViews><pageMargins left="0.7" right="0.7" '
                      'top="0.75" bottom="0.75" header="0.3" footer="0.3"/></dialogsheet>' % (MAIN, REL))
    os.remove(plain)


def make_full(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    ws = wb.add_worksheet("Data")
    ws.write_row(0, 0, ["id", "name"])
    for r in range(1, 1048576):
        ws.write_number(r, 0, r)
    wb.add_worksheet("After").write("A1", "last")
    wb.close()


# ---- facts ---------------------------------------------------------------------------

def part_path(folder, target):
    if target.startswith("/"):
        return target[1:]
    parts = (folder + "/" + target).split("/") if folder else target.split("/")
    out = []
    for p in parts:
        if p == "..":
            out.pop()
        elif p not in ("", "."):
            out.append(p)
    return "/".join(out)


def rels_of(z, part):
    folder, name = os.path.split(part)
    rels = os.path.join(folder, "_rels", name + ".rels")
    if rels not in z.namelist():
        return {}
    from lxml import etree
    root = etree.fromstring(z.read(rels))
    return {r.get("Id"): (r.get("Type").rsplit("/", 1)[-1], part_path(folder, r.get("Target")))
            for r in root.iter("{%s}Relationship" % PKG_REL) if r.get("TargetMode") != "External"}


def facts_package(path):
    from lxml import etree
    lines = []
    with zipfile.ZipFile(path) as z:
        # Every part that is XML of some kind parses.
        for name in z.namelist():
            if re.search(r"\.(xml|rels|vml)$", name):
                try:
                    etree.fromstring(z.read(name))
                except etree.XMLSyntaxError as e:
                    lines.append("not well-formed: %s: %s" % (name, e))
        wb_rels = rels_of(z, "xl/workbook.xml")
        wb = etree.fromstring(z.read("xl/workbook.xml"))
        sheets = []
        for s in wb.iter("{%s}sheet" % MAIN):
            kind, target = wb_rels[s.get("{%s}id" % REL)]
            sheets.append((s.get("name"), kind, target))
        lines.append("sheets: " + " ".join("%s(%s)" % (n, k) for n, k, _ in sheets))
        view = wb.find("{%s}bookViews/{%s}workbookView" % (MAIN, MAIN))
        active = int(view.get("activeTab", "0")) if view is not None else 0
        first = int(view.get("firstSheet", "0")) if view is not None else 0
        lines.append("view: active %s, first %s" % (sheets[active][0], sheets[first][0]))
        if "sheetmetadata" in " ".join(k.lower() for k, _ in wb_rels.values()):
            lines.append("metadata part")
        for name, kind, target in sheets:
            root = etree.fromstring(z.read(target))
            rels = rels_of(z, target)
            if kind == "chartsheet":
                views = root.findall("{%s}sheetViews/{%s}sheetView" % (MAIN, MAIN))
                lines.append("%s: %d sheet views" % (name, len(views)))
            for c in root.iter("{%s}c" % MAIN):
                if c.get("cm"):
                    f = c.find("{%s}f" % MAIN)
                    lines.append("%s!%s: cm=%s %s" % (name, c.get("r"), c.get("cm"),
                                                      f.get("t") if f is not None else "no formula"))
            comments = sorted(p for k, p in rels.values() if k == "comments")
            drawings = sorted(p for k, p in rels.values() if k == "vmlDrawing")
            refs = []
            for p in comments:
                refs += [c.get("ref") for c in etree.fromstring(z.read(p)).iter("{%s}comment" % MAIN)]
            shapes = []
            for p in drawings:
                for shape in etree.fromstring(z.read(p)).iter("{%s}shape" % VML):
                    data = shape.find("{%s}ClientData" % EXCEL)
                    if data is not None and data.get("ObjectType") == "Note":
                        col, row = data.findtext("{%s}Column" % EXCEL), data.findtext("{%s}Row" % EXCEL)
                        shapes.append(ref_of(int(col), int(row)))
            if refs or shapes:
                lines.append("%s comments %s, note shapes %s" % (name, " ".join(sorted(refs)),
                                                                  " ".join(sorted(shapes))))
    return lines


def ref_of(col, row):
    letters = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        letters = chr(65 + rest) + letters
    return "%s%d" % (letters, row + 1)


def facts_xls(path):
    import xlrd
    wb = xlrd.open_workbook(path, on_demand=True)
    return ["xls", "sheets: " + " ".join("%s(worksheet)" % n for n in wb.sheet_names())]


def plain(v):
    # Whole numbers read the same from both formats.
    return int(v) if isinstance(v, float) and v.is_integer() else v


def read_rows(path, sheet):
    if zipfile.is_zipfile(path):
        import openpyxl
        wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
        values = wb[sheet].iter_rows(values_only=True)
    else:
        import xlrd
        ws = xlrd.open_workbook(path).sheet_by_name(sheet)
        values = ([None if c.ctype == xlrd.XL_CELL_EMPTY else c.value for c in ws.row(r)] for r in range(ws.nrows))
    for row in values:
        row = [plain(v) for v in row]
        while row and row[-1] is None:
            row.pop()
        yield row


def summary(path, sheet):
    count, first, last = 0, None, None
    for row in read_rows(path, sheet):
        count += 1
        first = row if first is None else first
        last = row
    print("%d rows, first %s, last %s" % (count, json.dumps(first), json.dumps(last)))


def rows(path, sheet):
    for row in read_rows(path, sheet):
        print(json.dumps(row))


def libreoffice(paths):
    import csv
    work = tempfile.mkdtemp(prefix="kxlo")
    try:
        # LibreOffice goes by the extension: each file is converted under its own,
        # all in one start of LibreOffice.
        sources, names = [], []
        for n, path in enumerate(paths):
            src = os.path.join(work, "book%d%s" % (n, os.path.splitext(path)[1]))
            shutil.copyfile(path, src)
            sources.append(src)
            if zipfile.is_zipfile(path):
                import openpyxl
                names.append([ws.title for ws in openpyxl.load_workbook(path, read_only=True).worksheets])
            else:
                import xlrd
                names.append(xlrd.open_workbook(path, on_demand=True).sheet_names())
        out = os.path.join(work, "out")
        soffice(["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                 "--outdir", out] + sources, work)
        for n, path in enumerate(paths):
            for name in names[n]:
                candidates = [os.path.join(out, "book%d-%s.csv" % (n, name))] + (
                    [os.path.join(out, "book%d.csv" % n)] if len(names[n]) == 1 else [])
                found = [c for c in candidates if os.path.exists(c)]
                if not found:
                    print("%s %s: no CSV (%r)" % (os.path.basename(path), name, sorted(os.listdir(out))))
                    continue
                with open(found[0], encoding="utf-8", newline="") as f:
                    count = sum(1 for r in csv.reader(f) if any(r))
                print("%s %s: %d rows" % (os.path.basename(path), name, count))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    what = sys.argv[1]
    if what == "make":
        {"openpyxl": make_openpyxl, "xlsxwriter": make_xlsxwriter, "libreoffice": make_libreoffice,
         "xls-named-xlsx": make_xls_named_xlsx, "dialog": make_dialog, "full": make_full}[sys.argv[2]](sys.argv[3])
    elif what == "facts":
        path = sys.argv[2]
        print("\n".join(facts_package(path) if zipfile.is_zipfile(path) else facts_xls(path)))
    elif what == "rows":
        rows(sys.argv[2], sys.argv[3])
    elif what == "summary":
        summary(sys.argv[2], sys.argv[3])
    elif what == "libreoffice":
        libreoffice(sys.argv[2:])


main()
