#!/usr/bin/python3
"""Makes the fixtures of the view tests (run it here; the files are kept
beside it). The first two workbooks hold the same settings:

  views.xls   by xlwt
  views.xlsx  by openpyxl
  protect_options.xls  by LibreOffice (soffice), from a workbook of openpyxl

"Data" (id and name, two rows): paper size 9 (A4), header "&CHead", footer
"&RFoot", panes frozen at B3, not protected, a row break before row 6 (id 5)
and a column break before column D (id 3). "Locked" (one cell): protected with
the password "kx". The first sheet is the active one; calculation as the
programs write it by default. views.xlsx has a third sheet, "Bare" (one
cell), whose part has no sheetViews element (taken out after openpyxl wrote
it): a sheet without a window, as some writers leave it.

protect_options.xls has one sheet, "Options" (one cell), protected without a
password, whose protection lets the user format cells, insert rows, sort and
filter (and locks the rest): LibreOffice writes these options into the
sheet's SHEETPROTECTION record.
"""
import os
import re
import shutil
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def make_xls(path):
    import xlwt
    wb = xlwt.Workbook()
    data = wb.add_sheet('Data')
    data.write(0, 0, 'id')
    data.write(0, 1, 'name')
    data.write(1, 0, 1)
    data.write(1, 1, 'one')
    data.paper_size_code = 9
    data.header_str = b'&CHead'
    data.footer_str = b'&RFoot'
    data.panes_frozen = True
    data.vert_split_pos = 1
    data.horz_split_pos = 2
    data.vert_split_first_visible = 1
    data.horz_split_first_visible = 2
    data.horz_page_breaks = [(5, 0, 255)]
    data.vert_page_breaks = [(3, 0, 65535)]
    locked = wb.add_sheet('Locked')
    locked.write(0, 0, 'locked')
    locked.protect = True
    locked.password = 'kx'
    wb.save(path)


def make_xlsx(path):
    import openpyxl
    from openpyxl.worksheet.pagebreak import Break
    wb = openpyxl.Workbook()
    data = wb.active
    data.title = 'Data'
    data.append(['id', 'name'])
    data.append([1, 'one'])
    data.page_setup.paperSize = 9
    data.oddHeader.center.text = 'Head'
    data.oddFooter.right.text = 'Foot'
    data.freeze_panes = 'B3'
    data.row_breaks.append(Break(id=5))
    data.col_breaks.append(Break(id=3))
    locked = wb.create_sheet('Locked')
    locked['A1'] = 'locked'
    locked.protection.sheet = True
    locked.protection.password = 'kx'
    bare = wb.create_sheet('Bare')
    bare['A1'] = 'bare'
    wb.save(path)
    # The same package with sheet3's sheetViews taken out.
    tmp = path + '.tmp'
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(tmp, 'w', zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == 'xl/worksheets/sheet3.xml':
                data, n = re.subn(rb'<sheetViews>.*?</sheetViews>', b'', data, flags=re.S)
                assert n == 1
            dst.writestr(item, data)
    shutil.move(tmp, path)


def make_protect_options(path):
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = 'Options'
    ws['A1'] = 'options'
    p = ws.protection
    p.sheet = True
    p.formatCells = False
    p.insertRows = False
    p.sort = False
    p.autoFilter = False
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, 'protect_options.xlsx')
        wb.save(source)
        subprocess.run(['soffice', '-env:UserInstallation=file://' + tmp + '/lo', '--headless', '--convert-to',
                        'xls:MS Excel 97', '--outdir', tmp, source], check=True, capture_output=True)
        shutil.copyfile(os.path.join(tmp, 'protect_options.xls'), path)


if __name__ == '__main__':
    make_xls(os.path.join(HERE, 'views.xls'))
    make_xlsx(os.path.join(HERE, 'views.xlsx'))
    make_protect_options(os.path.join(HERE, 'protect_options.xls'))
