// The BIFF8 writer over the stored template: record sequences of rows and
// cells, shared strings across CONTINUE records, and what xlrd, olefile and
// our own compound-file reader make of the files written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/cfb/CompoundFile.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/BIFF5.h"
#include "spreadsheet/BIFF_Writer.h"
#include "spreadsheet/WbManager.h"
#include "tests/support/TestEnv.h"

namespace {

const std::string kTemplate = std::string(KX_XLS_TEMPLATE_DIR) + "/Empty.xls";

struct TRec {
  uint16_t Id;
  std::string Body;
};

uint16_t Get16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | uint32_t(Get16(s, at + 2)) << 16; }

std::vector<TRec> Records(const std::string& stream, size_t from = 0) {
  std::vector<TRec> out;
  size_t pos = from;
  while (pos + 4 <= stream.size()) {
    uint16_t id = Get16(stream, pos), len = Get16(stream, pos + 2);
    out.push_back({id, stream.substr(pos + 4, len)});
    pos += 4 + len;
    if (id == 0x000A && from > 0) break;
  }
  return out;
}

// A workbook model read from the template, filled by the test and written.
class TTemplateBook {
public:
  // AFromTemplate false: a new container, written from the default record
  // lists with nothing but the model's content.
  explicit TTemplateBook(bool AFromTemplate = true) : FManager(nullptr, &FErrors) {
    FManager.CreateData();
    FManager.SetVersion(xvExcel97);
    FBIFF = std::make_unique<TBIFF5>(&FManager);
    if (AFromTemplate) {
      TFileStream in(kTemplate, fmOpenRead);
      FManager.BeginRead();
      FBIFF->LoadFromStream(&in);
      FManager.EndRead();
    } else {
      FManager.Worksheets()->Add(-1)->Name = "Sheet1";
    }
  }
  TWbManager& Manager() { return FManager; }
  TXLSErrorManager& Errors() { return FErrors; }
  TBIFF5& BIFF() { return *FBIFF; }
  TXLSCellMMU& Cells(int sheet = 0) { return FManager.Worksheets()->GetItems(sheet)->Cells(); }
  std::string Save(const std::string& file) {
    FBIFF->SetFilename(file);
    FBIFF->SaveToFile();
    return file;
  }

private:
  TXLSErrorManager FErrors;
  TWbManager FManager;
  std::unique_ptr<TBIFF5> FBIFF;
};

// The records of the first sheet of a written file.
std::vector<TRec> SheetRecords(const std::string& file) {
  TCompoundFile cf;
  cf.LoadFromFile(file);
  const std::string wb = cf.ReadStream("Workbook");
  for (const TRec& r : Records(wb))
    if (r.Id == 0x0085) return Records(wb, Get32(r.Body, 0));
  return {};
}

std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

std::string DoubleHex(double v) {
  std::string b(8, '\0');
  std::memcpy(b.data(), &v, 8);
  return Hex(b);
}

// Every non-empty cell of every sheet as xlrd reads it: "sheet row col kind value",
// numbers as the hex of their 8 bytes, texts as the hex of their UTF-8.
std::string XlrdCells(const std::string& file, const std::string& dir) {
  const std::string script = R"PY(
import sys, struct, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = []
for si in range(book.nsheets):
    sh = book.sheet_by_index(si)
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            if cell.ctype == xlrd.XL_CELL_NUMBER:
                v = struct.pack('<d', cell.value).hex()
            elif cell.ctype == xlrd.XL_CELL_TEXT:
                v = cell.value.encode('utf-8', 'surrogatepass').hex()
            else:
                v = repr(cell.value)
            out.append('%d %d %d %d %s' % (si, r, c, cell.ctype, v))
sys.stdout.write('\n'.join(out))
)PY";
  kxtest::WriteFile(dir + "/cells.py", script);
  std::string output;
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 " + dir + "/cells.py " + file + " 2>&1", &output), 0) << output;
  return output;
}

}  // namespace

