#!/usr/bin/python3
"""Workbooks whose other sheets refer to the rollover sheets of "Data", and
what openpyxl finds in them after a replace.

  rollover_refs.py make <file.xlsx>      openpyxl: sheets Data, Data_2, Data_3
                                         (id and five rows each), Keep and Calc;
                                         Calc's formulas refer to all of them,
                                         the names R2, R3, Gone_3 and RD to
                                         their columns, a line chart on Calc plots
                                         Data_2 and Data; each formula is then
                                         given the result 777 and each series
                                         its values, as a spreadsheet program
                                         keeps them
  rollover_refs.py codename <file>       xlsxwriter: sheets Data (code name
                                         "DataCode", a tab colour) and Other
  rollover_refs.py hidden <file> <state> <active> <first>
                                         xlsxwriter (.xlsx) or xlwt (.xls):
                                         sheets Dash, Data and Other; Data
                                         (id, 1) is "hidden" or "veryHidden";
                                         the window shows the sheet at
                                         <active>, its tab strip starts at
                                         <first>
  rollover_refs.py states <file>         JSON: the window's first and active
                                         sheet, and each sheet's name,
                                         visibility ("visible", "hidden",
                                         "veryHidden") and whether its tab is
                                         selected (openpyxl; WINDOW1 and xlrd)
  rollover_refs.py facts <file.xlsx>     JSON: the sheets; Calc's formulas and
                                         the results kept for them; the names;
                                         the chart's series references and
                                         cached values; whether programs are
                                         to work every formula out on load;
                                         the code name and tab colour of Data
  rollover_refs.py libreoffice <file>    JSON: each sheet's code name and tab
                                         colour as LibreOffice reads them
  rollover_refs.py pivot <file>          LibreOffice, from a flat ODS: sheets
                                         Data (id, 1), Data_2 (region and
                                         amount, four rows) and Pivot, whose
                                         pivot table sums Data_2's amounts by
                                         region; the cache is then to be
                                         refreshed when the file opens
                                         (openpyxl; in an .xls the flag of its
                                         SXDB record)
  rollover_refs.py pivot-facts <file>    JSON: the source of each pivot cache
                                         as the file holds it ("sources": the
                                         attributes of an .xlsx, the sheet and
                                         range of an .xls's DCONREF record;
                                         "refreshOnLoad") and as
                                         openpyxl or xlrd reads the file
                                         ("openpyxl": sheet and range; "xlrd":
                                         the sheets); the pivot tables
                                         LibreOffice finds when it opens the
                                         file and saves it as ODS ("lo": name
                                         and target range)
  rollover_refs.py table-facts <file>    JSON: the formulas of Other!D1:D5 and the
                                         results kept for them, the names, and the
                                         tables of each sheet (openpyxl); of
                                         xlsx_fixtures/table-ref.xlsx and what a
                                         run made of it
  rollover_refs.py cached <file.xls>     JSON: the results an .xls file keeps
                                         for Calc's formulas, as xlrd reads
                                         them (errors as their text)
"""
import json
import re
import shutil
import sys
import zipfile


