#!/usr/bin/python3
"""Existing XLSX workbooks that an export appends to or replaces a sheet of,
and the checks of what comes out (Python's zipfile, openpyxl, lxml).

  existing_xlsx.py xlsm <file>                 xlsxwriter, with a VBA project
  existing_xlsx.py bomb <file> <MiB>           sheet "Blank" inflates past that many MiB
  existing_xlsx.py dtd <file>                  shared strings that declare a DTD (an entity)
  existing_xlsx.py xlsb <file>                 a package as an Excel binary workbook lays it out
                                               (its parts are BIFF12 records, not XML)
  existing_xlsx.py damaged <file> <sheet> <damage>
                                               the comments part of the sheet named but absent, or empty,
                                               the sheet's part twice, and the others of make_damaged
  existing_xlsx.py rows-as-read <file>         xlsxwriter, sheet "Data" in Excel's form: rows with spans
                                               and x14ac:dyDescent, inline strings, a shared formula
  existing_xlsx.py check-xlsm <before> <after>
  existing_xlsx.py check-new-xlsm <file>
  existing_xlsx.py check-kept <before> <after> <part>
  existing_xlsx.py rows <file> <sheet>         the sheet's values as JSON (openpyxl, read-only)
  existing_xlsx.py check-as-read <before> <after> <written sheet>...
                                               every sheet part as before, but for the sheetData and
                                               dimension of the sheets written (whose rows as read
                                               stand first in it, as they were), and what each names
                                               by relationship Id; the workbook's protection; what
                                               openpyxl and LibreOffice read of the protection,
                                               validations, data bars, sparklines, links, comments
                                               and tables

Sheet "Data" of every workbook: id, name and the rows 1 "a", 2 "shared text".
"""
import json
import os
import re
import struct
import sys
import warnings
import zipfile
import zlib

import lxml.etree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"
MACRO_BOOK = "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
PLAIN_BOOK = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"
VBA = "application/vnd.ms-office.vbaProject"


def fail(message):
    print(message)
    sys.exit(1)


def data_sheet(wb):
    ws = wb.add_worksheet("Data")
    for r, row in enumerate([("id", "name"), (1, "a"), (2, "shared text")]):
        for c, v in enumerate(row):
            ws.write(r, c, v)
    return ws


def make_xlsm(path):
    import xlsxwriter
    vba = os.path.join(os.path.dirname(path), "vbaProject.bin")
    # Not a real project: a compound-file signature and bytes of our own,
    # which xlsxwriter only copies.
    with open(vba, "wb") as f:
        f.write(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(range(256)) * 8)
    wb = xlsxwriter.Workbook(path)
    bold = wb.add_format({"bold": True})
    data_sheet(wb)
    other = wb.add_worksheet("Other")
    other.write(0, 0, "kept", bold)
    other.write(1, 0, 42)
    wb.add_vba_project(vba)
    wb.close()


def write_zip(path, entries):
    """entries: (name, data) or (name, (raw deflate bytes, crc, size))."""
    out = bytearray()
    central = bytearray()
    for name, data in entries:
        if isinstance(data, tuple):
            raw, crc, size = data
        else:
            c = zlib.compressobj(6, zlib.DEFLATED, -15)
            raw = c.compress(data) + c.flush()
            crc, size = zlib.crc32(data), len(data)
        n = name.encode()
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(raw), size, len(n), 0) + n
        out += raw
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(raw), size,
                               len(n), 0, 0, 0, 0, 0x20, offset) + n
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(out), 0)
    with open(path, "wb") as f:
        f.write(bytes(out + central + end))


def make_bomb(path, mib):
    """Sheet "Blank": A1 "shared text" in bold, then MiB mebibytes of blanks,
    deflated as one block repeated (so the file stays small and is made at once)."""
    import xlsxwriter
    base = path + ".base.xlsx"
    wb = xlsxwriter.Workbook(base)
    bold = wb.add_format({"bold": True, "italic": True})
    data_sheet(wb)
    blank = wb.add_worksheet("Blank")
    blank.write(0, 0, "shared text", bold)
    blank.write_url(0, 1, "https://example.com/kept", string="link")
    wb.close()
    with zipfile.ZipFile(base) as z:
        entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    os.remove(base)
    out = []
    for name, data in entries:
        if name != "xl/worksheets/sheet2.xml":
            out.append((name, data))
            continue
        cut = data.index(b"</sheetData>")
        head, tail = data[:cut], data[cut:]
        block = b" " * (1 << 20)

        def flushed(piece, mode):
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            return c.compress(piece) + c.flush(mode)

        repeated = flushed(block, zlib.Z_FULL_FLUSH)
        raw = flushed(head, zlib.Z_FULL_FLUSH) + repeated * mib + flushed(tail, zlib.Z_FINISH)
        crc = zlib.crc32(head)
        for _ in range(mib):
            crc = zlib.crc32(block, crc)
        crc = zlib.crc32(tail, crc)
        out.append((name, (raw, crc, len(head) + mib * len(block) + len(tail))))
    write_zip(path, out)