TEST(BiffWriter, EncodeRKPacksOnlyWhatReadsBackExactly) {
  struct Case {
    double Value;
    bool Packs;
    uint32_t RK;
  };
  const Case cases[] = {
      {1.0, true, 0x3FF00000},  // the float form comes first
      {1.5, true, 0x3FF80000},
      {0.015, true, 0x3FF80001},  // 1.5 with the hundredths bit
      {-1.0, true, 0xBFF00000},
      {12.34, true, 0x40934801},  // 1234 / 100
      {536870911.0, true, 0x7FFFFFFE},
      {-536870912.0, true, 0xC1C00000},
      {123456789.0, true, 0x1D6F3456},  // the integer form: too many bits for the float form
      {1000000000.0 + 1, false, 0},     // outside the 30-bit integers, low float bits set
      {0.3333333333333333, false, 0},
      // x * 100 rounds to 5.0 although x is not 0.05: packing would change the value
      {0.049999999999999996, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t rk = 0;
    EXPECT_EQ(TXLSWriteBIFF::EncodeRK(c.Value, rk), c.Packs) << c.Value;
    if (c.Packs) {
      EXPECT_EQ(rk, c.RK) << c.Value;
    }
  }
}

TEST(BiffWriter, CellRunsBecomeTheRecordsThePackingRulesGive) {
  TTemplateBook book(false);
  TXLSCellMMU& cells = book.Cells();
  for (int c = 0; c < 3; ++c) cells.StoreFloat(c, 0, c + 1, 0);  // one MULRK
  cells.StoreFloat(0, 1, 1, 0);
  cells.StoreFloat(2, 1, 3, 0);  // does not continue the run: NUMBER
  for (int c : {3, 5, 6, 7}) cells.StoreBlank(c, 2, 0);
  cells.StoreFloat(0, 3, 1, 0);
  cells.StoreBlank(1, 3, 0);
  cells.StoreFloat(2, 3, 2, 0);
  cells.StoreFloat(0, 4, 1, 0);
  cells.StoreString(1, 4, "text", 0);
  cells.StoreFloat(2, 4, 2, 0);
  cells.StoreFloat(256, 5, 9, 0);    // past column IV
  cells.StoreFloat(0, 65536, 9, 0);  // past row 65536
  const std::string file = book.Save(kxtest::NewTempDir() + "/runs.xls");

  std::vector<std::string> seen;
  std::vector<uint16_t> rowRecords;
  for (const TRec& r : SheetRecords(file)) {
    const std::string at = r.Body.size() >= 4
                               ? std::to_string(Get16(r.Body, 0)) + ":" + std::to_string(Get16(r.Body, 2))
                               : "";
    switch (r.Id) {
      case 0x00BD: seen.push_back("MULRK " + at + " len " + std::to_string(r.Body.size())); break;
      case 0x027E: seen.push_back("RK " + at); break;
      case 0x0203: seen.push_back("NUMBER " + at); break;
      case 0x0201: seen.push_back("BLANK " + at + " xf " + std::to_string(Get16(r.Body, 4))); break;
      case 0x00BE: seen.push_back("MULBLANK " + at + "-" + std::to_string(Get16(r.Body, r.Body.size() - 2))); break;
      case 0x00FD: seen.push_back("LABELSST " + at); break;
      case 0x0208: rowRecords.push_back(Get16(r.Body, 0)); break;
      case 0x0200:
        EXPECT_EQ(Get32(r.Body, 4), 65536u);  // last row + 1, clamped
        EXPECT_EQ(Get16(r.Body, 10), 256u);   // last column + 1, clamped
        break;
    }
  }
  const std::vector<std::string> expected = {"MULRK 0:0 len 24", "RK 1:0",         "NUMBER 1:2",   "BLANK 2:3 xf 15",
                                             "BLANK 2:5 xf 15",  "MULBLANK 2:6-7", "RK 3:0",       "NUMBER 3:2",
                                             "BLANK 3:1 xf 15",  "RK 4:0",         "LABELSST 4:1", "RK 4:2"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(rowRecords, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));  // none for row 65536
  // The two cells outside the sheet are counted and reported, not dropped silently.
  EXPECT_EQ(book.BIFF().SkippedCells(), 2);
  EXPECT_EQ(book.Errors().WarningCount(), 1);
}

TEST(BiffWriter, XlrdReadsNumbersTextsAndBlanksBack) {
  TTemplateBook book;
  TXLSCellMMU& cells = book.Cells();
  const double numbers[] = {0,
                            1,
                            -1,
                            1.5,
                            0.015,
                            12.34,
                            536870911,
                            -536870912,
                            1e9 + 1,
                            0.1,
                            1.0 / 3,
                            -2.5e-300,
                            1.7976931348623157e308,
                            0.049999999999999996,
                            123456789.125};
  int col = 0;
  for (double v : numbers) cells.StoreFloat(col++, 0, v, 0);
  const std::vector<std::string> texts = {"plain", "Ünïcödé Latin-1 ÿ", "日本語のテキスト", "emoji 😀 pair", ""};
  col = 0;
  for (const std::string& t : texts)
    if (!t.empty()) cells.StoreString(col++, 1, t, 0);
  // Enough strings for several CONTINUE records, and one long UTF-16 text that
  // starts near the end of a record so that it crosses into the next one.
  std::vector<std::string> many;
  for (int i = 0; i < 3000; ++i) many.push_back("row text " + std::to_string(i) + (i % 7 == 0 ? " ä" : ""));
  for (int i = 0; i < int(many.size()); ++i) cells.StoreString(i % 10, 2 + i / 10, many[size_t(i)], 0);
  std::string longText;
  for (int i = 0; i < 3000; ++i) longText += (i % 2) ? "ж" : "k";
  cells.StoreString(0, 400, longText, 0);
  cells.StoreString(1, 400, "after the long text", 0);
  cells.StoreBlank(2, 400, 0);
  cells.StoreBlank(3, 400, 0);
  const std::string dir = kxtest::NewTempDir();
  const std::string file = book.Save(dir + "/values.xls");

  // The string table spans CONTINUE records, and a CONTINUE opened inside a
  // UTF-16 text starts with the flag byte 1.
  TCompoundFile cf;
  cf.LoadFromFile(file);
  const auto globals = Records(cf.ReadStream("Workbook"));
  int continues = 0;
  bool unicodeContinue = false;
  for (size_t i = 0; i < globals.size(); ++i)
    if (globals[i].Id == 0x003C && i > 0 && (globals[i - 1].Id == 0x00FC || globals[i - 1].Id == 0x003C)) {
      ++continues;
      if (!globals[i].Body.empty() && globals[i].Body[0] == 1) unicodeContinue = true;
    }
  EXPECT_GE(continues, 4);
  EXPECT_TRUE(unicodeContinue);

  std::string expected;
  auto add = [&](int r, int c, int kind, const std::string& v) {
    if (!expected.empty()) expected += "\n";
    expected += "0 " + std::to_string(r) + " " + std::to_string(c) + " " + std::to_string(kind) + " " + v;
  };
  col = 0;
  for (double v : numbers) add(0, col++, 2, DoubleHex(v));
  col = 0;
  for (const std::string& t : texts)
    if (!t.empty()) add(1, col++, 1, Hex(t));
  for (int i = 0; i < int(many.size()); ++i) add(2 + i / 10, i % 10, 1, Hex(many[size_t(i)]));
  add(400, 0, 1, Hex(longText));
  add(400, 1, 1, Hex("after the long text"));
  add(400, 2, 6, "''");
  add(400, 3, 6, "''");
  EXPECT_EQ(XlrdCells(file, dir), expected);
}

TEST(BiffWriter, FileOverSevenMegabytesNeedsDifatAndReadsBack) {
  TTemplateBook book;
  TXLSCellMMU& cells = book.Cells();
  // NUMBER records (no RK form): 18 bytes a cell, about 9.4 MB in all.
  const int rows = 52000, cols = 10;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) cells.StoreFloat(c, r, r + c / 3.0 + 0.1, 0);
  const std::string dir = kxtest::NewTempDir();
  const std::string file = book.Save(dir + "/big.xls");
  EXPECT_GT(kxtest::ReadFile(file).size(), 7u * 1024 * 1024);
  const std::string script = R"PY(
import sys, olefile, xlrd
olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
assert (sh.nrows, sh.ncols) == (52000, 10), (sh.nrows, sh.ncols)
for r in (0, 1, 25000, 51999):
    for c in range(10):
        assert sh.cell_value(r, c) == r + c / 3.0 + 0.1, (r, c, sh.cell_value(r, c))
print('ok')
)PY";
  kxtest::WriteFile(dir + "/big.py", script);
  std::string out;
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 " + dir + "/big.py " + file + " 2>&1", &out), 0) << out;
}

