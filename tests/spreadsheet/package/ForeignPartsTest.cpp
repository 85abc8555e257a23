// Workbooks written by openpyxl and by LibreOffice: their workbook, sheet, style and
// shared-string parts are read into the object model and written back from it; what
// openpyxl sees afterwards (values, merged ranges, defined names) is unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ooxml/XLSPackageZIP.h"
#include "ooxml/XLSZip.h"
#include "ooxml/oxParserXLSX.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TestEnv.h"

namespace {
using namespace kxtest;

// Plain copies of what the read events deliver, kept so the write events can hand the same values
// back; each field is named after the XML attribute it holds.
struct TCellCopy {
  std::string r, v, f, is;
  int32_t s;
  uint8_t t;
};
struct TRowCopy {
  int32_t r, s;
  double ht;
  uint8_t customHeight, hidden;
  std::string spans;
  std::vector<TCellCopy> cells;
};
struct TNameCopy {
  std::string name, text;
  int32_t localSheetId;
  uint8_t hidden;
};
struct TColCopy {
  int32_t min, max, style;
  double width;
  uint8_t customWidth, hidden;
};

// Only the workbook, styles, shared strings and worksheet parts go through the model; the sheet
// relationship files under xl/worksheets/_rels are copied as they are.
bool IsModelledPart(const std::string& name) {
  return name == "xl/workbook.xml" || name == "xl/styles.xml" || name == "xl/sharedStrings.xml" ||
         (name.rfind("xl/worksheets/", 0) == 0 && name.find("_rels") == std::string::npos);
}

// Reads one part into the object model and writes it back from there.
std::string RoundTrip(const std::string& text, std::vector<std::string>& reports) {
  // Read events record into the local vectors; after the load, write events replay them in the
  // same order, and the root that is Available picks which part kind is saved. Texts of parser
  // errors are collected in reports.
  TOXDocXLSX doc;
  doc.Errors->SetOnError([&](TOxPErrors& e) { reports.push_back(e.ErrorText); });
  std::vector<TRowCopy> rows;
  std::vector<std::string> strings, merges;
  std::vector<TNameCopy> names;
  std::vector<TColCopy> cols;
  TCT_Worksheet* ws = doc.GetWorksheet();
  // This handler only fills the attributes of the current row. It is wrapped below, and the
  // wrapper is what stays installed.
  ws->sheetData->OnReadRow = [&](TCT_Row* row) {
    rows.back().r = row->r;
    rows.back().s = row->s;
    rows.back().ht = row->ht;
    rows.back().customHeight = row->customHeight;
    rows.back().hidden = row->hidden;
    rows.back().spans = row->spans->GetDelimitedText();
  };
  // The row's attributes arrive at its end; its cells before. Start a new row on
  // the first cell or the row end, whichever comes first.
  bool rowOpen = false;
  // Fields go in TCellCopy order: r, v, f, is, s, t.
  ws->sheetData->row->OnReadCell = [&](TCT_Cell* c) {
    if (!rowOpen) rows.push_back({});
    rowOpen = true;
    rows.back().cells.push_back({c->r, c->v, c->f->Text, c->is->t, c->s, c->t});
  };
  // rowEnd holds a copy of the attribute filler. The wrapper opens a row when none is open, which
  // is the case for a row without cells, then fills it and closes it. For example, with cells A1
  // and B1, A1 opens the row, B1 joins it, and the row end fills the attributes and closes it, so
  // the next cell starts a new row.
  auto rowEnd = ws->sheetData->OnReadRow;
  ws->sheetData->OnReadRow = [&, rowEnd](TCT_Row* row) {
    if (!rowOpen) rows.push_back({});
    rowEnd(row);
    rowOpen = false;
  };
  doc.GetSst()->OnReadSi = [&](TCT_Rst* si) {
    std::string all = si->t;
    // A rich string is flattened: its plain text followed by the text of each run, so the
    // characters stay but the run formatting is lost.
    for (int i = 0; i < si->r->Count(); ++i) all += si->r->GetItems(i)->t;
    strings.push_back(all);
  };
  ws->mergeCells->OnReadMergeCell = [&](TCT_MergeCell* m) { merges.push_back(m->ref); };
  doc.GetWorkbook()->definedNames->OnReadDefinedName = [&](TCT_DefinedName* d) {
    names.push_back({d->name, d->Text, d->localSheetId, d->hidden});
  };
  doc.OnReadCol = [&](TCT_Col* c) { cols.push_back({c->min, c->max, c->style, c->width, c->customWidth, c->hidden}); };
  {
    TStringStream in(text);
    doc.LoadFromStream(in);
  }
  // As the workbook writer does: the declarations of the part are its own.
  doc.Root->Namespaces->Clear();
  doc.Root->Namespaces->Add("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"");
  doc.Root->Namespaces->Add("xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"");

  // Write events replaying what was read.
  size_t ri = 0, ci = 0, si = 0, mi = 0, ni = 0, coli = 0;
  // Resets ci so that the cell handler starts at the first cell of this row.
  ws->sheetData->OnWriteRow = [&](TCT_Row* row, bool& more) {
    if (ri == rows.size()) return;
    row->Clear();
    row->r = rows[ri].r;
    row->s = rows[ri].s;
    row->ht = rows[ri].ht;
    row->customHeight = rows[ri].customHeight;
    row->hidden = rows[ri].hidden;
    row->spans->SetDelimitedText(rows[ri].spans);
    ci = 0;
    more = true;
  };
  ws->sheetData->row->OnWriteCell = [&](TCT_Cell* c, bool& more) {
    // When this row's cells run out, ri moves on so that the next row callback reads the next
    // copy; more stays unset, which ends the row's cells.
    if (ci == rows[ri].cells.size()) {
      ++ri;
      return;
    }
    const TCellCopy& x = rows[ri].cells[ci++];
    c->r = x.r;
    c->v = x.v;
    c->f->Text = x.f;
    c->is->t = x.is;
    c->s = x.s;
    c->t = x.t;
    more = true;
  };
  doc.GetSst()->OnWriteSi = [&](TCT_Rst* s, bool& more) {
    if (si == strings.size()) return;
    s->t = strings[si++];
    more = true;
  };
  ws->mergeCells->OnWriteMergeCell = [&](TCT_MergeCell* m, bool& more) {
    if (mi == merges.size()) return;
    more = true;
    // A null element asks only whether a merged range is left: more is set, but mi is not
    // advanced, so the next real call writes merges[mi].
    if (m == nullptr) return;  // probe
    m->ref = merges[mi++];
  };
  // The count attribute is set to the number of ranges that were read.
  ws->mergeCells->count = static_cast<int32_t>(merges.size());
  // The definedNames element is written once, and only if a name was read: the first call sets
  // more from namesOnce, and later calls set it false.
  bool namesOnce = !names.empty();
  doc.GetWorkbook()->OnWriteDefinedNames = [&](TCT_DefinedNames*, bool& more) {
    more = namesOnce;
    namesOnce = false;
  };
  doc.GetWorkbook()->definedNames->OnWriteDefinedName = [&](TCT_DefinedName* d, bool& more) {
    if (ni == names.size()) return;
    d->Clear();
    d->name = names[ni].name;
    d->Text = names[ni].text;
    d->localSheetId = names[ni].localSheetId;
    d->hidden = names[ni].hidden;
    ++ni;
    more = true;
  };
  // Columns are written only if some were read: the list is reset to one element, and the
  // document-level handler fills column entries from the copies.
  if (!cols.empty()) {
    ws->cols->Clear();
    ws->cols->Add();
    doc.OnWriteCol = [&](TCT_Col* c, bool& more) {
      if (coli == cols.size()) return;
      const TColCopy& x = cols[coli++];
      c->min = x.min;
      c->max = x.max;
      c->style = x.style;
      c->width = x.width;
      c->customWidth = x.customWidth;
      c->hidden = x.hidden;
      more = true;
    };
  }
  TMemoryStream out;
  // The roots are tried in order, and the first one Available after the load is the kind of part
  // that was read; the shared string root is the fallback.
  const TOXBase* tops[] = {doc.GetWorkbook(), doc.GetWorksheet(), doc.GetStyleSheet(), doc.GetSst()};
  if (tops[0]->Available())
    doc.SaveToStream<TCT_Workbook>(out);
  else if (tops[1]->Available())
    doc.SaveToStream<TCT_Worksheet>(out);
  else if (tops[2]->Available())
    doc.SaveToStream<TCT_Stylesheet>(out);
  else
    doc.SaveToStream<TCT_Sst>(out);
  return out.DataString();
}

// Copies every entry of the archive, in archive order, into a new zip; modelled parts go through
// RoundTrip and all others are copied byte for byte.
std::string RewriteWorkbook(const std::string& bytes, std::vector<std::string>& reports) {
  TStringStream in(bytes);
  TXLSZipArchiveIntfXLS src;
  src.OpenRead(in);
  TMemoryStream out;
  TXLSZipArchive dst;
  dst.OpenWrite(out);
  for (int i = 0; i < src.GetCount(); ++i) {
    const std::string name = src.Archive().GetItems(i)->GetFileName();
    std::string data = src.OpenFile(name)->ReadBytes();
    if (IsModelledPart(name)) data = RoundTrip(data, reports);
    TStringStream part(data);
    dst.AddFile(name, part);
  }
  dst.Close();
  return out.DataString();
}

// The book has markup characters, a non-ASCII letter, numbers, an empty cell, a formula, a merged
// range, a column width, a second sheet and a defined name.
const char* const kMakeBook =
    "import sys, openpyxl\n"
    "from openpyxl.workbook.defined_name import DefinedName\n"
    "wb = openpyxl.Workbook()\n"
    "ws = wb.active\n"
    "ws.title = 'First'\n"
    "ws.append(['Name', 'Value', 'Note'])\n"
    "ws.append(['a <&>', 1.5, 'x'])\n"
    "ws.append(['b \\u00e9', -2, None])\n"
    "ws['D1'] = '=B2*2'\n"
    "ws.merge_cells('A5:C6')\n"
    "ws.column_dimensions['A'].width = 20\n"
    "ws2 = wb.create_sheet('Second')\n"
    "ws2['B3'] = 'only'\n"
    "wb.defined_names.append(DefinedName('Total', attr_text='First!$B$2:$B$3'))\n"
    "wb.save(sys.argv[1])\n";

// Prints each sheet with its sorted merged ranges, every non-empty cell as coordinate=repr, and
// the defined names; the output is written as UTF-8 bytes so non-ASCII text compares exactly.
const char* const kDescribe =
    "import sys, openpyxl\n"
    "wb = openpyxl.load_workbook(sys.argv[1])\n"
    "out = []\n"
    "for ws in wb.worksheets:\n"
    "    out.append('SHEET %s merged=%s' % (ws.title, sorted(str(r) for r in ws.merged_cells.ranges)))\n"
    "    for row in ws.iter_rows():\n"
    "        for c in row:\n"
    "            if c.value is not None: out.append('%s=%r' % (c.coordinate, c.value))\n"
    "for n in wb.defined_names.definedName:\n"
    "    out.append('NAME %s=%s' % (n.name, n.attr_text))\n"
    "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n";

// The description before the rewrite and after it must match exactly. The two searches make sure
// the merged range and the defined name were in the source, so the match cannot come from both
// being absent.
void CheckRewrite(const std::string& dir, const std::string& file) {
  WriteFile(dir + "/describe.py", kDescribe);
  std::string before, after;
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + dir + "/describe.py " + file + " 2>&1", &before), 0) << before;
  std::vector<std::string> reports;
  const std::string rewritten = RewriteWorkbook(ReadFile(file), reports);
  WriteFile(dir + "/back.xlsx", rewritten);
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + dir + "/describe.py " + dir + "/back.xlsx 2>&1", &after), 0) << after;
  EXPECT_EQ(after, before);
  EXPECT_NE(before.find("merged=['A5:C6']"), std::string::npos) << before;
  EXPECT_NE(before.find("NAME Total="), std::string::npos) << before;
  // Names of the model's own vocabulary are all recognised; only extensions of
  // other vocabularies (prefixed names) may be reported.
  for (const auto& r : reports)
    if (r.find("Unknown Element") != std::string::npos) {
      // The report must contain a colon at or after offset 20, taken as the prefix of the unknown
      // element's name.
      EXPECT_NE(r.find(':', 20), std::string::npos) << r;
    }
}

