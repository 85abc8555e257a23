#!/usr/bin/python3
"""Makes chart-sheets.xls, a workbook with two chart sheets of their own (run
it here; the file is kept beside it). No program here writes a chart sheet
into an .xls, so it is built from the published format out of one that
LibreOffice writes:

  1. xlsxwriter: "Data" (a header and five rows), "Data_2" (three rows),
     "Plot" with a line chart over Data!$B$2:$B$6 and Data_2!$A$2:$A$4,
     "Keep" (a text) and "Pie", hidden, with a pie chart over Data!$B$2:$B$4;
  2. LibreOffice headless saves it as .xls: each chart stands in its sheet as
     an embedded chart substream (BOF of kind chart ... EOF);
  3. here the substreams of "Plot" and "Pie" become that chart substream alone
     with a WINDOW2 record before its EOF, and their BOUNDSHEET records say "chart sheet"; the other sheets'
     BOUNDSHEET and INDEX offsets follow; xlwt's compound-file writer stores
     the workbook stream.

LibreOffice and Apache POI read the result: LibreOffice shows the charts on
sheets of their own.
"""
import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BOFS = (0x0009, 0x0209, 0x0409, 0x0809)
CHART_SHEETS = ('Plot', 'Pie')


def source_book(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    data = wb.add_worksheet('Data')
    data2 = wb.add_worksheet('Data_2')
    plot = wb.add_worksheet('Plot')
    keep = wb.add_worksheet('Keep')
    pie = wb.add_worksheet('Pie')
    data.write_row(0, 0, ['v', 'w'])
    for i in range(1, 6):
        data.write_row(i, 0, [i, i * 10])
    data2.write(0, 0, 'v')
    for i in range(1, 4):
        data2.write(i, 0, 100 + i)
    keep.write(0, 0, 'kept')
    line = wb.add_chart({'type': 'line'})
    line.add_series({'values': '=Data!$B$2:$B$6', 'name': 'line'})
    line.add_series({'values': '=Data_2!$A$2:$A$4', 'name': 'more'})
    plot.insert_chart('A1', line)
    circle = wb.add_chart({'type': 'pie'})
    circle.add_series({'values': '=Data!$B$2:$B$4', 'name': 'pie'})
    pie.insert_chart('A1', circle)
    pie.hide()
    wb.close()


def records(stream):
    out, pos = [], 0
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from('<HH', stream, pos)
        out.append((rid, stream[pos + 4:pos + 4 + size]))
        pos += 4 + size
    return out


def split(recs):
    """The globals and each sheet's substream (records up to its EOF)."""
    parts, depth, current = [], 0, []
    for rid, body in recs:
        current.append((rid, body))
        if rid in BOFS:
            depth += 1
        if rid == 0x000A:
            depth -= 1
            if depth == 0:
                parts.append(current)
                current = []
    return parts[0], parts[1:]


def sheet_name(body):
    n, wide = body[6], body[7] & 1
    raw = body[8:8 + n * (2 if wide else 1)]
    return raw.decode('utf-16-le' if wide else 'latin-1')


def embedded_chart(sheet):
    """The chart substream inside a sheet's records."""
    start = next(i for i, (rid, body) in enumerate(sheet)
                 if i > 0 and rid in BOFS and struct.unpack_from('<H', body, 2)[0] == 0x0020)
    depth = 0
    for end in range(start, len(sheet)):
        rid = sheet[end][0]
        depth += rid in BOFS
        depth -= rid == 0x000A
        if depth == 0:
            return sheet[start:end + 1]
    raise SystemExit('chart substream without its EOF')


def size(recs):
    return sum(4 + len(body) for _, body in recs)


def chart_sheets(xls, out):
    import olefile
    import xlwt.CompoundDoc
    stream = olefile.OleFileIO(xls).openstream('Workbook').read()
    globals_, sheets = split(records(stream))
    bounds = [i for i, (rid, _) in enumerate(globals_) if rid == 0x0085]
    assert len(bounds) == len(sheets)
    new_sheets = []
    for k, sheet in zip(bounds, sheets):
        rid, body = globals_[k]
        if sheet_name(body) in CHART_SHEETS:
            # A chart sheet has a window of its own before its EOF (10 bytes:
            # options, top row, left column, grid colour).
            sheet = embedded_chart(sheet)
            sheet.insert(len(sheet) - 1, (0x023E, struct.pack('<HHHI', 0x0000, 0, 0, 64)))
            body = body[:5] + b'\x02' + body[6:]
            globals_[k] = (rid, body)
        new_sheets.append(sheet)
    # Each substream's offset, and the stream positions its INDEX names.
    pos = size(globals_)
    old_pos = size(globals_)
    data = bytearray()
    for k, sheet, old in zip(bounds, new_sheets, sheets):
        rid, body = globals_[k]
        globals_[k] = (rid, struct.pack('<I', pos) + body[4:])
        moved = []
        for r, b in sheet:
            if r == 0x020B:
                b = bytearray(b)
                for at in range(12, len(b), 4):
                    value = struct.unpack_from('<I', b, at)[0]
                    if value:
                        struct.pack_into('<I', b, at, value + pos - old_pos)
                b = bytes(b)
            moved.append((r, b))
        for r, b in moved:
            data += struct.pack('<HH', r, len(b)) + b
        pos += size(sheet)
        old_pos += size(old)
    head = b''.join(struct.pack('<HH', r, len(b)) + b for r, b in globals_)
    xlwt.CompoundDoc.XlsDoc().save(out, head + bytes(data))


def main():
    tmp = tempfile.mkdtemp()
    try:
        source_book(tmp + '/chart-sheets.xlsx')
        subprocess.run(['soffice', '-env:UserInstallation=file://' + tmp + '/lo', '--headless',
                        '--convert-to', 'xls', '--outdir', tmp, tmp + '/chart-sheets.xlsx'],
                       check=True, cwd=tmp, stdout=subprocess.DEVNULL)
        chart_sheets(tmp + '/chart-sheets.xls', HERE + '/chart-sheets.xls')
    finally:
        shutil.rmtree(tmp)


if __name__ == '__main__':
    main()
