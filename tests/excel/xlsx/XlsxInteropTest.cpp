// Workbooks from the writer read back by Python's zipfile, xmllint, openpyxl and xlrd.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "excel/XLSWriteXLSX.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/WbManager.h"
#include "tests/excel/support/ExcelTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {

using kxexcel::N;
using kxexcel::None;
using kxexcel::S;
using kxexcel::TCell;
using kxexcel::TSheet;

// Writes the sheets through the model and the writer; answers the file.
std::string WriteBook(const std::vector<TSheet>& ASheets) {
  // Declared before the model, so it is destroyed after the model, because locals are destroyed in
  // reverse order.
  TXLSErrorManager errors;
  TWbManager m(nullptr, &errors);
  m.CreateData();
  m.SetVersion(xvExcel2007);
  for (const TSheet& sheet : ASheets) {
    // Each TSheet becomes one worksheet, added in vector order, with its name taken from the
    // TSheet.
    TWbDataWorksheet* ws = m.Worksheets()->Add(-1);
    ws->Name = sheet.Name;
    for (std::size_t r = 0; r < sheet.Rows.size(); ++r)
      for (std::size_t c = 0; c < sheet.Rows[r].size(); ++c) {
        const TCell& v = sheet.Rows[r][c];
        if (auto* d = std::get_if<double>(&v)) ws->Cells().SetFloat(int(c), int(r), 0, *d);
        // A cell that holds neither a double nor a string, as None() gives, matches neither branch
        // and stays empty in the sheet.
        if (auto* t = std::get_if<std::string>(&v)) ws->Cells().SetString(int(c), int(r), 0, *t);
      }
    // Each sheet's dimension is computed after all of its cells are set. Book::Save does the same
    // before BeforeWrite.
    ws->Cells().CalcDimension();
  }
  // Called once, after every sheet is filled and before the writer runs, the same order the other
  // test and Book::Save keep.
  m.BeforeWrite();
  // A new temporary directory each call, so the fixed file name never meets an earlier file.
  const std::string file = kxtest::NewTempDir() + "/book.xlsx";
  // The stream is destroyed when WriteBook returns, so the file is closed before the caller passes
  // its path to the readers.
  TFileStream f(file, fmCreate);
  TXLSWriteXLSX writer(&m, nullptr);
  writer.SaveToStream(f);
  return file;
}

TEST(XlsxInterop, ValuesAndTypesOfMixedCells) {
  // Built from two literals because a hex escape takes every following hex digit; written as one
  // literal, the e of end would join the \x01 escape.
  const std::string control = std::string("ctl\x01") + "end";
  const std::string lines = "line1\r\nline2\ttab";
  // A lambda so the expected book can be rebuilt for each reader with that reader's form of the
  // control-character and line-break texts. The file itself is written once, from the plain texts.
  auto sheets = [&](const std::string& AControl, const std::string& ALines) {
    TSheet data{"Data", {{S("id"), S("amount"), S("name"), S("note")}}};
    const std::string texts[] = {"caf\xC3\xA9",
                                 "\xE6\xBC\xA2\xE5\xAD\x97",
                                 "emoji \xF0\x9F\x98\x80",
                                 ALines,
                                 AControl,
                                 "_x0041_",
                                 " padded ",
                                 "<tag> & \"quotes\"",
                                 "12.5"};
    int r = 0;
    for (const std::string& t : texts) {
      ++r;
      // With r counting from 1, row r holds r, then r*1.25-3.1 (about -1.85 for r=1 and -0.6 for
      // r=2), then the text, then "odd" or an empty cell. The nine texts fill sheet rows 2 to 10
      // below the header.
      data.Rows.push_back({N(r), N(r * 1.25 - 3.1), S(t), r % 2 ? S("odd") : None()});
    }
    // Values at the edges of the number text: a large exponent, a small negative, a literal above
    // 2^53 that rounds to 2^53, and a sum that is not exactly 0.3.
    data.Rows.push_back({N(1e20), N(-0.000015), N(9007199254740993.0), N(0.1 + 0.2)});
    // A sheet name with a space; its second row leaves column A empty, so 42 must read back at B2
    // and not A2.
    TSheet second{"Second sheet", {{S("only text")}, {None(), N(42)}}};
    return std::vector<TSheet>{data, second};
  };
  const std::string file = WriteBook(sheets(control, lines));
  // The package check gets no sheets to compare. Every check answers an empty string when it finds
  // nothing to report.
  EXPECT_EQ(kxexcel::CheckWorkbook("package", file, {}), "");
  for (const kxexcel::TReaderTexts& reader : kxexcel::ReaderTexts()) {
    if (std::string(reader.Reader) == "libreoffice") continue;  // the component's tests convert with it
    // The reader's name goes with a failure, so the message shows which reader disagreed.
    EXPECT_EQ(kxexcel::CheckWorkbook(reader.Reader, file, sheets(reader.Control, reader.Lines)), "") << reader.Reader;
  }
}

}  // namespace

