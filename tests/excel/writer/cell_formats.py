#!/usr/bin/python3
"""The values and formats of the first cells of a row, as a reader shows them.

  cell_formats.py FILE SHEET ROW COLUMNS     openpyxl for .xlsx, xlrd for .xls
  cell_formats.py lo FILE SHEET ROW COLUMNS  openpyxl on the .xlsx LibreOffice
                                             saves the workbook as

One line a cell (ROW from 1, COLUMNS cells from A): its name, its value in
JSON (null for none), then "bold", "italic" and "fill=RRGGBB" (a solid fill)
where they hold.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile


def xlsx_cells(path, sheet, row, columns):
    import openpyxl
    ws = openpyxl.load_workbook(path)[sheet]
    for c in range(1, columns + 1):
        cell = ws.cell(row, c)
        marks = []
        if cell.font is not None and cell.font.b:
            marks.append('bold')
        if cell.font is not None and cell.font.i:
            marks.append('italic')
        if cell.fill is not None and cell.fill.fill_type == 'solid':
            marks.append('fill=' + str(cell.fill.fgColor.rgb)[-6:])
        yield cell.coordinate, cell.value, marks


def xls_cells(path, sheet, row, columns):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    ws = book.sheet_by_name(sheet)
    for c in range(columns):
        name = xlrd.cellname(row - 1, c)
        if row > ws.nrows or c >= ws.ncols:
            yield name, None, []
            continue
        cell = ws.cell(row - 1, c)
        xf = book.xf_list[cell.xf_index]
        font = book.font_list[xf.font_index]
        marks = [m for m, on in (('bold', font.bold), ('italic', font.italic)) if on]
        if xf.background.fill_pattern == 1:
            rgb = book.colour_map.get(xf.background.pattern_colour_index)
            marks.append('fill=' + ('%02X%02X%02X' % rgb if rgb else 'auto'))
        yield name, None if cell.ctype == xlrd.XL_CELL_BLANK else cell.value, marks


def show(path, sheet, row, columns):
    cells = xlsx_cells if path.lower().endswith('.xlsx') else xls_cells
    for name, value, marks in cells(path, sheet, row, columns):
        print(' '.join([name, json.dumps(value)] + marks))


def main(args):
    if args[0] != 'lo':
        show(args[0], args[1], int(args[2]), int(args[3]))
        return
    path, sheet, row, columns = args[1], args[2], int(args[3]), int(args[4])
    work = tempfile.mkdtemp()
    try:
        subprocess.run(['soffice', '-env:UserInstallation=file://' + work + '/lo', '--headless', '--convert-to',
                        'xlsx', '--outdir', work + '/out', path], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        stem = os.path.splitext(os.path.basename(path))[0]
        show(work + '/out/' + stem + '.xlsx', sheet, row, columns)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main(sys.argv[1:])
