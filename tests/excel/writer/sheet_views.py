#!/usr/bin/python3
"""Workbooks with a sheet of a long name, and the window a workbook opens on.

  sheet_views.py long <file.xlsx|file.xls>  openpyxl (.xlsx) or xlwt (.xls):
                                       sheets "First", NAME (31 characters:
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ12345") and
                                       "Last"; NAME holds a header "id" and
                                       the rows 1 and 2, the others one text
  sheet_views.py views <file>          JSON: the first sheet of the tab strip
                                       and the active sheet of the workbook's
                                       window (openpyxl's workbookView of an
                                       .xlsx; the WINDOW1 record of an .xls,
                                       read with olefile), and per sheet its
                                       name, whether it is visible and whether
                                       its tab is selected (openpyxl; xlrd)
"""
import json
import struct
import sys

NAME = "ABCDEFGHIJKLMNOPQRSTUVWXYZ12345"


def long_name(path):
    if path.endswith(".xls"):
        import xlwt
        wb = xlwt.Workbook()
        wb.add_sheet("First").write(0, 0, "first")
        ws = wb.add_sheet(NAME)
        ws.write(0, 0, "id")
        ws.write(1, 0, 1)
        ws.write(2, 0, 2)
        wb.add_sheet("Last").write(0, 0, "last")
        wb.save(path)
        return
    import openpyxl
    wb = openpyxl.Workbook()
    wb.active.title = "First"
    wb.active["A1"] = "first"
    ws = wb.create_sheet(NAME)
    for row in (["id"], [1], [2]):
        ws.append(row)
    wb.create_sheet("Last")["A1"] = "last"
    wb.save(path)


def window1(path):
    import olefile
    ole = olefile.OleFileIO(path)
    data = ole.openstream("Workbook").read()
    at = 0
    while at + 4 <= len(data):
        rid, size = struct.unpack_from("<HH", data, at)
        if rid == 0x003D:
            return struct.unpack_from("<HH", data, at + 4 + 10)
        if rid == 0x000A:
            break
        at += 4 + size
    raise SystemExit("no WINDOW1 record")


def views(path):
    if path.endswith(".xls"):
        import xlrd
        active, first = window1(path)
        book = xlrd.open_workbook(path, formatting_info=True, on_demand=True)
        sheets = []
        for i in range(book.nsheets):
            sheet = book.sheet_by_index(i)
            sheets.append([sheet.name, sheet.visibility == 0, bool(sheet.sheet_selected)])
    else:
        import openpyxl
        wb = openpyxl.load_workbook(path)
        view = wb.views[0]
        first, active = view.firstSheet or 0, view.activeTab or 0
        sheets = [[ws.title, ws.sheet_state == "visible", bool(ws.sheet_view.tabSelected)] for ws in wb.worksheets]
    print(json.dumps({"first": first, "active": active, "sheets": sheets}))


if __name__ == "__main__":
    {"long": long_name, "views": views}[sys.argv[1]](sys.argv[2])
