#!/usr/bin/python3
"""Makes the XLS fixtures of the rewrite tests (run it here; the files are kept
beside it):

  chart-middle.xls  an xlsxwriter workbook saved as .xls by LibreOffice
                    headless: "Data" (a header and five rows), "F" with a text
                    in A1, a hyperlink in A3 and a line chart over
                    Data!$B$2:$B$3, and "After"
  chart-last.xls    the same without "After": the chart is on the last sheet
  frozen-xlwt.xls   xlwt: "Data" with its top row frozen, "Other" with its
                    first column and top two rows frozen
  frozen-poi.xls    the same kind of workbook by Apache POI (MakeXlsFixtures.java)
  encrypted-poi.xls Apache POI: a workbook with the password to open "secret"
  macros-lo.xls     a workbook with a VBA project (Module1, ThisWorkbook and a
                    document module per sheet, written by vba_project.py) made
                    by xlsxwriter as .xlsm with sheets "Data" (code name
                    Sheet1, a header and five rows) and "Other" (Sheet2), and
                    saved as .xls by LibreOffice headless, which keeps the
                    project
"""
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
POI = ':'.join('/usr/share/java/%s.jar' % j
               for j in ('poi', 'commons-collections4', 'commons-math3', 'commons-codec'))


def chart_book(path, chart_last):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    data = wb.add_worksheet('Data')
    f = wb.add_worksheet('F')
    data.write_row(0, 0, ['v', 'w'])
    for i in range(1, 6):
        data.write_row(i, 0, [i, i * 10])
    f.write(0, 0, 'chart sheet')
    f.write_url('A3', 'https://example.com/page', string='a link')
    chart = wb.add_chart({'type': 'line'})
    chart.add_series({'values': '=Data!$B$2:$B$3', 'name': 'line'})
    f.insert_chart('C5', chart)
    if not chart_last:
        wb.add_worksheet('After').write(0, 0, 'after')
    wb.close()


def macro_book(tmp, path):
    import xlsxwriter
    subprocess.run(['/usr/bin/python3', HERE + '/vba_project.py', tmp + '/vbaProject.bin', 'Sheet1', 'Sheet2'],
                   check=True, stderr=subprocess.DEVNULL)
    wb = xlsxwriter.Workbook(path)
    wb.add_vba_project(tmp + '/vbaProject.bin')
    wb.set_vba_name('ThisWorkbook')
    data = wb.add_worksheet('Data')
    data.set_vba_name('Sheet1')
    other = wb.add_worksheet('Other')
    other.set_vba_name('Sheet2')
    data.write_row(0, 0, ['v', 'name'])
    for i in range(1, 6):
        data.write_row(i, 0, [i, 'n%d' % i])
    other.write(0, 0, 'kept')
    wb.close()


def libreoffice_xls(tmp, sources):
    subprocess.run(['soffice', '-env:UserInstallation=file://' + tmp + '/lo', '--headless',
                    '--convert-to', 'xls', '--outdir', HERE] + sources, check=True, cwd=tmp)


def xlwt_frozen(path):
    import xlwt
    wb = xlwt.Workbook()
    data = wb.add_sheet('Data')
    data.write(0, 0, 'v')
    data.write(0, 1, 'name')
    for i in range(1, 6):
        data.write(i, 0, i)
        data.write(i, 1, 'n%d' % i)
    data.panes_frozen = True
    data.horz_split_pos = 1
    other = wb.add_sheet('Other')
    other.write(0, 0, 'kept')
    other.panes_frozen = True
    other.vert_split_pos = 1
    other.horz_split_pos = 2
    wb.save(path)


def main():
    tmp = tempfile.mkdtemp()
    try:
        chart_book(tmp + '/chart-middle.xlsx', False)
        chart_book(tmp + '/chart-last.xlsx', True)
        macro_book(tmp, tmp + '/macros-lo.xlsm')
        libreoffice_xls(tmp, [tmp + '/chart-middle.xlsx', tmp + '/chart-last.xlsx', tmp + '/macros-lo.xlsm'])
        xlwt_frozen(HERE + '/frozen-xlwt.xls')
        subprocess.run(['java', '-cp', POI, HERE + '/MakeXlsFixtures.java', HERE + '/frozen-poi.xls',
                        HERE + '/encrypted-poi.xls'], check=True)
    finally:
        shutil.rmtree(tmp)


if __name__ == '__main__':
    main()