TEST(BiffWriter, FailedSaveLeavesTheTargetAsItWas) {
  TTemplateBook book(false);
  book.Cells().StoreFloat(0, 0, 1, 0);
  book.Cells().StoreError(1, 0, errUnknown, 0);  // no BIFF error code: writing fails
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/target.xls";
  kxtest::WriteFile(file, "previous content");
  try {
    book.Save(file);
    FAIL() << "the save should fail";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid error value in cell 0:1"), std::string::npos) << e.what();
  }
  EXPECT_EQ(kxtest::ReadFile(file), "previous content");
  std::string listing;
  kxtest::RunCommand("ls -A " + dir, &listing);
  EXPECT_EQ(listing, "target.xls\n");
}

TEST(BiffWriter, FontsFormatsAndPaletteFollowTheModel) {
  for (const bool changePalette : {false, true}) {
    TTemplateBook book;
    TWbDataStyleSheet* styles = book.Manager().StyleSheet();
    // A bold font added after the template's fonts (model 6) is BIFF font 5.
    TWbFont* bold = styles->Fonts().Add();
    bold->Assign(*styles->Fonts().GetItems(1));
    bold->SetStyle(FontStyleBit(xfsBold));
    TWbXF* xf = styles->XFs().Add();
    xf->Assign(*styles->XFs().GetItems(16));
    xf->SetFont(bold);
    xf->SetNumFmt(styles->NumFmts().GetItems(10));  // 0.00%
    book.Cells().StoreFloat(0, 0, 0.5, uint16_t(xf->Index));
    book.Cells().StoreFloat(1, 0, 2, 0);
    if (changePalette) book.Manager().Palette().Set(10, 0x00563412);
    const std::string dir = kxtest::NewTempDir();
    const std::string file = book.Save(dir + "/styles.xls");

    int fonts = 0, palettes = 0;
    for (const TRec& r : Records([&] {
           TCompoundFile cf;
           cf.LoadFromFile(file);
           return cf.ReadStream("Workbook");
         }())) {
      if (r.Id == 0x0031) ++fonts;
      if (r.Id == 0x0092) ++palettes;
    }
    EXPECT_EQ(fonts, 5);
    EXPECT_EQ(palettes, changePalette ? 1 : 0);
    const std::string script = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
xf = book.xf_list[sh.cell_xf_index(0, 0)]
font = book.font_list[xf.font_index]
assert font.weight == 700 and font.name == 'Arial', (font.weight, font.name)
assert book.format_map[xf.format_key].format_str == '0.00%', book.format_map[xf.format_key].format_str
assert sh.cell_xf_index(0, 1) == 15
assert book.font_list[book.xf_list[15].font_index].weight == 400
if sys.argv[2] == '1':
    assert book.colour_map[10] == (0x12, 0x34, 0x56), book.colour_map[10]
print('ok')
)PY";
    kxtest::WriteFile(dir + "/styles.py", script);
    std::string out;
    EXPECT_EQ(kxtest::RunCommand(
                  "/usr/bin/python3 " + dir + "/styles.py " + file + (changePalette ? " 1" : " 0") + " 2>&1", &out),
              0)
        << out;
  }
}

