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
  excel-<tool>.xlsx each of the three with its workbook and styles parts
                    edited into the form Excel gives them, where no tool
                    writes it (see excel_form): markup compatibility, revision
                    pointers and uids, extension lists (x15:workbookPr,
                    xcalcf:calcFeatures; x14:slicerStyles, x15:timelineStyles),
                    attributes at their defaults, two linear gradient fills, a
                    tint of seventeen digits, cell styles of Excel's Hyperlink
                    form, a table style with its count, indexed colours with
                    the alpha byte 00; the sheet "Data" gets a tab colour of
                    alpha 00.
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


MC = 'http://schemas.openxmlformats.org/markup-compatibility/2006'
WORKBOOK_ROOT = (' xmlns:mc="%s" mc:Ignorable="x15 xr xr6 xr10 xr2"'
                 ' xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main"'
                 ' xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision"'
                 ' xmlns:xr6="http://schemas.microsoft.com/office/spreadsheetml/2016/revision6"'
                 ' xmlns:xr10="http://schemas.microsoft.com/office/spreadsheetml/2016/revision10"'
                 ' xmlns:xr2="http://schemas.microsoft.com/office/spreadsheetml/2015/revision2"' % MC)
ABS_PATH = ('<mc:AlternateContent xmlns:mc="%s"><mc:Choice Requires="x15">'
            '<x15ac:absPath xmlns:x15ac="http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac"'
            ' url="C:\\Users\\ann\\Documents\\"/></mc:Choice></mc:AlternateContent>'
            '<xr:revisionPtr revIDLastSave="0" documentId="8_{5B2E3A8C-6C0F-4D36-9C51-1B1F0C2D4E11}"'
            ' xr6:coauthVersionLast="47" xr6:coauthVersionMax="47"'
            ' xr10:uidLastSave="{00000000-0000-0000-0000-000000000000}"/>' % MC)
WORKBOOK_EXT = ('<ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}"'
                ' xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">'
                '<x15:workbookPr chartTrackingRefBase="1"/></ext>'
                '<ext uri="{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}"'
                ' xmlns:xcalcf="http://schemas.microsoft.com/office/spreadsheetml/2018/calcfeatures">'
                '<xcalcf:calcFeatures><xcalcf:feature name="microsoft.com:RD"/>'
                '<xcalcf:feature name="microsoft.com:LET_WF"/></xcalcf:calcFeatures></ext>')
STYLES_ROOT = (' xmlns:mc="%s" mc:Ignorable="x14ac x16r2 xr"'
               ' xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"'
               ' xmlns:x16r2="http://schemas.microsoft.com/office/spreadsheetml/2015/02/main"'
               ' xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision"' % MC)
FILLS = ('<fill><gradientFill degree="90"><stop position="0"><color theme="0"/></stop>'
         '<stop position="1"><color theme="4"/></stop></gradientFill></fill>'
         '<fill><gradientFill type="linear" degree="45"><stop position="0"><color rgb="00FF0000"/></stop>'
         '<stop position="1"><color theme="5" tint="-0.249977111117893"/></stop></gradientFill></fill>'
         '<fill><patternFill patternType="solid"><fgColor theme="4" tint="0.79998168889431442"/>'
         '<bgColor indexed="64"/></patternFill></fill>')
HYPERLINK_XF = ('<xf numFmtId="0" fontId="0" fillId="0" borderId="0" applyNumberFormat="0" applyFill="0"'
                ' applyBorder="0" applyAlignment="0" applyProtection="0"/>')
TABLE_STYLES = ('<tableStyles count="1" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16">'
                '<tableStyle name="Banded" pivot="0" count="2"><tableStyleElement type="wholeTable" dxfId="0"/>'
                '<tableStyleElement type="firstRowStripe" size="2" dxfId="0"/></tableStyle></tableStyles>')
STYLES_EXT = ('<extLst><ext uri="{EB79DEF2-80B8-43e5-95BD-54CBDDF9020C}"'
              ' xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">'
              '<x14:slicerStyles defaultSlicerStyle="SlicerStyleLight1"/></ext>'
              '<ext uri="{9260A510-F301-46a8-8635-F512D64BE5F5}"'
              ' xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">'
              '<x15:timelineStyles defaultTimelineStyle="TimeSlicerStyleLight1"/></ext></extLst>')


def count_up(text, element, added):
    """The count of the list element raised by added."""
    return re.sub(r'(<%s\b[^>]*\bcount=")(\d+)"' % element, lambda m: '%s%d"' % (m.group(1), int(m.group(2)) + added),
                  text, count=1)


def append_to(text, element, items, count):
    """The count items at the end of the list element, whose count they raise."""
    text = re.sub(r'<%s\b([^>]*)/>' % element, r'<%s\1></%s>' % (element, element), text, count=1)
    return count_up(text.replace('</%s>' % element, items + '</%s>' % element, 1), element, count)