def make(path):
    import openpyxl
    from openpyxl.chart import LineChart, Reference
    from openpyxl.workbook.defined_name import DefinedName

    wb = openpyxl.Workbook()
    data = wb.active
    data.title = 'Data'
    sheets = [data, wb.create_sheet('Data_2'), wb.create_sheet('Data_3')]
    for n, ws in enumerate(sheets):
        ws.append(['id'])
        for i in range(1, 6):
            ws.append([100 * n + i])
    keep = wb.create_sheet('Keep')
    keep['A1'] = 5
    calc = wb.create_sheet('Calc')
    formulas = [
        '=Data_2!A2',
        '=SUM(Data_2!A:A)',
        '=SUM(Data:Data_3!A2)',
        '=Data!A2*2',
        '="Data_2!A2"&"x"',
        "='Data_3'!A3+1",
        '=SUM(Gone_3)',
        '=SUM(RD)+Keep!A1',
        '=IFERROR(Data_2!A2,-1)',
        '=1+1',
    ]
    for i, f in enumerate(formulas, start=1):
        calc.cell(row=i, column=1, value=f)
    wb.defined_names.append(DefinedName('R2', attr_text='Data_2!$A$2:$A$10'))
    wb.defined_names.append(DefinedName('R3', attr_text='Data_3!$A$2:$A$6'))
    wb.defined_names.append(DefinedName('RD', attr_text='Data!$A$2:$A$3'))
    wb.defined_names.append(DefinedName('Gone_3', attr_text="'Data_3'!$A$2:$A$3"))
    chart = LineChart()
    chart.add_data(Reference(sheets[1], min_col=1, min_row=1, max_row=6), titles_from_data=True)
    chart.add_data(Reference(data, min_col=1, min_row=1, max_row=6), titles_from_data=True)
    calc.add_chart(chart, 'C2')
    wb.save(path)
    # The results a spreadsheet program keeps with each formula.
    temp = path + '.tmp'
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(temp, 'w', zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            body = src.read(item.filename)
            if item.filename == 'xl/worksheets/sheet5.xml':
                text = body.decode()
                text = re.sub(r'(<f>[^<]*</f>)(<v\s*/>|<v>[^<]*</v>)?', r'\1<v>777</v>', text)
                body = text.encode()
            if item.filename == 'xl/charts/chart1.xml':
                # Each series keeps the values it showed.
                text = body.decode()
                for sheet, first in (('Data_2', 101), ('Data', 1)):
                    ref = "<f>'%s'!$A$2:$A$6</f>" % sheet
                    cache = ('<numCache><formatCode>General</formatCode><ptCount val="5"/>' +
                             ''.join('<pt idx="%d"><v>%d</v></pt>' % (i, first + i) for i in range(5)) +
                             '</numCache>')
                    text = text.replace(ref, ref + cache)
                body = text.encode()
            dst.writestr(item, body)
    shutil.move(temp, path)


def codename(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    data = wb.add_worksheet('Data')
    data.set_vba_name('DataCode')
    data.set_tab_color('#FF0000')
    data.write_row(0, 0, ['id'])
    data.write_row(1, 0, [1])
    other = wb.add_worksheet('Other')
    other.write(0, 0, 'kept')
    wb.close()


def hidden(path, state, active, first):
    active, first = int(active), int(first)
    if path.endswith('.xls'):
        import xlwt
        wb = xlwt.Workbook()
        wb.add_sheet('Dash').write(0, 0, 'dash')
        data = wb.add_sheet('Data')
        data.write(0, 0, 'id')
        data.write(1, 0, 1)
        data.visibility = {'hidden': 1, 'veryHidden': 2}[state]
        wb.add_sheet('Other').write(0, 0, 'other')
        wb.active_sheet = active
        wb._Workbook__first_tab_index = first
        wb.save(path)
        return
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    wb.add_worksheet('Dash').write(0, 0, 'dash')
    data = wb.add_worksheet('Data')
    data.write_column(0, 0, ['id', 1])
    other = wb.add_worksheet('Other')
    other.write(0, 0, 'other')
    sheets = [wb.get_worksheet_by_name(n) for n in ('Dash', 'Data', 'Other')]
    sheets[active].activate()
    sheets[first].set_first_sheet()
    data.hide()
    wb.close()
    if state == 'veryHidden':
        # xlsxwriter writes no very hidden sheet: its workbook part is changed.
        with zipfile.ZipFile(path) as z:
            parts = [(i, z.read(i.filename)) for i in z.infolist()]
        with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
            for info, body in parts:
                if info.filename == 'xl/workbook.xml':
                    body = body.replace(b'state="hidden"', b'state="veryHidden"')
                z.writestr(info, body)


def states(path):
    if path.endswith('.xls'):
        import olefile
        import struct
        import xlrd
        data = olefile.OleFileIO(path).openstream('Workbook').read()
        at = 0
        while at + 4 <= len(data):
            rid, size = struct.unpack_from('<HH', data, at)
            if rid == 0x003D:
                active, first = struct.unpack_from('<HH', data, at + 4 + 10)
                break
            at += 4 + size
        book = xlrd.open_workbook(path, formatting_info=True, on_demand=True)
        sheets = [[s.name, ['visible', 'hidden', 'veryHidden'][s.visibility], bool(s.sheet_selected)]
                  for s in (book.sheet_by_index(i) for i in range(book.nsheets))]
    else:
        import openpyxl
        wb = openpyxl.load_workbook(path)
        first, active = wb.views[0].firstSheet or 0, wb.views[0].activeTab or 0
        sheets = [[ws.title, ws.sheet_state, bool(ws.sheet_view.tabSelected)] for ws in wb.worksheets]
    print(json.dumps({'first': first, 'active': active, 'sheets': sheets}))


def facts(path):
    import openpyxl
    out = {}
    wb = openpyxl.load_workbook(path)
    values = openpyxl.load_workbook(path, data_only=True)
    out['sheets'] = wb.sheetnames
    if 'Calc' in wb.sheetnames:
        out['formulas'] = [c.value for c in wb['Calc']['A']]
        out['kept'] = [c.value for c in values['Calc']['A']]
    out['names'] = {n.name: n.attr_text for n in wb.defined_names.definedName}
    out['fullCalcOnLoad'] = bool(wb.calculation.fullCalcOnLoad)
    with zipfile.ZipFile(path) as z:
        out['series'] = sorted(
            f for name in z.namelist() if name.startswith('xl/charts/chart')
            for f in re.findall(r'<(?:\w+:)?f>([^<]*)</(?:\w+:)?f>', z.read(name).decode()))
        out['caches'] = sum(
            len(re.findall(r'<(?:\w+:)?(?:num|str)Cache>', z.read(name).decode()))
            for name in z.namelist() if name.startswith('xl/charts/chart'))
    if 'Data' in wb.sheetnames:
        pr = wb['Data'].sheet_properties
        out['codeName'] = pr.codeName
        out['tabColor'] = pr.tabColor.rgb if pr.tabColor is not None else None
    print(json.dumps(out, sort_keys=True))


def libreoffice(path):
    """Each sheet's code name and tab colour as LibreOffice reads them: from
    the ODS it saves the workbook as."""
    import os
    import subprocess
    import tempfile
    import lxml.etree as ET
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(['soffice', '-env:UserInstallation=file://' + work + '/lo', '--headless', '--convert-to', 'ods',
                        '--outdir', work, path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ods = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + '.ods')
        config = '{urn:oasis:names:tc:opendocument:xmlns:config:1.0}'
        table = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
        style = '{urn:oasis:names:tc:opendocument:xmlns:style:1.0}'
        out = {}
        with zipfile.ZipFile(ods) as z:
            content = ET.fromstring(z.read('content.xml'))
            colours = {}
            for st in content.iter(style + 'style'):
                for props in st.iter(style + 'table-properties'):
                    colours[st.get(style + 'name')] = props.get(table + 'tab-color')
            for t in content.iter(table + 'table'):
                out[t.get(table + 'name')] = {'tabColor': colours.get(t.get(table + 'style-name')), 'codeName': None}
            settings = ET.fromstring(z.read('settings.xml'))
            for named in settings.iter(config + 'config-item-map-named'):
                if named.get(config + 'name') != 'ScriptConfiguration':
                    continue
                for entry in named.iter(config + 'config-item-map-entry'):
                    for item in entry.iter(config + 'config-item'):
                        if item.get(config + 'name') == 'CodeName' and entry.get(config + 'name') in out:
                            out[entry.get(config + 'name')]['codeName'] = item.text
    print(json.dumps(out, sort_keys=True))


PIVOT_FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet>
<table:table table:name="Data">
<table:table-row><table:table-cell office:value-type="string"><text:p>id</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row>
</table:table>
<table:table table:name="Data_2">
<table:table-row><table:table-cell office:value-type="string"><text:p>region</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>amount</text:p></table:table-cell></table:table-row>
%s
</table:table>
<table:table table:name="Pivot"><table:table-row><table:table-cell/></table:table-row></table:table>
<table:data-pilot-tables>
<table:data-pilot-table table:name="DataPilot1" table:target-range-address="Pivot.A1:Pivot.B5">
<table:source-cell-range table:cell-range-address="Data_2.A1:Data_2.B5"/>
<table:data-pilot-field table:source-field-name="region" table:orientation="row"/>
<table:data-pilot-field table:source-field-name="amount" table:orientation="data" table:function="sum"/>
</table:data-pilot-table>
</table:data-pilot-tables>
</office:spreadsheet></office:body></office:document>
"""


def soffice_convert(path, to, work):
    import os
    import subprocess
    subprocess.run(['soffice', '-env:UserInstallation=file://' + work + '/lo', '--headless', '--convert-to', to,
                    '--outdir', work, path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=180)
    return os.path.join(work, os.path.splitext(os.path.basename(path))[0] + '.' + to)


def pivot(path):
    import os
    import tempfile
    import openpyxl
    rows = ''.join('<table:table-row><table:table-cell office:value-type="string"><text:p>%s</text:p>'
                   '</table:table-cell><table:table-cell office:value-type="float" office:value="%d"/>'
                   '</table:table-row>' % (region, amount)
                   for region, amount in [('north', 10), ('south', 20), ('north', 30), ('east', 5)])
    work = tempfile.mkdtemp()
    try:
        src = os.path.join(work, 'pivot.fods')
        with open(src, 'w', encoding='utf-8') as f:
            f.write(PIVOT_FODS % rows)
        if path.endswith('.xls'):
            import olefile
            shutil.copy(soffice_convert(src, 'xls', work), path)
            # The cache is refreshed when the file opens: the flag of its SXDB record.
            with olefile.OleFileIO(path, write_mode=True) as ole:
                for entry in ole.listdir():
                    if entry[0] == '_SX_DB_CUR':
                        cache = bytearray(ole.openstream(entry).read())
                        cache[10] |= 0x04
                        ole.write_stream(entry, bytes(cache))
            return
        wb = openpyxl.load_workbook(soffice_convert(src, 'xlsx', work))
        wb['Pivot']._pivots[0].cache.refreshOnLoad = True
        wb.save(path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def dconrefs(path):
    """The sheet and range of each DCONREF record of an .xls workbook's globals."""
    import olefile
    import struct
    data = olefile.OleFileIO(path).openstream('Workbook').read()
    out, at = [], 0
    while at + 4 <= len(data):
        rid, size = struct.unpack_from('<HH', data, at)
        body = data[at + 4:at + 4 + size]
        if rid == 0x000A:
            break
        if rid == 0x0051:
            r1, r2, c1, c2, count, flag = struct.unpack_from('<HHBBHB', body, 0)
            place = body[9:9 + count * (2 if flag & 1 else 1)].decode('utf-16-le' if flag & 1 else 'latin-1')
            cell = lambda r, c: '%s%d' % (chr(ord('A') + c), r + 1)
            out.append({'ref': cell(r1, c1) + ':' + cell(r2, c2), 'sheet': place.lstrip('\x02')})
        at += 4 + size
    return out


def pivot_facts(path):
    import tempfile
    import lxml.etree as ET
    out = {}
    if path.endswith('.xls'):
        import olefile
        import xlrd
        out['sources'] = dconrefs(path)
        with olefile.OleFileIO(path) as ole:
            out['refreshOnLoad'] = [bool(ole.openstream(e).read()[10] & 0x04)
                                    for e in ole.listdir() if e[0] == '_SX_DB_CUR']
        out['xlrd'] = xlrd.open_workbook(path).sheet_names()
    else:
        import openpyxl
        out = {'sources': [], 'refreshOnLoad': []}
        with zipfile.ZipFile(path) as z:
            for name in sorted(n for n in z.namelist() if re.match(r'xl/pivotCache/pivotCacheDefinition\d+\.xml$', n)):
                top = ET.fromstring(z.read(name))
                out['refreshOnLoad'].append(top.get('refreshOnLoad'))
                for source in top.iter('{*}worksheetSource'):
                    out['sources'].append(dict(source.attrib))
        wb = openpyxl.load_workbook(path)
        out['openpyxl'] = [[p.cache.cacheSource.worksheetSource.sheet, p.cache.cacheSource.worksheetSource.ref]
                           for ws in wb.worksheets for p in ws._pivots]
    work = tempfile.mkdtemp()
    try:
        table = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
        with zipfile.ZipFile(soffice_convert(path, 'ods', work)) as z:
            content = ET.fromstring(z.read('content.xml'))
        out['lo'] = [[t.get(table + 'name'), t.get(table + 'target-range-address')]
                     for t in content.iter(table + 'data-pilot-table')]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(json.dumps(out, sort_keys=True))


def table_facts(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    values = openpyxl.load_workbook(path, data_only=True)
    out = {
        'formulas': [wb['Other']['D%d' % r].value for r in range(1, 6)],
        'kept': [values['Other']['D%d' % r].value for r in range(1, 6)],
        'names': {n.name: n.attr_text for n in wb.defined_names.definedName},
        'tables': {ws.title: sorted(ws.tables.keys()) for ws in wb.worksheets},
    }
    print(json.dumps(out, sort_keys=True))


def cached(path):
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_name('Calc')
    out = []
    for r in range(sheet.nrows):
        cell = sheet.cell(r, 0)
        out.append(xlrd.error_text_from_code[cell.value] if cell.ctype == xlrd.XL_CELL_ERROR else cell.value)
    print(json.dumps(out))


if __name__ == '__main__':
    {'make': make, 'codename': codename, 'hidden': hidden, 'states': states, 'facts': facts,
     'libreoffice': libreoffice, 'pivot': pivot, 'pivot-facts': pivot_facts,
     'cached': cached, 'table-facts': table_facts}[sys.argv[1]](*sys.argv[2:])
