#!/usr/bin/python3
"""Prints, one "key value" line each, the sheet and workbook settings the view
tests set, as independent readers see them:

  view_settings.py FILE

.xlsx through openpyxl (and the sheet parts themselves, where openpyxl
tells no page setup from one without a paper size); .xls through xlrd
(panes, page breaks, date mode) and a walk over the BIFF records for what
xlrd does not read (SETUP, HEADER, FOOTER, PROTECT, PASSWORD, WINDOW1, the
protection options of SHEETPROTECTION). Keys: "<sheet>.paper" ("none" for a
part without a page setup), ".header", ".footer", ".pane" ("frozen C5", or
"none"), ".protect" ("1 CC3D 0": the flag, the password hash in hex and whether
objects are protected),
".options" (1 where protection locks: formatting cells, formatting columns,
inserting rows, deleting rows, sorting, selecting locked cells), ".rowBreaks", ".colBreaks" (positions),
".part" (.xlsx: a digest of the sheet's part), ".feat" (.xls: the
SHEETPROTECTION record in hex, "none" without one), and "activeSheet" (its
name) and "date1904".
"""
import hashlib
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

MAIN = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'


def xlsx(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    out = {'activeSheet': wb.active.title, 'date1904': int(wb.epoch.year == 1904)}
    package = zipfile.ZipFile(path)
    for i, ws in enumerate(wb.worksheets):
        n = ws.title
        part = package.read('xl/worksheets/sheet%d.xml' % (i + 1))
        out[n + '.part'] = hashlib.sha1(part).hexdigest()[:12]
        paper = ws.page_setup.paperSize
        if paper is None:
            # A page setup without a paper size is Letter, the default of the element.
            paper = 1 if ET.fromstring(part).find(MAIN + 'pageSetup') is not None else 'none'
        out[n + '.paper'] = paper
        out[n + '.header'] = str(ws.oddHeader)
        out[n + '.footer'] = str(ws.oddFooter)
        out[n + '.pane'] = 'frozen %s' % ws.freeze_panes if ws.freeze_panes else 'none'
        p = ws.protection
        out[n + '.protect'] = '%d %s %d' % (int(bool(p.sheet)), (p.password or '0000').upper(), int(bool(p.objects)))
        out[n + '.options'] = ''.join(
            str(int(bool(v)))
            for v in (p.formatCells, p.formatColumns, p.insertRows, p.deleteRows, p.sort, p.selectLockedCells))
        out[n + '.rowBreaks'] = ' '.join(str(b.id) for b in ws.row_breaks.brk)
        out[n + '.colBreaks'] = ' '.join(str(b.id) for b in ws.col_breaks.brk)
    return out


def biff_records(path):
    """(sheet name, or "" for the globals, record id, body) of the records of
    the globals and of each sheet, in file order; embedded substreams left out."""
    import olefile
    data = olefile.OleFileIO(path).openstream('Workbook').read()
    pos, depth, part, names = 0, 0, None, []
    while pos + 4 <= len(data):
        rid, size = struct.unpack_from('<HH', data, pos)
        body = data[pos + 4:pos + 4 + size]
        pos += 4 + size
        if rid in (0x0009, 0x0209, 0x0409, 0x0809):
            depth += 1
            if depth == 1:
                part = '' if part is None else names.pop(0)
        if rid == 0x0085:
            wide = body[7] & 1
            names.append(body[8:8 + body[6] * (2 if wide else 1)].decode('utf-16-le' if wide else 'latin-1'))
        if depth == 1:
            yield part, rid, body
        if rid == 0x000A:
            depth -= 1


def xls_text(body):
    if not body:
        return ''
    count, flags = struct.unpack_from('<HB', body, 0)
    raw = body[3:]
    return raw[:count * 2].decode('utf-16-le') if flags & 1 else raw[:count].decode('latin-1')


def xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = book.sheet_names()
    out = {'date1904': book.datemode}
    protect, feat = {}, {}
    for part, rid, body in biff_records(path):
        if part == '':
            if rid == 0x003D:
                out['activeSheet'] = sheets[struct.unpack_from('<H', body, 10)[0]]
            continue
        if rid == 0x00A1:
            out[part + '.paper'] = struct.unpack_from('<H', body, 0)[0]
        elif rid == 0x0014:
            out[part + '.header'] = xls_text(body)
        elif rid == 0x0015:
            out[part + '.footer'] = xls_text(body)
        elif rid in (0x0012, 0x0013, 0x0063):
            protect.setdefault(part, {})[rid] = struct.unpack_from('<H', body, 0)[0]
        elif rid == 0x0867 and len(body) >= 21 and struct.unpack_from('<H', body, 12)[0] == 2:
            feat[part] = body
    for sh in book.sheets():
        n = sh.name
        p = protect.get(n, {})
        out[n + '.protect'] = '%d %04X %d' % (int(bool(p.get(0x0012))), p.get(0x0013, 0), int(bool(p.get(0x0063))))
        # Bits of the options: set where the user may; without the record,
        # what a sheet without one allows (selecting cells).
        bits = struct.unpack_from('<H', feat[n], 19)[0] if n in feat else 0x4400
        out[n + '.options'] = ''.join(str(int(not bits & (1 << b))) for b in (2, 3, 6, 9, 11, 10))
        out[n + '.feat'] = feat[n].hex() if n in feat else 'none'
        if sh.panes_are_frozen:
            from xlrd import cellname
            out[n + '.pane'] = 'frozen %s' % cellname(sh.horz_split_pos, sh.vert_split_pos)
        else:
            out[n + '.pane'] = 'none'
        out[n + '.rowBreaks'] = ' '.join(str(b[0]) for b in sh.horizontal_page_breaks)
        out[n + '.colBreaks'] = ' '.join(str(b[0]) for b in sh.vertical_page_breaks)
    return out


if __name__ == '__main__':
    path = sys.argv[1]
    found = xlsx(path) if path.endswith('.xlsx') else xls(path)
    for key in sorted(found):
        print('%s %s' % (key, found[key]))
