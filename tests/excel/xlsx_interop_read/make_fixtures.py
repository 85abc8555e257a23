#!/usr/bin/python3
"""Makes workbooks with independent writers, for the XLSX reader's tests.

  make_fixtures.py <openpyxl|xlsxwriter|libreoffice|append> <out.xlsx>

openpyxl: styles, number formats, merged cells, hyperlinks, a defined name, a
comment, frozen panes, an auto filter, a data validation, a conditional format,
a table and a bar chart on a second sheet. xlsxwriter: the same kinds of things
as that library writes them, with formulas and a line chart. libreoffice: a
flat OpenDocument sheet with formulas and a pivot table, converted to .xlsx by
LibreOffice headless. append: the workbook an export appends to: "Before" and
"After" around "Data" (a header and three rows), a chart on "After".
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile


def openpyxl_book(path):
    import openpyxl
    from openpyxl.chart import BarChart, Reference
    from openpyxl.comments import Comment
    from openpyxl.formatting.rule import CellIsRule
    from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
    from openpyxl.workbook.defined_name import DefinedName
    from openpyxl.worksheet.datavalidation import DataValidation
    from openpyxl.worksheet.table import Table, TableStyleInfo

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["id", "name", "amount", "when"])
    for i in range(1, 11):
        ws.append([i, "item %d é" % i, i * 2.5, datetime.date(2024, 1, i)])
    ws["E1"] = "total"
    ws["E2"] = "=SUM(C2:C11)"
    for r in range(3, 12):
        ws["F%d" % r] = "=C%d*2" % r
    ws["A1"].font = Font(bold=True, italic=True, color="FF0000", size=13)
    ws["B2"].fill = PatternFill("solid", fgColor="FFFF00")
    ws["C2"].border = Border(left=Side(style="thin"), bottom=Side(style="double", color="FF00FF00"))
    ws["C2"].alignment = Alignment(horizontal="center", vertical="top", wrap_text=True)
    ws["C3"].number_format = "0.00%"
    ws["C4"].number_format = "#,##0.000"
    ws.merge_cells("G1:H2")
    ws["G1"] = "merged"
    ws["B3"].hyperlink = "https://example.com/x?a=1&b=2"
    ws["A5"].comment = Comment("a note", "tester")
    ws.freeze_panes = "B2"
    ws.column_dimensions["B"].width = 30
    ws.row_dimensions[3].height = 25
    dv = DataValidation(type="list", formula1='"a,b,c"', allow_blank=True)
    ws.add_data_validation(dv)
    dv.add("I2:I5")
    ws.conditional_formatting.add("C2:C11", CellIsRule(operator="greaterThan", formula=["10"],
                                                       fill=PatternFill("solid", fgColor="00FF00")))
    ws.auto_filter.ref = "A1:D11"
    wb.defined_names.append(DefinedName("Amounts", attr_text="Data!$C$2:$C$11"))
    other = wb.create_sheet("Chart here")
    other["A1"] = "other sheet"
    tab = wb.create_sheet("Tab")
    tab.append(["k", "v"])
    for i in range(5):
        tab.append(["k%d" % i, i])
    table = Table(displayName="Table1", ref="A1:B6")
    table.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True)
    tab.add_table(table)
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=3, min_row=1, max_row=11), titles_from_data=True)
    other.add_chart(chart, "C3")
    wb.save(path)


def xlsxwriter_book(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Sales")
    bold = wb.add_format({"bold": True, "font_color": "blue", "bg_color": "#DDEEFF", "border": 1})
    money = wb.add_format({"num_format": "#,##0.00 [$EUR]"})
    date = wb.add_format({"num_format": "yyyy-mm-dd"})
    ws.write_row(0, 0, ["region", "amount", "when", "double"], bold)
    rows = [("north", 10.5), ("south", 20), ("north", 30.25), ("east", 5)]
    for i, (region, amount) in enumerate(rows, start=1):
        ws.write_string(i, 0, region)
        ws.write_number(i, 1, amount, money)
        ws.write_datetime(i, 2, datetime.datetime(2024, 2, i), date)
        ws.write_formula(i, 3, "=B%d*2" % (i + 1), None, amount * 2)
    ws.write_formula(5, 1, "=SUM(B2:B5)", money, 65.75)
    ws.write_boolean(6, 0, True)
    ws.merge_range("F1:G1", "merged", bold)
    ws.write_url("F3", "https://example.org/path", string="site")
    ws.write_url("F4", "internal:'Other one'!A1", string="inside")
    ws.write_comment("A2", "first region")
    ws.freeze_panes(1, 0)
    ws.autofilter("A1:D5")
    ws.data_validation("H2:H5", {"validate": "integer", "criteria": ">", "value": 0})
    ws.conditional_format("B2:B5", {"type": "3_color_scale"})
    ws.set_column("A:A", 18)
    wb.define_name("Regions", "=Sales!$A$2:$A$5")
    other = wb.add_worksheet("Other one")
    other.write("A1", "text")
    other.add_table("B2:C4", {"name": "Small", "columns": [{"header": "x"}, {"header": "y"}]})
    chart = wb.add_chart({"type": "line"})
    chart.add_series({"values": "=Sales!$B$2:$B$5", "categories": "=Sales!$A$2:$A$5"})
    other.insert_chart("E2", chart)
    wb.close()


FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet>
<table:table table:name="Data">
<table:table-row><table:table-cell office:value-type="string"><text:p>region</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>amount</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>double</text:p></table:table-cell></table:table-row>
%s
</table:table>
<table:table table:name="Pivot"><table:table-row><table:table-cell/></table:table-row></table:table>
<table:data-pilot-tables>
<table:data-pilot-table table:name="DataPilot1" table:target-range-address="Pivot.A1:Pivot.B6">
<table:source-cell-range table:cell-range-address="Data.A1:Data.C5"/>
<table:data-pilot-field table:source-field-name="region" table:orientation="row"/>
<table:data-pilot-field table:source-field-name="amount" table:orientation="data" table:function="sum"/>
</table:data-pilot-table>
</table:data-pilot-tables>
</office:spreadsheet></office:body></office:document>
"""


