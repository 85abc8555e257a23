#!/usr/bin/python3
"""Makes the XLS fixtures of sheet and workbook protection, conditional
formats, validations, auto-filters, print names and objects (the files are
kept beside the script; give the names of some to make only those):

  features-poi.xls  Apache POI (MakeXlsFeatureFixtures.java): "Data" (a header
                    and five rows, a conditional format over A2:A6), "Prot"
                    protected with the password "secret", "Summary" with a
                    conditional format over A1:A5 and a validation of B1:B5,
                    "Filter" with an auto-filter over A1:C6
  features-lo.xls   features-poi.xls saved again as .xls by LibreOffice
                    headless
  objects-lo.xls    an xlsxwriter workbook saved as .xls by LibreOffice
                    headless: "Data" (a header and five rows) and "Objects"
                    with merged cells A1:C1, a comment on A3, a picture and a
                    column chart over Data!$A$2:$A$6
  scales-lo.xls     an openpyxl workbook saved as .xls by LibreOffice
                    headless: "Data" (a header and five rows, a colour scale
                    over A2:A6), "Scales" (a colour scale over A1:A5, a data
                    bar over B1:B5, an icon set over C1:C5 and a cell rule
                    over D1:D5) and "Report" with a print area and print
                    titles; LibreOffice writes each format BIFF8 cannot hold
                    as an empty record 0xFFFF after its CONDFMT, and ordinary
                    names "_xlnm.Print_Area" and "_xlnm.Print_Titles" beside
                    the built-in print area
  protected-xlwt.xls
                    xlwt: "Data" (a header and five rows) and "Other", the
                    workbook's structure and windows protected with the
                    password "secret"
  pages-poi.xls     Apache POI (MakeXlsPagesFixture.java): "Data" (a header
                    and five rows) and "Pages", which the workbook opens on,
                    its pages numbered from 7, landscape, with a URL
                    hyperlink (POI writes 24 bytes after its address) and a
                    cell in a style of its own
  pages-lo.xls      pages-poi.xls saved again as .xls by LibreOffice
                    headless
  formulas-poi.xls  Apache POI (MakeXlsFormulasFixture.java): "Data" (a
                    header and five rows) and "Calc" with formulas over Data
                    flagged to be worked out on load, whose results POI
                    leaves at 0 but for a text's, kept in a STRING record of
                    8-bit characters
  formats-xlwt.xls  xlwt: a template whose sheet "Data" holds formats and no
                    value: BLANK records in A1 (bold on a yellow fill) and B1
                    (italic); "Other" holds "kept" in bold in A1
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
POI = ':'.join('/usr/share/java/%s.jar' % j
               for j in ('poi', 'commons-collections4', 'commons-math3', 'commons-codec'))


def png(path):
    """A red 4x4 picture."""
    raw = b''.join(b'\x00' + bytes([200, 30, 30]) * 4 for _ in range(4))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 4, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def objects_book(tmp, path):
    import xlsxwriter
    png(tmp + '/dot.png')
    wb = xlsxwriter.Workbook(path)
    data = wb.add_worksheet('Data')
    objects = wb.add_worksheet('Objects')
    data.write_row(0, 0, ['v', 'name'])
    for i in range(1, 6):
        data.write_row(i, 0, [i, 'n%d' % i])
    objects.merge_range('A1:C1', 'merged')
    objects.write('A3', 'noted')
    objects.write_comment('A3', 'a comment')
    objects.insert_image('E2', tmp + '/dot.png')
    chart = wb.add_chart({'type': 'column'})
    chart.add_series({'values': '=Data!$A$2:$A$6', 'name': 'v'})
    objects.insert_chart('B6', chart)
    wb.close()


def scales_book(path):
    import openpyxl
    from openpyxl.formatting.rule import CellIsRule, ColorScaleRule, DataBarRule, IconSetRule
    from openpyxl.styles import PatternFill
    wb = openpyxl.Workbook()
    data = wb.active
    data.title = 'Data'
    data.append(['v', 'name'])
    for i in range(1, 6):
        data.append([i, 'n%d' % i])
    scale = ColorScaleRule(start_type='min', start_color='FF0000', end_type='max', end_color='00FF00')
    data.conditional_formatting.add('A2:A6', scale)
    scales = wb.create_sheet('Scales')
    for i in range(1, 6):
        scales.append([i, i * 2, i * 3, i * 4])
    scales.conditional_formatting.add('A1:A5', scale)
    scales.conditional_formatting.add('B1:B5', DataBarRule(start_type='min', end_type='max', color='638EC6'))
    scales.conditional_formatting.add('C1:C5', IconSetRule('3Arrows', 'percent', [0, 33, 67]))
    scales.conditional_formatting.add('D1:D5', CellIsRule(operator='greaterThan', formula=['5'],
                                                          fill=PatternFill(bgColor='FFC7CE', fill_type='solid')))
    report = wb.create_sheet('Report')
    for i in range(1, 6):
        report.append(['r%d' % i, i])
    report.print_area = 'A1:B5'
    report.print_title_rows = '1:1'
    wb.save(path)


def protected_book(path):
    import xlwt
    from xlwt import BIFFRecords
    wb = xlwt.Workbook()
    data = wb.add_sheet('Data')
    data.write(0, 0, 'v')
    data.write(0, 1, 'name')
    for i in range(1, 6):
        data.write(i, 0, i)
        data.write(i, 1, 'n%d' % i)
    wb.add_sheet('Other').write(0, 0, 'other')
    wb.protect = True
    wb.wnd_protect = True
    # xlwt writes the workbook's PASSWORD record without a password of its own.
    wb._Workbook__password_rec = lambda: BIFFRecords.PasswordRecord('secret').get()
    wb.save(path)


def formats_book(path):
    import xlwt
    wb = xlwt.Workbook()
    data = wb.add_sheet('Data')
    data.write(0, 0, None, xlwt.easyxf('font: bold on; pattern: pattern solid, fore_colour yellow'))
    data.write(0, 1, None, xlwt.easyxf('font: italic on'))
    wb.add_sheet('Other').write(0, 0, 'kept', xlwt.easyxf('font: bold on'))
    wb.save(path)


def libreoffice_xls(tmp, outdir, sources):
    subprocess.run(['soffice', '-env:UserInstallation=file://' + tmp + '/lo', '--headless',
                    '--convert-to', 'xls', '--outdir', outdir] + sources, check=True, cwd=tmp)


def main(wanted):
    tmp = tempfile.mkdtemp()
    try:
        if 'features-poi.xls' in wanted or 'features-lo.xls' in wanted:
            subprocess.run(['java', '-cp', POI, HERE + '/MakeXlsFeatureFixtures.java', HERE + '/features-poi.xls'],
                           check=True)
        if 'pages-poi.xls' in wanted or 'pages-lo.xls' in wanted:
            subprocess.run(['java', '-cp', POI, HERE + '/MakeXlsPagesFixture.java', HERE + '/pages-poi.xls'],
                           check=True)
        if 'formulas-poi.xls' in wanted:
            subprocess.run(['java', '-cp', POI, HERE + '/MakeXlsFormulasFixture.java', HERE + '/formulas-poi.xls'],
                           check=True)
        if 'formats-xlwt.xls' in wanted:
            formats_book(HERE + '/formats-xlwt.xls')
        shutil.copy(HERE + '/features-poi.xls', tmp + '/features-lo.xls')
        shutil.copy(HERE + '/pages-poi.xls', tmp + '/pages-lo.xls')
        objects_book(tmp, tmp + '/objects-lo.xlsx')
        scales_book(tmp + '/scales-lo.xlsx')
        converted = [name for name in ('features-lo.xls', 'objects-lo.xls', 'scales-lo.xls', 'pages-lo.xls')
                     if name in wanted]
        if converted:
            os.mkdir(tmp + '/out')
            sources = {'features-lo.xls': 'features-lo.xls', 'objects-lo.xls': 'objects-lo.xlsx',
                       'scales-lo.xls': 'scales-lo.xlsx', 'pages-lo.xls': 'pages-lo.xls'}
            libreoffice_xls(tmp, tmp + '/out', [tmp + '/' + sources[name] for name in converted])
            for name in converted:
                shutil.copy(tmp + '/out/' + name, HERE + '/' + name)
        if 'protected-xlwt.xls' in wanted:
            protected_book(HERE + '/protected-xlwt.xls')
    finally:
        shutil.rmtree(tmp)


if __name__ == '__main__':
    ALL = ('features-poi.xls', 'features-lo.xls', 'objects-lo.xls', 'scales-lo.xls', 'protected-xlwt.xls',
           'pages-poi.xls', 'pages-lo.xls', 'formulas-poi.xls', 'formats-xlwt.xls')
    main(sys.argv[1:] or ALL)