def make_dtd(path):
    import xlsxwriter
    base = path + ".base.xlsx"
    wb = xlsxwriter.Workbook(base)
    data_sheet(wb)
    wb.close()
    with zipfile.ZipFile(base) as z:
        entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    os.remove(base)
    out = []
    for name, data in entries:
        if name == "xl/sharedStrings.xml":
            text = data.decode()
            at = text.index("<sst")
            text = text[:at] + '<!DOCTYPE sst [ <!ENTITY e "shared text"> ]>' + text[at:]
            text = text.replace("<t>shared text</t>", "<t>&e;</t>")
            data = text.encode()
        out.append((name, data))
    write_zip(path, out)


def make_xlsb(path):
    main = "application/vnd.ms-excel.sheet.binary.macroEnabled.main"
    sheet = "application/vnd.ms-excel.worksheet"
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    write_zip(path, [
        ("[Content_Types].xml",
         ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="bin" ContentType="%s"/>'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Override PartName="/xl/worksheets/sheet1.bin" ContentType="%s"/></Types>' % (main, sheet)).encode()),
        ("_rels/.rels",
         ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
          '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.bin"/></Relationships>'
          % rel).encode()),
        ("xl/_rels/workbook.bin.rels",
         ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
          '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.bin"/></Relationships>'
          % rel).encode()),
        # BrtBeginBook, BrtFileVersion (empty), BrtEndBook: records, no markup.
        ("xl/workbook.bin", bytes([0x83, 0x01, 0x00, 0x80, 0x01, 0x00, 0x84, 0x01, 0x00])),
        ("xl/worksheets/sheet1.bin", bytes([0x81, 0x01, 0x00, 0x82, 0x01, 0x00])),
    ])


def content_types(z):
    root = ET.fromstring(z.read("[Content_Types].xml"))
    defaults = {d.get("Extension").lower(): d.get("ContentType") for d in root.iter(CT + "Default")}
    overrides = {o.get("PartName"): o.get("ContentType") for o in root.iter(CT + "Override")}
    return defaults, overrides


def type_of(z, part):
    defaults, overrides = content_types(z)
    if "/" + part in overrides:
        return overrides["/" + part]
    return defaults.get(part.rsplit(".", 1)[-1].lower())


def workbook_part(z):
    rels = ET.fromstring(z.read("_rels/.rels"))
    for r in rels:
        if r.get("Type").endswith("/officeDocument"):
            return r.get("Target").lstrip("/")
    fail("no workbook part")


def check_xlsm(before, after):
    with zipfile.ZipFile(before) as a, zipfile.ZipFile(after) as b:
        if b.testzip() is not None:
            fail("damaged entry " + b.testzip())
        if type_of(b, workbook_part(b)) != MACRO_BOOK:
            fail("workbook type " + str(type_of(b, workbook_part(b))))
        if content_types(b)[0].get("bin") != VBA:
            fail("bin default " + str(content_types(b)[0].get("bin")))
        if type_of(b, "xl/vbaProject.bin") != VBA:
            fail("vbaProject type " + str(type_of(b, "xl/vbaProject.bin")))
        if a.read("xl/vbaProject.bin") != b.read("xl/vbaProject.bin"):
            fail("vbaProject.bin changed")
        # Every part of the old workbook that is still there keeps its type.
        for info in a.infolist():
            name = info.filename
            if name in b.namelist() and not name.endswith(".rels") and name != "[Content_Types].xml":
                if type_of(a, name) != type_of(b, name):
                    fail("%s: %s became %s" % (name, type_of(a, name), type_of(b, name)))
    import openpyxl
    wb = openpyxl.load_workbook(after, keep_vba=True)
    if wb["Other"]["A1"].value != "kept" or not wb["Other"]["A1"].font.b or wb["Other"]["A2"].value != 42:
        fail("sheet Other changed")
    print("ok")


def check_new_xlsm(path):
    with zipfile.ZipFile(path) as z:
        if type_of(z, workbook_part(z)) != MACRO_BOOK:
            fail("workbook type " + str(type_of(z, workbook_part(z))))
        if any("vbaProject" in n for n in z.namelist()):
            fail("a new workbook holds a VBA project")
    print("ok")


