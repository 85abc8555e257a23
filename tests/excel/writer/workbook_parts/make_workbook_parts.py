#!/usr/bin/python3
"""Makes the XLSX fixtures of the workbook-level parts (run it here; the files
are kept beside it):

  xlsxwriter.xlsx   xlsxwriter: "Data" (id, name and two rows, a comment on
                    A1, a conditional format whose dxf has a font colour and a
                    fill, a print area), "Data_2" (a rollover sheet of "Data"
                    with one row and a print area of its own), "Other" (a text
                    and a comment, whose font has the colour index 81) and the
                    chart sheet "Chart"; company and manager set. Then, in the
                    package, the sheets get the sheetIds 3, 5, 8 and 2 and the
                    workbook three custom views, active on "Other", "Data_2"
                    and "Data". The app part lists the sheets, the chart sheet
                    and three named ranges.
  openpyxl.xlsx     openpyxl: "Data" (id, name and two rows, a conditional
                    format whose dxf is bold) and "Other" (a text); the book
                    view holds only defaults, the Normal style has builtinId 0.
  libreoffice.xlsx  xlsxwriter.xlsx (without the chart sheet and the custom
                    views) saved again as .xlsx by LibreOffice headless: an app
                    part with Template, Manager, TotalTime, Company and no
                    heading pairs.
"""
import os
import re
import shutil
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def rewrite(path, change):
    """Gives every entry of the package to change(name, data) and keeps what it answers."""
    with zipfile.ZipFile(path) as z:
        entries = [(i, change(i.filename, z.read(i.filename))) for i in z.infolist()]
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            z.writestr(info, data)


def xlsxwriter_book(path, chart_sheet=True):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({'company': 'Quorvell Ltd', 'manager': 'Ann Example'})
    data = wb.add_worksheet('Data')
    for r, row in enumerate([('id', 'name'), (1, 'a'), (2, 'b')]):
        data.write_row(r, 0, row)
    data.write_comment('A1', 'the key')
    marked = wb.add_format({'font_color': '#9C0006', 'bg_color': '#FFC7CE'})
    data.conditional_format('A2:A100', {'type': 'cell', 'criteria': '>', 'value': 1, 'format': marked})
    data.print_area('A1:B3')
    rollover = wb.add_worksheet('Data_2')
    rollover.write_row(0, 0, ('id', 'name'))
    rollover.write_row(1, 0, (3, 'c'))
    rollover.print_area('A1:B2')
    other = wb.add_worksheet('Other')
    other.write('A1', 'kept')
    other.write_comment('A1', 'a note')
    if chart_sheet:
        chart = wb.add_chartsheet('Chart')
        column = wb.add_chart({'type': 'column'})
        column.add_series({'values': '=Data!$A$2:$A$3', 'name': 'id'})
        chart.set_chart(column)
    wb.define_name('Total', '=Data!$A$2')
    wb.close()


VIEWS = ('<customWorkbookViews>'
         '<customWorkbookView name="On Other" guid="{6A2C1E10-0000-4000-8000-000000000001}" '
         'windowWidth="16000" windowHeight="9000" tabRatio="700" activeSheetId="8"/>'
         '<customWorkbookView name="On Rollover" guid="{6A2C1E10-0000-4000-8000-000000000002}" '
         'windowWidth="16000" windowHeight="9000" activeSheetId="5"/>'
         '<customWorkbookView name="On Data" guid="{6A2C1E10-0000-4000-8000-000000000003}" '
         'windowWidth="16000" windowHeight="9000" showFormulaBar="0" activeSheetId="3"/>'
         '</customWorkbookViews>')


def renumber(name, data):
    if name != 'xl/workbook.xml':
        return data
    text = data.decode('utf-8')
    for sheet, sheet_id in (('Data', 3), ('Data_2', 5), ('Other', 8), ('Chart', 2)):
        text = re.sub(r'(<sheet name="%s" sheetId=")\d+"' % sheet, r'\g<1>%d"' % sheet_id, text)
    text = text.replace('</calcPr>', '</calcPr>' + VIEWS)
    text = re.sub(r'(<calcPr[^>]*/>)', r'\1' + VIEWS, text)
    return text.encode('utf-8')


def openpyxl_book(path):
    import openpyxl
    from openpyxl.formatting.rule import CellIsRule
    from openpyxl.styles import Font
    wb = openpyxl.Workbook()
    data = wb.active
    data.title = 'Data'
    for row in [('id', 'name'), (1, 'a'), (2, 'b')]:
        data.append(row)
    data.conditional_formatting.add('A2:A100', CellIsRule(operator='greaterThan', formula=['1'], font=Font(bold=True)))
    wb.create_sheet('Other')['A1'] = 'kept'
    wb.save(path)


def libreoffice_book(path):
    tmp = tempfile.mkdtemp()
    try:
        source = os.path.join(tmp, 'libreoffice.xlsx')
        xlsxwriter_book(source, chart_sheet=False)
        out = os.path.join(tmp, 'out')
        subprocess.run(['soffice', '--headless', '-env:UserInstallation=file://' + os.path.join(tmp, 'profile'),
                        '--convert-to', 'xlsx:Calc MS Excel 2007 XML', '--outdir', out, source],
                       check=True, capture_output=True, timeout=300)
        shutil.copyfile(os.path.join(out, 'libreoffice.xlsx'), path)
    finally:
        shutil.rmtree(tmp)


if __name__ == '__main__':
    book = os.path.join(HERE, 'xlsxwriter.xlsx')
    xlsxwriter_book(book)
    rewrite(book, renumber)
    openpyxl_book(os.path.join(HERE, 'openpyxl.xlsx'))
    libreoffice_book(os.path.join(HERE, 'libreoffice.xlsx'))
