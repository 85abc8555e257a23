"""Fixtures and facts of the XLS rewrite tests.

  xls_rewrite.py xlwt OUT    writes a workbook with xlwt: "Data" (a header and
                             five rows) and "Other", whose formulas refer to Data
  xls_rewrite.py facts FILE  prints what xlrd reads, in JSON: "sheets" and the
                             sheet names; "names" and the defined names with
                             the sheet they belong to ("" for the workbook);
                             "row", the sheet's name and the row's cells, for
                             every row of every sheet
"""
import json
import sys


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
    book = xlrd.open_workbook(path)
    names = []
    for n in book.name_obj_list:
        scope = book.sheet_names()[n.scope] if n.scope >= 0 else ''
        names.append([n.name, scope])
    print('sheets ' + json.dumps(book.sheet_names()))
    print('names ' + json.dumps(names))
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            print('row %s %s' % (sheet.name, json.dumps([c.value for c in sheet.row(r)])))


if __name__ == '__main__':
    if sys.argv[1] == 'xlwt':
        make_xlwt(sys.argv[2])
    elif sys.argv[1] == 'facts':
        facts(sys.argv[2])
    else:
        sys.exit('unknown command ' + sys.argv[1])
