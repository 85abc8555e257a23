#!/usr/bin/python3
"""Prints, one "key value" line each, the sheet and workbook settings the view
tests set, as independent readers see them:

  view_settings.py FILE

.xlsx through openpyxl; .xls through xlrd (panes, page breaks, date mode) and
a walk over the BIFF records for what xlrd does not read (SETUP, HEADER,
FOOTER, PROTECT, PASSWORD, WINDOW1). Keys: "<sheet>.paper", ".header",
".footer", ".pane" ("frozen C5", or "none"), ".protect" ("1 CC3D": the flag
and the password hash in hex), ".rowBreaks", ".colBreaks" (positions), and
"activeSheet" (its name) and "date1904".
"""
import struct
import sys


def xlsx(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    out = {'activeSheet': wb.active.title, 'date1904': int(wb.epoch.year == 1904)}
    for ws in wb.worksheets:
        n = ws.title
        out[n + '.paper'] = ws.page_setup.paperSize
        out[n + '.header'] = str(ws.oddHeader)
        out[n + '.footer'] = str(ws.oddFooter)
        out[n + '.pane'] = 'frozen %s' % ws.freeze_panes if ws.freeze_panes else 'none'
        p = ws.protection
        out[n + '.protect'] = '%d %s' % (int(bool(p.sheet)), (p.password or '0000').upper())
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
    protect = {}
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
        elif rid == 0x0012:
            protect.setdefault(part, [0, 0])[0] = struct.unpack_from('<H', body, 0)[0]
        elif rid == 0x0013:
            protect.setdefault(part, [0, 0])[1] = struct.unpack_from('<H', body, 0)[0]
    for sh in book.sheets():
        n = sh.name
        flag, password = protect.get(n, [0, 0])
        out[n + '.protect'] = '%d %04X' % (int(bool(flag)), password)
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