def libreoffice_book(path):
    rows = []
    for r, (region, amount) in enumerate([("north", 10), ("south", 20), ("north", 30), ("east", 5)], start=2):
        rows.append('<table:table-row><table:table-cell office:value-type="string"><text:p>%s</text:p>'
                    '</table:table-cell><table:table-cell office:value-type="float" office:value="%d"/>'
                    '<table:table-cell table:formula="of:=[.B%d]*2" office:value-type="float" office:value="%d"/>'
                    '</table:table-row>' % (region, amount, r, amount * 2))
    work = tempfile.mkdtemp(prefix="kxlo")
    try:
        src = os.path.join(work, "book.fods")
        with open(src, "w", encoding="utf-8") as f:
            f.write(FODS % "\n".join(rows))
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                        "--convert-to", "xlsx", "--outdir", work, src],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
        shutil.copyfile(os.path.join(work, "book.xlsx"), path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def append_book(path):
    import openpyxl
    from openpyxl.chart import BarChart, Reference
    wb = openpyxl.Workbook()
    before = wb.active
    before.title = "Before"
    before.append(["label", "value"])
    for i in range(1, 6):
        before.append(["b%d" % i, i * 10])
    data = wb.create_sheet("Data")
    data.append(["id", "name"])
    for i in range(1, 4):
        data.append([100 + i, "old %d" % i])
    after = wb.create_sheet("After")
    after["A1"] = "chart below"
    after["A2"] = 42
    chart = BarChart()
    chart.add_data(Reference(before, min_col=2, min_row=1, max_row=6), titles_from_data=True)
    after.add_chart(chart, "C3")
    wb.save(path)


if __name__ == "__main__":
    makers = {"openpyxl": openpyxl_book, "xlsxwriter": xlsxwriter_book, "libreoffice": libreoffice_book,
              "append": append_book}
    makers[sys.argv[1]](sys.argv[2])
