#!/usr/bin/python3
"""Makes the XLSX fixtures of this folder (run once; the files are committed).

  make_xlsx_fixtures.py [folder]

kept-features.xlsx: what a run must carry as read on the sheets it appends to
and on those it leaves alone. LibreOffice makes the sheets and the pivot table
(from a flat ODS): "Data" (id, name and three rows), "Data_2" (its rollover
sheet, one row), "Pivot" (a pivot table summing Data's ids by name) and
"Lists" (the values a validation offers). openpyxl then protects Data, Data_2
and Pivot with SHA-512 passwords (hash, salt and spin count as Excel 2013 and
later write them, flags differing from the defaults) and the workbook's
structure and revisions the same way, and gives Data and Data_2 what a sheet
names by relationship: a link to a web page, a comment, and on Data a table
(TNames over its three rows). xlsxwriter makes the Excel 2010
extensions of the same three sheets: a data bar of the 2010 kind (its rule in
the sheet with its x14:id, the rest in the sheet's extLst) and a sparkline.
Those are moved into the openpyxl sheets, together with what no program here
writes, spelled as Excel writes it: a range that users may edit with its own
SHA-512 password (protectedRanges), and a validation whose list lies on
another sheet (x14:dataValidations in the extLst).

table-ref.xlsx (xlsxwriter): "Data" holds the table TData (id, amount; three
rows); "Other" holds the table TKeep and formulas over both tables: D1
SUM(TData[amount]), D2 Data!A2, D3 the name SumAmount (SUM(TData[amount]))
doubled, D4 COUNTA(TData[[#All],[id]]), D5 SUM(TKeep[x]); each with the
result a spreadsheet program keeps.

formats-openpyxl.xlsx (openpyxl): a template whose sheet "Data" holds
formats and no value: A1 bold on a yellow fill, B1 italic (openpyxl writes
cells with a style and no value); "Other" holds "kept" in A1.

The passwords are "kestrix" (sheets), "book" (structure) and "revs"
(revisions); the edit range's is "range".
"""
import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
X14 = 'http://schemas.microsoft.com/office/spreadsheetml/2009/9/main'
XM = 'http://schemas.microsoft.com/office/excel/2006/main'
SPIN = 100000


def sha512_password(password, salt):
    """The hash of ECMA-376's agile password scheme: SHA-512 over the salt and
    the UTF-16LE password, then over each hash and its iteration number."""
    h = hashlib.sha512(salt + password.encode('utf-16-le')).digest()
    for i in range(SPIN):
        h = hashlib.sha512(h + i.to_bytes(4, 'little')).digest()
    return base64.b64encode(h).decode('ascii')


def salted(password, seed):
    salt = hashlib.sha256(seed.encode('ascii')).digest()[:16]
    return sha512_password(password, salt), base64.b64encode(salt).decode('ascii')


FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet>
<table:table table:name="Data">%s</table:table>
<table:table table:name="Data_2">%s</table:table>
<table:table table:name="Pivot"><table:table-row><table:table-cell/></table:table-row></table:table>
<table:table table:name="Lists">%s</table:table>
<table:data-pilot-tables>
<table:data-pilot-table table:name="DataPilot1" table:target-range-address="Pivot.A1:Pivot.B5">
<table:source-cell-range table:cell-range-address="Data.A1:Data.B4"/>
<table:data-pilot-field table:source-field-name="name" table:orientation="row"/>
<table:data-pilot-field table:source-field-name="id" table:orientation="data" table:function="sum"/>
</table:data-pilot-table>
</table:data-pilot-tables>
</office:spreadsheet></office:body></office:document>
"""


def ods_rows(rows):
    def cell(v):
        if isinstance(v, str):
            return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % v
        return '<table:table-cell office:value-type="float" office:value="%d"/>' % v
    return ''.join('<table:table-row>%s</table:table-row>' % ''.join(cell(v) for v in row) for row in rows)


def libreoffice_base(work):
    src = os.path.join(work, 'base.fods')
    with open(src, 'w', encoding='utf-8') as f:
        f.write(FODS % (ods_rows([('id', 'name'), (1, 'a'), (2, 'b'), (3, 'a')]),
                        ods_rows([('id', 'name'), (4, 'd')]),
                        ods_rows([('red',), ('green',), ('blue',)])))
    subprocess.run(['soffice', '-env:UserInstallation=file://' + work + '/lo', '--headless', '--convert-to', 'xlsx',
                    '--outdir', work, src], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300)
    return os.path.join(work, 'base.xlsx')


def openpyxl_protection(base, out):
    import openpyxl
    from openpyxl.comments import Comment
    from openpyxl.workbook.protection import WorkbookProtection
    from openpyxl.worksheet.table import Table
    wb = openpyxl.load_workbook(base)
    for ws in (wb['Data'], wb['Data_2']):
        ws['B2'].hyperlink = 'https://example.com/' + ws.title
        ws['A1'].comment = Comment('kept with ' + ws.title, 'tester')
    wb['Data'].add_table(Table(displayName='TNames', ref='A1:B4'))
    sheet_hash, sheet_salt = salted('kestrix', 'sheet')
    for ws in (wb['Data'], wb['Data_2'], wb['Pivot']):
        p = ws.protection
        p.algorithmName = 'SHA-512'
        p.hashValue = sheet_hash
        p.saltValue = sheet_salt
        p.spinCount = SPIN
        p.sheet = True
        p.objects = True
        p.scenarios = True
        p.formatColumns = False
        p.sort = False
        p.autoFilter = False
        p.selectLockedCells = True
    book_hash, book_salt = salted('book', 'book')
    revs_hash, revs_salt = salted('revs', 'revs')
    wb.security = WorkbookProtection(lockStructure=True, lockRevision=True,
                                     workbookAlgorithmName='SHA-512', workbookHashValue=book_hash,
                                     workbookSaltValue=book_salt, workbookSpinCount=SPIN,
                                     revisionsAlgorithmName='SHA-512', revisionsHashValue=revs_hash,
                                     revisionsSaltValue=revs_salt, revisionsSpinCount=SPIN)
    wb.save(out)


def xlsxwriter_extensions(out):
    import xlsxwriter
    wb = xlsxwriter.Workbook(out)
    for name in ('Data', 'Data_2', 'Pivot'):
        ws = wb.add_worksheet(name)
        ws.conditional_format('A2:A4', {'type': 'data_bar', 'data_bar_2010': True, 'bar_color': '#63C384'})
        ws.add_sparkline('F2', {'range': 'Data!A2:A4', 'markers': True})
    wb.add_worksheet('Lists')
    wb.close()


def validation_ext(sqref):
    return ('<ext uri="{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}" xmlns:x14="%s">'
            '<x14:dataValidations count="1" xmlns:xm="%s">'
            '<x14:dataValidation type="list" allowBlank="1" showInputMessage="1" showErrorMessage="1">'
            '<x14:formula1><xm:f>Lists!$A$1:$A$3</xm:f></x14:formula1><xm:sqref>%s</xm:sqref>'
            '</x14:dataValidation></x14:dataValidations></ext>' % (X14, XM, sqref))


def protected_ranges():
    range_hash, range_salt = salted('range', 'range')
    return ('<protectedRanges><protectedRange algorithmName="SHA-512" hashValue="%s" saltValue="%s" '
            'spinCount="%d" sqref="B2:B4" name="Names" securityDescriptor="O:WDG:WDD:(A;;CC;;;WD)"/>'
            '</protectedRanges>' % (range_hash, range_salt, SPIN))


def insert_before(xml, names, text):
    """Puts text before the first of the elements named (the sheet's end when none)."""
    at = [m.start() for n in names for m in [re.search(r'<%s[ />]' % n, xml)] if m]
    at = min(at) if at else xml.index('</worksheet>')
    return xml[:at] + text + xml[at:]


def sheet_parts(path):
    """Sheet name -> part name."""
    with zipfile.ZipFile(path) as z:
        book = z.read('xl/workbook.xml').decode('utf-8')
        rels = z.read('xl/_rels/workbook.xml.rels').decode('utf-8')
    targets = dict(re.findall(r'<Relationship[^>]*Id="([^"]+)"[^>]*Target="([^"]+)"', rels))
    targets.update({k: v for v, k in re.findall(r'<Relationship[^>]*Target="([^"]+)"[^>]*Id="([^"]+)"', rels)})
    out = {}
    for name, rid in re.findall(r'<sheet [^>]*name="([^"]+)"[^>]*r:id="([^"]+)"', book):
        target = targets[rid]
        out[name] = target.lstrip('/') if target.startswith('/') else 'xl/' + target
    return out


def merge(protected, extensions, out):
    theirs = sheet_parts(extensions)
    ours = sheet_parts(protected)
    with zipfile.ZipFile(extensions) as z:
        x14 = {name: z.read(part).decode('utf-8') for name, part in theirs.items()}
    with zipfile.ZipFile(protected) as src, zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info.filename)
            for name in ('Data', 'Data_2', 'Pivot'):
                if info.filename != ours[name]:
                    continue
                xml = data.decode('utf-8')
                donor = x14[name]
                rules = ''.join(re.findall(r'<conditionalFormatting .*?</conditionalFormatting>', donor, re.S))
                # The sheet's own extLst is its last one (a rule has its own).
                ext = donor[donor.rindex('<extLst>') + len('<extLst>'):donor.rindex('</extLst>')]
                # Excel's order of the extensions: formats, validations, sparklines.
                formats, sparklines = ext.split('<ext ', 2)[1:]
                ext = '<ext ' + formats + validation_ext('C2:C10') + '<ext ' + sparklines
                xml = re.sub(r'(<sheetProtection [^>]*/>)', lambda m: m.group(1) + protected_ranges(), xml, 1)
                xml = insert_before(xml, ['dataValidations', 'hyperlinks', 'printOptions', 'pageMargins'], rules)
                xml = xml.replace('</worksheet>', '<extLst>' + ext + '</extLst></worksheet>')
                data = xml.encode('utf-8')
            dst.writestr(info, data)