def excel_workbook(text):
    text = re.sub(r'<workbook\b', '<workbook' + WORKBOOK_ROOT, text, count=1)
    text = re.sub(r'(<workbookPr\b[^>]*/>|</workbookPr>)', r'\1' + ABS_PATH.replace('\\', '\\\\'), text, count=1)
    # The book view with its uid and attributes at their defaults.
    view = re.search(r'<workbookView\b[^>]*?(/?)>', text)
    attrs = dict(re.findall(r'(\S+)="([^"]*)"', view.group(0)))
    for name, value in (('visibility', 'visible'), ('minimized', '0'), ('xWindow', '0'), ('yWindow', '0'),
                        ('tabRatio', '600'), ('autoFilterDateGrouping', '1')):
        attrs.setdefault(name, value)
    attrs['xr2:uid'] = '{6A2C1E10-0000-4000-8000-0000000000B1}'
    tag = '<workbookView ' + ' '.join('%s="%s"' % kv for kv in attrs.items()) + view.group(1) + '>'
    text = text[:view.start()] + tag + text[view.end():]
    calc = re.search(r'<calcPr\b[^>]*?(/?)>', text)
    attrs = dict(re.findall(r'(\S+)="([^"]*)"', calc.group(0)))
    attrs.pop('fullCalcOnLoad', None)
    attrs.update({'calcId': '191029', 'calcMode': 'auto', 'refMode': 'A1', 'iterate': '0', 'fullPrecision': '1',
                  'calcOnSave': '1', 'concurrentCalc': '1'})
    tag = '<calcPr ' + ' '.join('%s="%s"' % kv for kv in attrs.items()) + calc.group(1) + '>'
    text = text[:calc.start()] + tag + text[calc.end():]
    if '</extLst>' in text:
        return text.replace('</extLst>', WORKBOOK_EXT + '</extLst>')
    return text.replace('</workbook>', '<extLst>' + WORKBOOK_EXT + '</extLst></workbook>')


def excel_styles(text):
    text = re.sub(r'<styleSheet\b', '<styleSheet' + STYLES_ROOT, text, count=1)
    text = re.sub(r'<fonts\b', '<fonts x14ac:knownFonts="1"', text, count=1)
    text = append_to(text, 'fills', FILLS, 3)
    hyperlink = re.search(r'<cellStyleXfs\b[^>]*count="(\d+)"', text).group(1)
    text = append_to(text, 'cellStyleXfs', HYPERLINK_XF + '<xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>', 2)
    text = append_to(text, 'cellStyles', '<cellStyle name="Hyperlink" xfId="%s" builtinId="8"/>'
                                         '<cellStyle name="Quiet" xfId="%d" hidden="0"/>'
                                         % (hyperlink, int(hyperlink) + 1), 2)
    text = re.sub(r'<tableStyles\b[^>]*/>|<tableStyles\b.*?</tableStyles>', '', text, count=1, flags=re.S)
    text = re.sub(r'(</dxfs>|<dxfs\b[^>]*/>)', r'\1' + TABLE_STYLES, text, count=1)
    if '<indexedColors>' not in text:
        palette = ''.join('<rgbColor rgb="00%06X"/>' % c for c in (0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00))
        text = text.replace('</styleSheet>', '<colors><indexedColors>%s</indexedColors></colors></styleSheet>' % palette)
    text = re.sub(r'(<indexedColors>)<rgbColor rgb="[0-9A-F]{8}"/>', r'\1<rgbColor rgb="00000000"/>', text, count=1)
    return text.replace('</styleSheet>', STYLES_EXT + '</styleSheet>')


def excel_sheet(text):
    """The sheet with a tab colour of alpha 00."""
    if re.search(r'<sheetPr\b[^>]*/>', text):
        return re.sub(r'<sheetPr\b([^>]*)/>', r'<sheetPr\1><tabColor rgb="00FF0000"/></sheetPr>', text, count=1)
    if '<sheetPr' in text:
        return re.sub(r'(<sheetPr\b[^>]*>)', r'\1<tabColor rgb="00FF0000"/>', text, count=1)
    return re.sub(r'(<worksheet\b[^>]*>)', r'\1<sheetPr><tabColor rgb="00FF0000"/></sheetPr>', text, count=1)


def excel_form(source, target):
    shutil.copyfile(source, target)

    def change(name, data):
        edit = {'xl/workbook.xml': excel_workbook, 'xl/styles.xml': excel_styles,
                'xl/worksheets/sheet1.xml': excel_sheet}.get(name)
        return edit(data.decode('utf-8')).encode('utf-8') if edit else data
    rewrite(target, change)


if __name__ == '__main__':
    book = os.path.join(HERE, 'xlsxwriter.xlsx')
    xlsxwriter_book(book)
    rewrite(book, renumber)
    openpyxl_book(os.path.join(HERE, 'openpyxl.xlsx'))
    libreoffice_book(os.path.join(HERE, 'libreoffice.xlsx'))
    for tool in ('xlsxwriter', 'openpyxl', 'libreoffice'):
        excel_form(os.path.join(HERE, tool + '.xlsx'), os.path.join(HERE, 'excel-%s.xlsx' % tool))