TEST(BiffWriter, HyperlinksAndMergedCellsReachXlrd) {
  TTemplateBook book;
  TWbDataWorksheet* sheet = book.Manager().Worksheets()->GetItems(0);
  book.Cells().StoreString(0, 0, "link", 0);
  book.Cells().StoreString(0, 2, "merged", 0);
  auto* url = static_cast<TWbHyperlink*>(sheet->Hyperlinks().AddArea(0, 0, 0, 0));
  url->Kind = 1;
  url->Address = "https://example.org/a?b=1";
  url->Display = "Example";
  url->Tooltip = "tip";
  auto* file = static_cast<TWbHyperlink*>(sheet->Hyperlinks().AddArea(1, 1, 1, 1));
  file->Kind = 2;
  file->Address = "..\\docs\\report.txt";
  sheet->MergedCells().AddArea(0, 2, 3, 4);
  sheet->MergedCells().AddArea(300, 1, 301, 1);  // outside column IV: left out
  const std::string dir = kxtest::NewTempDir();
  const std::string path = book.Save(dir + "/links.xls");
  // xlrd shows a file link's path without its up-level count ("..\\").
  const std::string script = R"PY(
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0)
links = sorted((h.frowx, h.fcolx, h.type, h.url_or_path, h.desc, h.quicktip) for h in sh.hyperlink_list)
assert links == [(0, 0, 'url', 'https://example.org/a?b=1', 'Example', 'tip'),
                 (1, 1, 'local file', 'docs\\report.txt', None, None)], links