def raw_entry(path, info):
    with open(path, "rb") as f:
        f.seek(info.header_offset)
        header = f.read(30)
        skip = struct.unpack("<HH", header[26:30])
        f.seek(info.header_offset + 30 + skip[0] + skip[1])
        return f.read(info.compress_size)


def check_kept(before, after, part):
    """The part was copied as it lay compressed, and what it refers to by index
    (its first cell's shared string and cell format) still says the same."""
    with zipfile.ZipFile(before) as a, zipfile.ZipFile(after) as b:
        ia = a.getinfo(part)
        names = [n for n in b.namelist() if n.startswith("xl/worksheets/sheet")]
        match = [n for n in names if b.getinfo(n).CRC == ia.CRC and b.getinfo(n).file_size == ia.file_size]
        if len(match) != 1:
            fail("no single part like %s among %s" % (part, names))
        ib = b.getinfo(match[0])
        if raw_entry(before, ia) != raw_entry(after, ib):
            fail("the compressed data of %s changed" % part)

        def first_cell(z, info):
            with z.open(info) as f:
                head = f.read(1 << 16)
            cell = ET.fromstring(head[:head.index(b"<sheetData>")] + b"<sheetData>" +
                                 head[head.index(b"<sheetData>") + 11:head.index(b"</row>") + 6] +
                                 b"</sheetData></worksheet>").find(".//" + MAIN + "c")
            sst = [si.findtext(MAIN + "t") for si in ET.fromstring(z.read("xl/sharedStrings.xml"))]
            styles = ET.fromstring(z.read("xl/styles.xml"))
            xf = styles.find(MAIN + "cellXfs")[int(cell.get("s"))]
            font = styles.find(MAIN + "fonts")[int(xf.get("fontId"))]
            return (sst[int(cell.findtext(MAIN + "v"))], font.find(MAIN + "b") is not None,
                    font.find(MAIN + "i") is not None)

        was, now = first_cell(a, ia), first_cell(b, ib)
        if was != now:
            fail("first cell %s became %s" % (was, now))

        def links(z, name):
            rels = name.rsplit("/", 1)
            rels = rels[0] + "/_rels/" + rels[1] + ".rels"
            if rels not in z.namelist():
                return []
            out = []
            for r in ET.fromstring(z.read(rels)):
                external = r.get("TargetMode") == "External"
                out.append((r.get("Id"), r.get("Type"), r.get("Target") if external else "part"))
            return sorted(out)

        if links(a, part) != links(b, match[0]):
            fail("relationships %s became %s" % (links(a, part), links(b, match[0])))
    print("ok")


def make_damaged(path, sheet, damage):
    """Sheet "Data" and sheet "Other"; the given one has a comment in A1,
    whose part xl/comments1.xml its relationships name while the package then
    lacks it ("missing") or holds it empty ("empty"). Or the package holds the
    given sheet's own part empty ("empty-sheet"), the shared strings empty
    ("empty-strings") or with no string ("no-strings"), or the file ends in
    the middle of docProps/core.xml, before the zip directory ("cut"). Or
    the package holds the given sheet's part a second time, after the others,
    with another id in A2, named as the first ("twice"), in other letter case
    ("twice-case") or with a "/" in front ("twice-slash")."""
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    data = data_sheet(wb)
    other = wb.add_worksheet("Other")
    other.write(0, 0, "kept")
    (data if sheet == "Data" else other).write_comment(0, 0, "a note")
    wb.close()
    with zipfile.ZipFile(path) as z:
        entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    if damage == "cut":
        with zipfile.ZipFile(path) as z:
            at = z.getinfo("docProps/core.xml").header_offset
        with open(path, "r+b") as f:
            f.truncate(at + 40)
        return
    if damage == "no-strings":
        entries = [(n, b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                       b'<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="0" '
                       b'uniqueCount="0"/>' if n == "xl/sharedStrings.xml" else d) for n, d in entries]
        write_zip(path, entries)
        return
    if damage.startswith("twice"):
        part = "xl/worksheets/sheet%d.xml" % (1 if sheet == "Data" else 2)
        second = dict(entries)[part].replace(b"<c r=\"A2\"><v>1</v>", b"<c r=\"A2\"><v>9</v>")
        name = {"twice": part, "twice-case": part.upper(), "twice-slash": "/" + part}[damage]
        write_zip(path, entries + [(name, second)])
        return
    part = {"empty-sheet": "xl/worksheets/sheet%d.xml" % (1 if sheet == "Data" else 2),
            "empty-strings": "xl/sharedStrings.xml"}.get(damage, "xl/comments1.xml")
    if part not in [name for name, _ in entries]:
        fail("no part " + part)
    entries = [(n, b"" if n == part else d) for n, d in entries if n != part or damage != "missing"]
    write_zip(path, entries)