TEST(ForeignParts, WrittenByOpenpyxl) {
  const std::string dir = NewTempDir("openpyxl");
  WriteFile(dir + "/make.py", kMakeBook);
  std::string out;
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + dir + "/make.py " + dir + "/book.xlsx 2>&1", &out), 0) << out;
  CheckRewrite(dir, dir + "/book.xlsx");
}

TEST(ForeignParts, WrittenByLibreOffice) {
  const std::string dir = NewTempDir("lo");
  WriteFile(dir + "/make.py", kMakeBook);
  std::string out;
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + dir + "/make.py " + dir + "/src.xlsx 2>&1", &out), 0) << out;
  // A profile under the temp dir (-env:UserInstallation) keeps the run apart from any other
  // profile; the converted file lands in dir/lo under the same file name.
  ASSERT_EQ(RunCommand("cd " + dir + " && soffice -env:UserInstallation=file://" + dir +
                           "/profile --headless --convert-to xlsx:\"Calc MS Excel 2007 XML\" --outdir " + dir +
                           "/lo src.xlsx 2>&1",
                       &out),
            0)
      << out;
  // Besides the exit status, the converted file itself must exist.
  ASSERT_TRUE(kxtest::FileExists(dir + "/lo/src.xlsx")) << out;
  CheckRewrite(dir, dir + "/lo/src.xlsx");
}

}  // namespace