assert sh.merged_cells == [(2, 5, 0, 4)], sh.merged_cells
print('ok')
)PY";
  kxtest::WriteFile(dir + "/links.py", script);
  std::string out;
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 " + dir + "/links.py " + path + " 2>&1", &out), 0) << out;
}

// Defined names of the model: the workbook's own link table is made for them
// (a reference per sheet), a built-in name keeps its kind and sheet, and a
// name that went with its sheet keeps its place among the names (formulas
// refer to names by place) as a hidden name standing for #REF!.
TEST(BiffWriter, DefinedNamesReachXlrdInTheirPlaces) {
  TTemplateBook book;
  book.Manager().Worksheets()->Add(-1)->Name = "Second";
  TWbDefinedNames& names = book.Manager().Workbook()->DefinedNames();
  // Area tokens: ptgArea3d, EXTERNSHEET index, rows, columns (absolute).
  auto area = [](uint8_t sheet, uint8_t row1, uint8_t row2, uint8_t col1, uint8_t col2) {
    return std::vector<uint8_t>{255, 0x3B, sheet, 0, row1, 0, row2, 0, col1, 0, col2, 0};
  };
  names.AddName("First", -1)->Compiled = area(0, 0, 1, 0, 0);
  names.AddName("Local", 1)->Compiled = area(1, 0, 0, 0, 0);
  names.AddName("Last", -1)->Compiled = area(1, 0, 0, 1, 1);
  names.AddBuiltIn(bnPrintArea, 0)->Compiled = area(0, 0, 4, 0, 2);
  names.GetItems(1)->Deleted = true;
  const std::string dir = kxtest::NewTempDir();
  const std::string path = book.Save(dir + "/names.xls");
  const std::string script = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
got = []
for n in book.name_obj_list:
    try:
        where = n.area2d(clipped=False)
    except Exception:
        where = None
    got.append((n.name, n.scope, n.hidden, where))
want = [('First', -1, 0, (book.sheet_by_index(0), 0, 2, 0, 1)),
        ('_Deleted_2', -1, 1, None),
        ('Last', -1, 0, (book.sheet_by_index(1), 0, 1, 1, 2)),
        ('Print_Area', 0, 0, (book.sheet_by_index(0), 0, 5, 0, 3))]
assert got == want, got
print('ok')
)PY";
  kxtest::WriteFile(dir + "/names.py", script);
  std::string out;
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 " + dir + "/names.py " + path + " 2>&1", &out), 0) << out;
}
