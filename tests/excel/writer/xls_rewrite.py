"""Fixtures and facts of the XLS rewrite tests.

  xls_rewrite.py xlwt OUT    writes a workbook with xlwt: "Data" (a header and
                             five rows) and "Other", whose formulas refer to Data
  xls_rewrite.py facts FILE  prints what xlrd reads, in JSON: "sheets" and the
                             sheet names; "names" and the defined names with
                             the sheet they belong to ("" for the workbook);
                             "row", the sheet's name and the row's cells, for
                             every row of every sheet; "link", the sheet,
                             the cell and the address of each hyperlink;
                             "frozen", the sheet and 1 when its panes are
                             frozen
  xls_rewrite.py records FILE prints the records of the workbook stream, one
                             a line: the part ("globals" or the sheet's name,
                             a chart in a sheet belonging to the sheet), the
                             id and the body, in hex
  xls_rewrite.py streams FILE prints each stream of the compound file but the
                             workbook stream with the SHA-256 of its bytes
  xls_rewrite.py lo FILE.ods prints what LibreOffice kept when it saved a
                             workbook as .ods: per sheet the number of charts
                             and the hyperlinks ("sheet"), and the Basic
                             modules ("module <library>/<module>")
"""
import hashlib
import json
import re
import struct
import sys
import zipfile


def make_xlwt(path):
    import xlwt
    wb = xlwt.Workbook()
    data = wb.add_sheet('Data')
    other = wb.add_sheet('Other')
    data.write(0, 0, 'v')
    data.write(0, 1, 'name')
    for i in range(1, 6):
        data.write(i, 0, i)
        data.write(i, 1, 'n%d' % i)
    other.write(0, 0, 'total')
    other.write(1, 0, xlwt.Formula('SUM(Data!A2:A6)'))
    other.write(2, 0, xlwt.Formula('Data!A3*10'))
    wb.save(path)


def facts(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    names = []
    for n in book.name_obj_list:
        scope = book.sheet_names()[n.scope] if n.scope >= 0 else ''
        names.append([n.name, scope])
    print('sheets ' + json.dumps(book.sheet_names()))
    print('names ' + json.dumps(names))
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            print('row %s %s' % (sheet.name, json.dumps([c.value for c in sheet.row(r)])))
        for link in sheet.hyperlink_list:
            print('link %s %s %s' % (sheet.name, xlrd.cellname(link.frowx, link.fcolx), link.url_or_path))
        print('frozen %s %d' % (sheet.name, sheet.panes_are_frozen))


def records(path):
    import olefile
    data = olefile.OleFileIO(path).openstream('Workbook').read()
    pos, depth, part, names = 0, 0, None, []
    while pos + 4 <= len(data):
        rid, size = struct.unpack_from('<HH', data, pos)
        body = data[pos + 4:pos + 4 + size]
        if rid in (0x0009, 0x0209, 0x0409, 0x0809):
            if depth == 0:
                part = 'globals' if part is None else names.pop(0)
            depth += 1
        if rid == 0x0085:
            wide = body[7] & 1
            names.append(body[8:8 + body[6] * (2 if wide else 1)].decode('utf-16-le' if wide else 'latin-1'))
        print('%s %04X %s' % (part, rid, body.hex()))
        if rid == 0x000A:
            depth -= 1
            if depth == 0 and part != 'globals' and not names:
                break
        pos += 4 + size


def streams(path):
    import olefile
    ole = olefile.OleFileIO(path)
    for entry in ole.listdir():
        name = '/'.join(entry)
        if name != 'Workbook':
            print('stream %s %s' % (name, hashlib.sha256(ole.openstream(entry).read()).hexdigest()))


def libreoffice(path):
    with zipfile.ZipFile(path) as ods:
        content = ods.read('content.xml').decode('utf-8')
        for table in re.findall(r'<table:table table:name="([^"]*)"(.*?)</table:table>', content, re.S):
            links = re.findall(r'<text:a [^>]*xlink:href="([^"]*)"', table[1])
            print('sheet %s charts %d links %s' % (table[0], table[1].count('<draw:object '), json.dumps(links)))
        for name in sorted(ods.namelist()):
            m = re.match(r'Basic/([^/]+)/([^/]+)\.xml$', name)
            if m and m.group(2) != 'script-lb':
                print('module %s/%s' % (m.group(1), m.group(2)))


if __name__ == '__main__':
    if sys.argv[1] == 'xlwt':
        make_xlwt(sys.argv[2])
    elif sys.argv[1] == 'facts':
        facts(sys.argv[2])
    elif sys.argv[1] == 'records':
        records(sys.argv[2])
    elif sys.argv[1] == 'streams':
        streams(sys.argv[2])
    elif sys.argv[1] == 'lo':
        libreoffice(sys.argv[2])
    else:
        sys.exit('unknown command ' + sys.argv[1])
