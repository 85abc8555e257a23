#!/usr/bin/python3
"""Makes the XLSX fixtures of the shared strings and the empty sheet (run it
here; the files are kept beside it). Each workbook has the sheets

  Data    id, name and two rows; B3 is a rich text "B-bold C-plain" whose
          second run has no properties of its own
  Empty   no cell at all, as the tool writes an empty sheet
  Other   A1 a rich text "F-red G-none" (a red run, then a run without
          properties), A2 "東京" with its phonetic reading and properties

  xlsxwriter.xlsx   xlsxwriter (its own rich strings: a run without rPr
                    follows the formatted one); the phonetic string put into
                    the sharedStrings part in Excel's form
  openpyxl.xlsx     openpyxl, which writes inline strings and no rich text:
                    a sharedStrings part added with the three strings in
                    Excel's form, which the cells of them refer to
  libreoffice.xlsx  xlsxwriter.xlsx saved again as .xlsx by LibreOffice
                    headless (its own form of the runs, <dimension ref="A1"/>
                    and <sheetData/> for the empty sheet); the phonetic
                    string put back in Excel's form
"""
import os
import re
import shutil
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

# The strings in the form Excel gives them.
EXCEL_ITEMS = {
    '@bold': '<si><r><rPr><b/><sz val="11"/><color theme="1"/><rFont val="Calibri"/><family val="2"/>'
             '<scheme val="minor"/></rPr><t>B-bold</t></r><r><t xml:space="preserve"> C-plain</t></r></si>',
    '@red': '<si><r><rPr><sz val="11"/><color rgb="FFFF0000"/><rFont val="Calibri"/><family val="2"/>'
            '<scheme val="minor"/></rPr><t>F-red</t></r><r><t xml:space="preserve"> G-none</t></r></si>',
    '@phonetic': '<si><t>\u6771\u4eac</t><rPh sb="0" eb="2"><t>\u30c8\u30a6\u30ad\u30e7\u30a6</t></rPh>'
                 '<phoneticPr fontId="0" type="noConversion"/></si>',
}


def put_items(path, names):
    """Replaces the placeholder strings of the names by their items in Excel's form."""
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            if info.filename == 'xl/sharedStrings.xml':
                text = data.decode('utf-8')
                for name in names:
                    text, n = re.subn(r'<si><t[^>]*>%s</t></si>' % name, EXCEL_ITEMS[name], text)
                    assert n == 1, name
                data = text.encode('utf-8')
            z.writestr(info, data)


def add_shared_strings(path, names):
    """Gives a package without shared strings (openpyxl writes inline strings)
    a sharedStrings part of the items of the names, in Excel's form, and makes
    the inline strings of the names refer to them."""
    sst = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">'
           % (len(names), len(names)) + ''.join(EXCEL_ITEMS[n] for n in names) + '</sst>')
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            text = data.decode('utf-8')
            if info.filename.startswith('xl/worksheets/'):
                for index, name in enumerate(names):
                    text = re.sub(r'(<c r="[A-Z]+[0-9]+") t="inlineStr"><is><t>%s</t></is>' % name,
                                  r'\1 t="s"><v>%d</v>' % index, text)
            elif info.filename == 'xl/_rels/workbook.xml.rels':
                text = text.replace('</Relationships>', '<Relationship Type="http://schemas.openxmlformats.org/'
                                    'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml" '
                                    'Id="rId99"/></Relationships>')
            elif info.filename == '[Content_Types].xml':
                text = text.replace('</Types>', '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                                    'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
            z.writestr(info, text.encode('utf-8'))
        z.writestr('xl/sharedStrings.xml', sst.encode('utf-8'))


def xlsxwriter_book(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    bold = wb.add_format({'bold': True})
    red = wb.add_format({'font_color': 'red'})
    data = wb.add_worksheet('Data')
    data.write_row(0, 0, ('id', 'name'))
    data.write_row(1, 0, (1, 'a'))
    data.write(2, 0, 2)
    data.write_rich_string(2, 1, bold, 'B-bold', ' C-plain')
    wb.add_worksheet('Empty')
    other = wb.add_worksheet('Other')
    other.write_rich_string(0, 0, red, 'F-red', ' G-none')
    other.write(1, 0, '@phonetic')
    wb.close()


def openpyxl_book(path):
    import openpyxl
    wb = openpyxl.Workbook()
    data = wb.active
    data.title = 'Data'
    for row in [('id', 'name'), (1, 'a'), (2, '@bold')]:
        data.append(row)
    wb.create_sheet('Empty')
    other = wb.create_sheet('Other')
    other['A1'] = '@red'
    other['A2'] = '@phonetic'
    wb.save(path)


def libreoffice_book(path):
    tmp = tempfile.mkdtemp()
    try:
        source = os.path.join(tmp, 'libreoffice.xlsx')
        xlsxwriter_book(source)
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
    put_items(book, ['@phonetic'])
    book = os.path.join(HERE, 'openpyxl.xlsx')
    openpyxl_book(book)
    add_shared_strings(book, ['@bold', '@red', '@phonetic'])
    book = os.path.join(HERE, 'libreoffice.xlsx')
    libreoffice_book(book)
    put_items(book, ['@phonetic'])