def sheet_parts(z):
    """Sheet name -> part name, in workbook order."""
    book = workbook_part(z)
    folder = book.rsplit("/", 1)[0]
    rels = ET.fromstring(z.read(folder + "/_rels/" + book.rsplit("/", 1)[1] + ".rels"))
    targets = {r.get("Id"): r.get("Target") for r in rels}
    out = {}
    for s in ET.fromstring(z.read(book)).iter(MAIN + "sheet"):
        target = targets[s.get("{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id")]
        out[s.get("name")] = target.lstrip("/") if target.startswith("/") else folder + "/" + target
    return out


def relationships(z, part):
    """Id -> type and target of a part's relationships: an outside target as
    it is named, a part of the package by its bytes. Pivot tables are written
    anew (their caches numbered again), and left out."""
    folder, name = part.rsplit("/", 1)
    rels = folder + "/_rels/" + name + ".rels"
    if rels not in z.namelist():
        return {}
    out = {}
    for r in ET.fromstring(z.read(rels)):
        kind = r.get("Type").rsplit("/", 1)[-1]
        if kind == "pivotTable":
            continue
        target = r.get("Target")
        if r.get("TargetMode") != "External":
            path = target.lstrip("/") if target.startswith("/") else os.path.normpath(folder + "/" + target)
            target = z.read(path)
        out[r.get("Id")] = (kind, target)
    return out


def around_sheet_data(data):
    """The part without its sheetData and dimension, canonical."""
    root = ET.fromstring(data)
    for child in list(root):
        if child.tag in (MAIN + "sheetData", MAIN + "dimension"):
            root.remove(child)
    return ET.tostring(root, method="c14n")


def rows_text(data):
    """The bytes between the sheetData tags of a part, as they stand."""
    m = re.search(rb"<(?:\w+:)?sheetData\b[^>]*?(/?)>", data)
    if m is None or m.group(1):
        return b""
    return data[m.end():data.rindex(b"</", 0, data.rindex(b"sheetData>"))]