namespace {

// What a workbook read from a file may carry besides values: formats, columns,
// row heights, merged cells, hyperlinks and validations, read back by openpyxl.
TEST(XlsxInterop, FormattingAndSheetFeatures) {
  TXLSErrorManager errors;
  TWbManager m(nullptr, &errors);
  m.CreateData();
  m.SetVersion(xvExcel2007);
  TWbDataStyleSheet* st = m.StyleSheet();
  TWbNumberFormat* fmt = st->NumFmts().AddNumFmt("0.000", 164);
  TWbFont* bold = st->Fonts().Add();
  bold->SetName("Arial");
  bold->SetSize(12);
  bold->SetStyle(FontStyleBit(xfsBold));
  TWbXF* xf = st->XFs().Add();
  st->SetDefaultXFParts(xf);
  // The format and font set here are what openpyxl must find on A1: format "0.000", bold and
  // Arial.
  xf->SetNumFmt(fmt);
  xf->SetFont(bold);
  xf->SetApply(1 | 2);
  TWbDataWorksheet* ws = m.Worksheets()->Add(-1);
  ws->Name = "Main";
  m.Worksheets()->Add(-1)->Name = "Other";
  // The XF's index goes in the style argument, so A1 (column 0, row 0) carries that format and
  // font.
  ws->Cells().SetFloat(0, 0, uint16_t(xf->Index), 3.14159);
  ws->Cells().SetString(1, 0, 0, "link");
  ws->Cells().SetString(2, 0, 0, "inside");
  auto* url = dynamic_cast<TWbHyperlink*>(ws->Hyperlinks().AddCell(1, 0));
  // Kind 0 with a full address comes back as B1's hyperlink target. Kind 4 with a sheet-and-cell
  // address comes back as C1's location.
  url->Kind = 0;
  url->Address = "https://example.com/a?b=1&c=2";
  auto* inside = dynamic_cast<TWbHyperlink*>(ws->Hyperlinks().AddCell(2, 0));
  inside->Kind = 4;
  inside->Address = "Other!A1";
  // The column entry spans columns 0 to 1 (A and B); the script checks that column A is 20 wide.
  TWbColumn* col = ws->Columns.Add(nullptr);
  col->FirstCol = 0;
  col->LastCol = 1;
  col->Width = 20;
  col->Options = 4;
  TXLSRowAttributes row;
  // Height 600 reads back as 30, which is 600/20. Row index 2 is openpyxl's row 3.
  row.Height = 600;
  row.Options = 2;
  // Puts a value in A3, the row whose attributes are written next.
  ws->Cells().SetFloat(0, 2, 0, 7);
  row.Write(ws->Cells().GetOrCreateRowAttributes(2));
  // The arguments are the first column, first row, last column and last row, counted from zero:
  // columns 0 to 2 and rows 5 to 6 come back as "A6:C7".
  ws->MergedCells().AddArea(0, 5, 2, 6);
  auto* dv = dynamic_cast<TWbDataValidation*>(ws->DataValidations().Add());
  dv->Type = 1;
  dv->Formula1 = "1";
  dv->Formula2 = "9";
  // Cell (0, 10) is A11, the sqref the script expects. The script also checks formula2 "9".
  dv->Sqref.AddCell(0, 10);
  ws->Cells().CalcDimension();
  // The empty "Other" sheet still gets its dimension computed, as every sheet does in WriteBook
  // and Book::Save.
  m.Worksheets()->GetItems(1)->Cells().CalcDimension();
  m.BeforeWrite();
  const std::string dir = kxtest::NewTempDir();
  {
    TFileStream f(dir + "/features.xlsx", fmCreate);
    TXLSWriteXLSX writer(&m, nullptr);
    writer.SaveToStream(f);
  }
  const std::string script = dir + "/check.py";
  // The script checks the zip's entries and runs xmllint on each .xml and .rels entry; check=True
  // turns a malformed part into an exception. It then prints every (got, want) pair that differs
  // and exits 1 if there is any.
  kxtest::WriteFile(script, R"(import subprocess, sys, zipfile, openpyxl
path = sys.argv[1]
z = zipfile.ZipFile(path)
assert z.testzip() is None
for n in z.namelist():
    if n.endswith(".xml") or n.endswith(".rels"):
        subprocess.run(["xmllint", "--noout", "-"], input=z.read(n), check=True)
wb = openpyxl.load_workbook(path)
ws = wb["Main"]
checks = [
    (ws["A1"].value, 3.14159), (ws["A1"].number_format, "0.000"), (ws["A1"].font.b, True),
    (ws["A1"].font.name, "Arial"), (ws["B1"].hyperlink.target, "https://example.com/a?b=1&c=2"),
    (ws["C1"].hyperlink.location, "Other!A1"), (ws.column_dimensions["A"].width, 20),
    (ws.row_dimensions[3].height, 30), ([str(r) for r in ws.merged_cells.ranges], ["A6:C7"]),
    (str(ws.data_validations.dataValidation[0].sqref), "A11"),
    (ws.data_validations.dataValidation[0].formula2, "9"),
]
bad = [(got, want) for got, want in checks if got != want]
print(bad)
sys.exit(1 if bad else 0)
)");
  std::string output;
  // Both paths are single-quoted so a directory with spaces stays one argument. On failure the
  // output shows the printed mismatches or a Python traceback.
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + script + "' '" + dir + "/features.xlsx'", &output), 0) << output;
}

}  // namespace
