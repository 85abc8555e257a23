// A two-sheet workbook filled through the SpreadsheetML object model and written as a
// package: every part is well-formed XML and openpyxl reads the same values back.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "ooxml/XLSZip.h"
#include "ooxml/oxParserXLSX.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/WbFileData.h"
#include "tests/support/TestEnv.h"

namespace {
using namespace kxtest;

// Worksheet and workbook roots declare both namespaces; styles and shared strings declare only the
// main one.
const char* const kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
const char* const kRel = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// s holds the value when text is true, d otherwise.
struct TValue {
  bool text;
  std::string s;
  double d;
};

// to_chars with no format gives the shortest text that reads back as the same double: 0.1 gives
// "0.1", 1e20 gives "1e+20", and 9007199254740992.0 gives all sixteen digits because that is
// shorter than the exponent form.
std::string NumberText(double d) {
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
}

// Valid only for columns 0 to 25 (A to Z); the widest row here has four cells.
std::string ColumnName(int col) { return std::string(1, static_cast<char>('A' + col)); }

// Clears the worksheet root and its namespaces, then drives the write through row and cell events.
// The row handler numbers rows from 1, and the cell handler writes each value and moves r on once
// a row's cells are used up. strings is shared across calls, so string indexes on a later sheet
// continue from the earlier one. Returns the relationship id of the new sheet item for the
// workbook's sheet list.
std::string WriteSheet(TOXDocXLSX& doc, TOPC_XLSX& pkg, int number, const std::vector<std::vector<TValue>>& rows,
                       std::vector<std::string>& strings) {
  TCT_Worksheet* ws = doc.GetWorksheet();
  ws->Clear();
  doc.Root->Namespaces->Clear();
  doc.Root->Namespaces->Add(kMain);
  doc.Root->Namespaces->Add(kRel);
  size_t r = 0, c = 0;
  ws->sheetData->OnWriteRow = [&](TCT_Row* row, bool& more) {
    if (r == rows.size()) return;
    row->Clear();
    row->r = static_cast<int32_t>(r + 1);
    c = 0;
    more = true;
  };
  ws->sheetData->row->OnWriteCell = [&](TCT_Cell* cell, bool& more) {
    const auto& row = rows[r];
    if (c == row.size()) {
      ++r;
      return;
    }
    const TValue& v = row[c];
    cell->r = ColumnName(static_cast<int>(c)) + std::to_string(r + 1);
    if (v.text) {
      cell->t = 4;  // shared string
      // The index is the position the string is about to take, since it is appended just below.
      cell->v = std::to_string(strings.size());
      strings.push_back(v.s);
    } else {
      cell->v = NumberText(v.d);
    }
    ++c;
    more = true;
  };
  TOPCItem* item = pkg.AddWorksheet(number);
  TMemoryStream part;
  doc.SaveToStream<TCT_Worksheet>(part);
  pkg.WriteItem(item, part);
  pkg.CloseSheet();
  return item->GetId();
}

TEST(WorkbookHarness, TwoSheetsReadByIndependentReaders) {
  std::string big;
  // openpyxl counts characters, not bytes, so the expected length below is 20000.
  for (int i = 0; i < 20000; ++i) big += "\xc3\xa9";  // 40,000 UTF-8 bytes
  // Text cells cover markup characters, an empty string, leading and trailing spaces, non-ASCII, a
  // control character and a long string. Numbers cover an inexact fraction, a large exponent, a
  // negative integer and 2 to the 53rd.
  const std::vector<std::vector<TValue>> sheet1 = {
      {{true, "<&>\"'", 0}, {true, "", 0}, {true, " lead and trail ", 0}},
      {{true,
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x82\xac",
        0},
       {true,
        "bell\x07"
        "x",
        0},
       {true, big, 0}},
      {{false, "", 0.1}, {false, "", 1e20}, {false, "", -5}, {false, "", 9007199254740992.0}}};
  const std::vector<std::vector<TValue>> sheet2 = {{{false, "", 42}}};

  // Order: the workbook item is reserved first, then come styles and sheets, then shared strings
  // (after the sheets, which fill strings), then the workbook text naming the sheets' ids, the app
  // properties and EndWrite.
  TWbFileData data;
  TMemoryStream out;
  data.BeginWrite(out);
  TOPC_XLSX& pkg = *data.GetOPC();
  TOPCItem* book = pkg.AddWorkbook();
  TOXDocXLSX doc;
  std::vector<std::string> strings;

  // styles: the minimum every reader expects
  {
    // The count attributes are set by hand to match the number of elements added.
    TCT_Stylesheet* ss = doc.GetStyleSheet();
    doc.Root->Namespaces->Add(kMain);
    TCT_Font* font = ss->fonts->font->Add();
    font->sz->val = 11;
    font->name->val = "Calibri";
    ss->fonts->count = 1;
    ss->fills->fill->Add()->patternFill->patternType = 0;
    ss->fills->fill->Add()->patternFill->patternType = 17;
    ss->fills->count = 2;
    ss->borders->border->Add();
    ss->borders->count = 1;
    ss->cellStyleXfs->xf->Add();
    ss->cellStyleXfs->count = 1;
    ss->cellXfs->xf->Add();
    ss->cellXfs->count = 1;
    TCT_CellStyle* normal = ss->cellStyles->cellStyle->Add();
    normal->name = "Normal";
    ss->cellStyles->count = 1;
    TOPCItem* item = pkg.AddStyles();
    TMemoryStream part;
    doc.SaveToStream<TCT_Stylesheet>(part);
    pkg.WriteItem(item, part);
    pkg.CloseItem(item);
  }
  // Both sheets go through the same document, and WriteSheet clears the worksheet root each time.
  const std::string ids[] = {WriteSheet(doc, pkg, 1, sheet1, strings), WriteSheet(doc, pkg, 2, sheet2, strings)};
  {
    TCT_Sst* sst = doc.GetSst();
    doc.Root->Namespaces->Clear();
    doc.Root->Namespaces->Add(kMain);
    // The two counts are equal because every text cell adds its own entry, repeats included.
    sst->count = sst->uniqueCount = static_cast<int32_t>(strings.size());
    size_t next = 0;
    sst->OnWriteSi = [&](TCT_Rst* si, bool& more) {
      if (next == strings.size()) return;
      si->t = strings[next++];
      more = true;
    };
    TOPCItem* item = pkg.AddSharedStrings();
    TMemoryStream part;
    doc.SaveToStream<TCT_Sst>(part);
    pkg.WriteItem(item, part);
    pkg.CloseItem(item);
  }
  {
    TCT_Workbook* wb = doc.GetWorkbook();
    doc.Root->Namespaces->Clear();
    doc.Root->Namespaces->Add(kMain);
    doc.Root->Namespaces->Add(kRel);
    // The second name holds characters that must be escaped in an attribute, and reading it back
    // through openpyxl checks that.
    const char* names[] = {"Data", "Sum & <more>"};
    for (int i = 0; i < 2; ++i) {
      TCT_Sheet* s = wb->sheets->sheet->Add();
      s->name = names[i];
      s->sheetId = i + 1;
      s->r_id = ids[i];
    }
    TMemoryStream part;
    doc.SaveToStream<TCT_Workbook>(part);
    pkg.WriteItem(book, part);
    pkg.CloseItem(book);
  }
  {
    TOXDocDocPropsApp* app = data.GetDocPropsApp();
    app->GetProperties()->Application = "Kestrix";
    TMemoryStream part;
    app->SaveToStream(part);
    pkg.AddDocPropsApp(part);
  }
  data.EndWrite();

  const std::string dir = NewTempDir("harness");
  const std::string file = dir + "/book.xlsx";
  WriteFile(file, out.DataString());

  // Every part is well-formed.
  {
    TStringStream in(out.DataString());
    TXLSZipArchiveIntfXLS zip;
    zip.OpenRead(in);
    ASSERT_GT(zip.GetCount(), 8);
    std::string files;
    // Each entry gets its own file, so xmllint names the one that fails.
    for (int i = 0; i < zip.GetCount(); ++i) {
      const std::string name = zip.Archive().GetItems(i)->GetFileName();
      const std::string path = dir + "/part" + std::to_string(i) + ".xml";
      WriteFile(path, zip.OpenFile(name)->ReadBytes());
      files += " " + path;
    }
    std::string lint;
    EXPECT_EQ(RunCommand("xmllint --noout" + files + " 2>&1", &lint), 0) << lint;
  }

  // openpyxl reads the same sheet names and values.
  const std::string script = dir + "/read.py";
  // Numbers are printed as N plus their repr, and strings as S plus length and text, so empty
  // strings and edge spaces show.
  WriteFile(
      script,
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "out = []\n"
      "for ws in wb.worksheets:\n"
      "    out.append('SHEET ' + ws.title)\n"
      "    for row in ws.iter_rows():\n"
      "        for c in row:\n"
      "            v = c.value\n"
      "            if v is None: continue\n"
      "            out.append(c.coordinate + ' ' + (('N%r' % v) if isinstance(v, (int, float)) else ('S%d:%s' % (len(v), v)) if v is not None else 'None'))\n"
      "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n");
  std::string result;
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + script + " " + file + " 2>&1", &result), 0) << result;
  const std::string expected =
      "SHEET Data\n"
      "A1 S5:<&>\"'\n"
      "B1 S0:\n"
      "C1 S16: lead and trail \n"
      "A2 S7:Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x82\xac\n"
      // A control character is carried as its SpreadsheetML escape, which this
      // version of openpyxl leaves as it stands.
      "B2 S12:bell_x0007_x\n"
      "C2 S20000:" +
      big +
      "\n"
      "A3 N0.1\n"
      "B3 N1e+20\n"
      "C3 N-5\n"
      "D3 N9007199254740992\n"
      "SHEET Sum & <more>\n"
      "A1 N42";
  // B1 is listed because openpyxl reads the empty shared string as "" rather than None.
  EXPECT_EQ(result, expected);
}

}  // namespace