def kept_features(folder):
    work = tempfile.mkdtemp()
    try:
        base = libreoffice_base(work)
        protected = os.path.join(work, 'protected.xlsx')
        openpyxl_protection(base, protected)
        extensions = os.path.join(work, 'x14.xlsx')
        xlsxwriter_extensions(extensions)
        merge(protected, extensions, os.path.join(folder, 'kept-features.xlsx'))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def table_ref(folder):
    import xlsxwriter
    wb = xlsxwriter.Workbook(os.path.join(folder, 'table-ref.xlsx'))
    data = wb.add_worksheet('Data')
    data.add_table('A1:B4', {'name': 'TData', 'columns': [{'header': 'id'}, {'header': 'amount'}],
                             'data': [[1, 10], [2, 20], [3, 30]]})
    other = wb.add_worksheet('Other')
    other.add_table('A1:A3', {'name': 'TKeep', 'columns': [{'header': 'x'}], 'data': [[5], [6]]})
    wb.define_name('SumAmount', '=SUM(TData[amount])')
    other.write_formula('D1', '=SUM(TData[amount])', None, 60)
    other.write_formula('D2', '=Data!A2', None, 1)
    other.write_formula('D3', '=SumAmount*2', None, 120)
    other.write_formula('D4', '=COUNTA(TData[[#All],[id]])', None, 4)
    other.write_formula('D5', '=SUM(TKeep[x])', None, 11)
    wb.close()


def formats_openpyxl(folder):
    import openpyxl
    from openpyxl.styles import Font, PatternFill
    wb = openpyxl.Workbook()
    data = wb.active
    data.title = 'Data'
    data['A1'].font = Font(bold=True)
    data['A1'].fill = PatternFill('solid', fgColor='FFFF00')
    data['B1'].font = Font(italic=True)
    wb.create_sheet('Other')['A1'] = 'kept'
    wb.save(os.path.join(folder, 'formats-openpyxl.xlsx'))


if __name__ == '__main__':
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    kept_features(target)
    table_ref(target)
    formats_openpyxl(target)
