// Workbooks from the writer read back by Python's zipfile, xmllint, openpyxl and xlrd.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "excel/XLSWriteXLSX.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/WbManager.h"
#include "tests/support/TestEnv.h"

namespace {

using Value = std::variant<std::monostate, double, std::string>;

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string JsonNumber(double v) {
  char buf[40];
  // XLSXNumberToChars fills buf and returns the count of chars written, which sets the string's
  // length.
  return std::string(buf, XLSXNumberToChars(v, buf));
}

// Rows hold cells by column; std::monostate is an empty cell, written as null in the JSON and
// never set in the model.
struct Sheet {
  std::string Name;
  std::vector<std::vector<Value>> Rows;
};

// Writes the sheets through the model and the writer, then runs the readers.
void CheckWithReaders(const std::vector<Sheet>& ASheets) {
  // The workbook is built on a TWbManager directly: CreateData comes before any sheet is added and
  // the version is set before writing.
  TXLSErrorManager errors;
  TWbManager m(nullptr, &errors);
  m.CreateData();
  m.SetVersion(xvExcel2007);
  std::string json = "{\"sheets\": [";
  // Each value goes into the model and the expected JSON in the same step, so both hold it in the
  // same place: {"sheets": [{"name": ..., "rows": [[...], ...]}]}.
  for (std::size_t i = 0; i < ASheets.size(); ++i) {
    TWbDataWorksheet* ws = m.Worksheets()->Add(-1);
    ws->Name = ASheets[i].Name;
    json += (i ? ", " : "") + std::string("{\"name\": ") + JsonText(ASheets[i].Name) + ", \"rows\": [";
    for (std::size_t r = 0; r < ASheets[i].Rows.size(); ++r) {
      json += r ? ", [" : "[";
      for (std::size_t c = 0; c < ASheets[i].Rows[r].size(); ++c) {
        const Value& v = ASheets[i].Rows[r][c];
        if (c) json += ", ";
        if (auto* d = std::get_if<double>(&v)) {
          // The third argument is a format index; the formatting test passes xf->Index there, here
          // 0.
          ws->Cells().SetFloat(int(c), int(r), 0, *d);
          json += JsonNumber(*d);
        } else if (auto* s = std::get_if<std::string>(&v)) {
          ws->Cells().SetString(int(c), int(r), 0, *s);
          json += JsonText(*s);
        } else {
          json += "null";
        }
      }
      json += "]";
    }
    json += "]}";
    ws->Cells().CalcDimension();
  }
  json += "]}";
  m.BeforeWrite();
  const std::string dir = kxtest::NewTempDir();
  {
    TFileStream f(dir + "/book.xlsx", fmCreate);
    TXLSWriteXLSX writer(&m, nullptr);
    writer.SaveToStream(f);
  }
  kxtest::WriteFile(dir + "/expected.json", json);
  std::string output;
  // The script gets the package and the expected JSON; a nonzero exit fails the test and its
  // output is shown.
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 '" KX_XLSX_CHECK_SCRIPT "' '" + dir + "/book.xlsx' '" + dir +
                                   "/expected.json'",
                               &output),
            0)
      << output;
}

TEST(XlsxInterop, ValuesAndTypesOfMixedCells) {
  Sheet data{"Data", {}};
  data.Rows.push_back({std::string("id"), std::string("amount"), std::string("name"), std::string("note")});
  // Multi-byte UTF-8, line breaks, a tab, a control byte, a literal _x0041_, outer spaces, markup
  // characters and a text that looks like a number must all read back unchanged as text.
  const std::string texts[] = {"caf\xC3\xA9",
                               "\xE6\xBC\xA2\xE5\xAD\x97",
                               "emoji \xF0\x9F\x98\x80",
                               "line1\r\nline2",
                               "tab\there",
                               std::string("ctl\x01") + "x",
                               "_x0041_",
                               " padded ",
                               "<tag> & \"quotes\"",
                               "12.5"};
  int r = 0;
  for (const std::string& t : texts) {
    ++r;
    // Row r holds id r and amount r * 1.25 - 3.1 (r = 1 gives -1.85), and a note only on odd rows,
    // so even rows end in an empty cell.
    data.Rows.push_back({double(r), r * 1.25 - 3.1, t, r % 2 ? Value(std::string("odd")) : Value()});
  }
  // 9007199254740993.0 lies above 2^53 and is held as 9007199254740992, and 0.1 + 0.2 is not 0.3,
  // so the readers must get back the exact double.
  data.Rows.push_back({1e20, -0.000015, 9007199254740993.0, 0.1 + 0.2});
  // A sheet name with a space, and a second row that starts with an empty cell.
  Sheet second{"Second sheet", {{std::string("only text")}, {Value(), 42.0}}};
  CheckWithReaders({data, second});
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
  xf->SetNumFmt(fmt);
  xf->SetFont(bold);
  xf->SetApply(1 | 2);
  TWbDataWorksheet* ws = m.Worksheets()->Add(-1);
  ws->Name = "Main";
  m.Worksheets()->Add(-1)->Name = "Other";
  // A1 uses the new format, which the check reads as number format "0.000" in bold 12-point Arial.
  ws->Cells().SetFloat(0, 0, uint16_t(xf->Index), 3.14159);
  ws->Cells().SetString(1, 0, 0, "link");
  ws->Cells().SetString(2, 0, 0, "inside");
  auto* url = dynamic_cast<TWbHyperlink*>(ws->Hyperlinks().AddCell(1, 0));
  // The check reads the Kind 0 link as an external target and the Kind 4 link as a location inside
  // the workbook.
  url->Kind = 0;
  url->Address = "https://example.com/a?b=1&c=2";
  auto* inside = dynamic_cast<TWbHyperlink*>(ws->Hyperlinks().AddCell(2, 0));
  inside->Kind = 4;
  inside->Address = "Other!A1";
  TWbColumn* col = ws->Columns.Add(nullptr);
  col->FirstCol = 0;
  col->LastCol = 1;
  col->Width = 20;
  col->Options = 4;
  TXLSRowAttributes row;
  // Height 600 comes back as 30 points, so it counts twentieths of a point; model row 2 is row 3
  // for openpyxl.
  row.Height = 600;
  row.Options = 2;
  ws->Cells().SetFloat(0, 2, 0, 7);
  row.Write(ws->Cells().GetOrCreateRowAttributes(2));
  // Zero-based columns 0 to 2 and rows 5 to 6, which the check expects as "A6:C7".
  ws->MergedCells().AddArea(0, 5, 2, 6);
  auto* dv = dynamic_cast<TWbDataValidation*>(ws->DataValidations().Add());
  dv->Type = 1;
  dv->Formula1 = "1";
  dv->Formula2 = "9";
  // Cell (0, 10) is the validation's range "A11".
  dv->Sqref.AddCell(0, 10);
  ws->Cells().CalcDimension();
  // The empty second sheet gets its dimension worked out as well before BeforeWrite.
  m.Worksheets()->GetItems(1)->Cells().CalcDimension();
  m.BeforeWrite();
  const std::string dir = kxtest::NewTempDir();
  {
    TFileStream f(dir + "/features.xlsx", fmCreate);
    TXLSWriteXLSX writer(&m, nullptr);
    writer.SaveToStream(f);
  }
  const std::string script = dir + "/check.py";
  // The script checks the archive's integrity, that each .xml and .rels part is well formed under
  // xmllint, then each openpyxl value; it prints the mismatches and exits 1 when there are any.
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
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + script + "' '" + dir + "/features.xlsx'", &output), 0)
      << output;
}

}  // namespace