def libreoffice_facts(path):
    """Per sheet as LibreOffice reads it (from the ODS it saves): protected,
    the validations' conditions, the data bars and the sparklines."""
    import subprocess
    import tempfile
    import shutil
    table = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
    calcext = "{urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0}"
    work = tempfile.mkdtemp()
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + work + "/lo", "--headless", "--convert-to",
                        "ods", "--outdir", work, path], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        ods = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".ods")
        with zipfile.ZipFile(ods) as z:
            content = ET.fromstring(z.read("content.xml"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    conditions = {v.get(table + "name"): v.get(table + "condition") for v in content.iter(table + "content-validation")}
    out = {}
    for t in content.iter(table + "table"):
        used = {c.get(table + "content-validation-name") for c in t.iter(table + "table-cell")}
        out[t.get(table + "name")] = {
            "protected": t.get(table + "protected"),
            "validations": sorted(conditions[n] for n in used if n),
            "dataBars": len(list(t.iter(calcext + "data-bar"))),
            "sparklines": len(list(t.iter(calcext + "sparkline"))),
        }
    return out


def check_as_read(before, after, *written):
    import openpyxl
    problems = []
    with zipfile.ZipFile(before) as a, zipfile.ZipFile(after) as b:
        pa, pb = sheet_parts(a), sheet_parts(b)
        if list(pa) != list(pb):
            fail("sheets %s became %s" % (list(pa), list(pb)))
        for name in pa:
            was, now = a.read(pa[name]), b.read(pb[name])
            if name in written:
                if around_sheet_data(was) != around_sheet_data(now):
                    problems.append("%s: around its sheetData %s became %s" %
                                    (name, around_sheet_data(was), around_sheet_data(now)))
                # The rows it had stand as they were, the run's rows after them.
                if not rows_text(now).startswith(rows_text(was)):
                    problems.append("%s: its rows %s became %s" % (name, rows_text(was), rows_text(now)))
            elif was != now:
                problems.append("%s: its part changed" % name)
            if relationships(a, pa[name]) != relationships(b, pb[name]):
                problems.append("%s: its relationships %s became %s" % (name, relationships(a, pa[name]),
                                                                       relationships(b, pb[name])))
        protection = [ET.fromstring(z.read(workbook_part(z))).find(MAIN + "workbookProtection") for z in (a, b)]
        if [dict(p.attrib) if p is not None else None for p in protection][0] != \
                [dict(p.attrib) if p is not None else None for p in protection][1]:
            problems.append("workbookProtection %s became %s" % tuple(
                dict(p.attrib) if p is not None else None for p in protection))
    books = [openpyxl.load_workbook(f) for f in (before, after)]
    security = [dict(b.security) if b.security is not None else None for b in books]
    if security[0] != security[1]:
        problems.append("openpyxl: the workbook's protection %s became %s" % tuple(security))
    for ws in books[0].worksheets:
        other = books[1][ws.title]
        if dict(ws.protection) != dict(other.protection):
            problems.append("openpyxl: %s's protection %s became %s" % (ws.title, dict(ws.protection),
                                                                        dict(other.protection)))
        for facts in (lambda s: sorted((c.coordinate, c.hyperlink.target) for row in s.iter_rows() for c in row
                                       if c.hyperlink is not None),
                      lambda s: sorted((c.coordinate, c.comment.text) for row in s.iter_rows() for c in row
                                       if c.comment is not None),
                      lambda s: sorted((t.displayName, t.ref) for t in s.tables.values())):
            if facts(ws) != facts(other):
                problems.append("openpyxl: %s's %s became %s" % (ws.title, facts(ws), facts(other)))
    lo = [libreoffice_facts(f) for f in (before, after)]
    if lo[0] != lo[1]:
        problems.append("LibreOffice: %s became %s" % (lo[0], lo[1]))
    print("\n".join(problems) if problems else "ok")


def make_rows_as_read(path):
    """Sheet "Data" holds id, name and twice (=A*2, one formula shared down
    the column), its texts inline, each row with its spans and descent."""
    import xlsxwriter
    made = path + ".made"
    wb = xlsxwriter.Workbook(made)
    wb.add_worksheet("Data").write(0, 0, "placeholder")
    wb.close()
    row = '<row r="%d" spans="1:3" x14ac:dyDescent="0.25">%s</row>'
    text = '<c r="%s" t="inlineStr"><is><t xml:space="preserve">%s</t></is></c>'
    rows = [row % (1, text % ("A1", "id") + text % ("B1", "name") + text % ("C1", "twice")),
            row % (2, '<c r="A2"><v>1</v></c>' + text % ("B2", " a ") +
                   '<c r="C2"><f t="shared" ref="C2:C3" si="0">A2*2</f><v>2</v></c>'),
            row % (3, '<c r="A3"><v>2</v></c>' + text % ("B3", "b") + '<c r="C3"><f t="shared" si="0"/><v>4</v></c>')]
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
             'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
             'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
             'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" mc:Ignorable="x14ac">'
             '<dimension ref="A1:C3"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>'
             '<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><sheetData>' + "\r\n".join(rows) +
             '</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
             '</worksheet>')
    with zipfile.ZipFile(made) as a, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as b:
        for info in a.infolist():
            data = a.read(info.filename)
            if info.filename == "xl/worksheets/sheet1.xml":
                data = sheet.encode()
            elif info.filename == "xl/sharedStrings.xml":
                continue
            elif info.filename in ("[Content_Types].xml", "xl/_rels/workbook.xml.rels"):
                data = re.sub(rb'<(Override|Relationship)[^>]*sharedStrings[^>]*/>', b"", data)
            b.writestr(info.filename, data)
    os.remove(made)


def rows(path, sheet):
    import openpyxl
    wb = openpyxl.load_workbook(path, read_only=True)
    print(json.dumps([list(r) for r in wb[sheet].iter_rows(values_only=True)]))


if __name__ == "__main__":
    # openpyxl says what of a workbook it leaves out (Excel 2010 extensions).
    warnings.filterwarnings("ignore", module="openpyxl")
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "xlsm":
        make_xlsm(*args)
    elif cmd == "bomb":
        make_bomb(args[0], int(args[1]))
    elif cmd == "dtd":
        make_dtd(*args)
    elif cmd == "xlsb":
        make_xlsb(*args)
    elif cmd == "rows-as-read":
        make_rows_as_read(*args)
    elif cmd == "check-xlsm":
        check_xlsm(*args)
    elif cmd == "check-new-xlsm":
        check_new_xlsm(*args)
    elif cmd == "check-kept":
        check_kept(*args)
    elif cmd == "damaged":
        make_damaged(*args)
    elif cmd == "rows":
        rows(*args)
    elif cmd == "check-as-read":
        check_as_read(*args)
    else:
        fail("unknown command " + cmd)
