// The reader on workbooks written by other programs at test time (LibreOffice
// and Python's xlwt), checked cell by cell against xlrd; and on the generated
// empty-workbook template.
#include <gtest/gtest.h>

#include "spreadsheet/BIFF_RecordStorage.h"
#include "spreadsheet/BIFF_SheetData.h"
#include "tests/spreadsheet/biff_read/BiffReadSupport.h"
#include "tests/support/TestEnv.h"

using namespace biffread;

namespace {

// A nonzero exit code fails the test with the command and its output, but the test goes on and the
// output is still returned.
std::string Shell(const std::string& command) {
  std::string out;
  int rc = kxtest::RunCommand(command, &out);
  EXPECT_EQ(rc, 0) << command << "\n" << out;
  return out;
}

// The script is written into the test's own directory on each call. stderr is dropped, so only the
// dump is compared.
std::string XlrdDump(const std::string& dir, const std::string& file) {
  kxtest::WriteFile(dir + "/dump.py", kXlrdDump);
  std::string out;
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 " + dir + "/dump.py " + file + " 2>/dev/null", &out), 0) << out;
  return out;
}

// A workbook with what LibreOffice keeps in an .xls: numbers, texts (Latin,
// Cyrillic, CJK, a long one), booleans, errors, formulas, several sheets, one
// hidden; and enough text that the shared strings need CONTINUE records with
// UTF-16 strings across a boundary.
const char* kOpenpyxlSource =
    "import sys, openpyxl\n"
    "wb = openpyxl.Workbook()\n"
    "ws = wb.active\n"
    "ws.title = 'Mixed'\n"
    "ws.append(['id', 'name', 'price', 'flag', 'when'])\n"
    "for i in range(1, 400):\n"
    "    ws.append([i, 'Zeile %d \\u0436\\u00e9\\u4e2d ' % i + 'x' * (i % 37), i * 1.25 - 0.001, i % 2 == 0, 40000 + i])\n"
    "ws['G1'] = '=SUM(A2:A400)'\n"
    "ws['G2'] = '=1/0'\n"
    "ws['G3'] = '=\"joined \" & B2'\n"
    "ws['G4'] = 1e-300\n"
    "ws['G5'] = -123456789.125\n"
    "ws['H1'] = 'long ' + '\\u00fc' * 3000\n"
    "s2 = wb.create_sheet('Second')\n"
    "s2['B2'] = 'second sheet'\n"
    "s3 = wb.create_sheet('Hidden')\n"
    "s3.sheet_state = 'hidden'\n"
    "s3['A1'] = 3.5\n"
    "wb.save(sys.argv[1])\n";

// openpyxl writes an .xlsx, and soffice converts it with the given filter into dir/out. The user
// installation inside dir keeps soffice away from any existing profile. The returned path is not
// checked here, so callers assert that it exists.
std::string LibreOfficeXls(const std::string& dir, const std::string& filter, const std::string& name) {
  // LibreOffice writes Excel 97 and later only.
  kxtest::WriteFile(dir + "/make.py", kOpenpyxlSource);
  Shell("/usr/bin/python3 " + dir + "/make.py " + dir + "/" + name + ".xlsx");
  Shell("cd " + dir + " && soffice -env:UserInstallation=file://" + dir + "/lo --headless --convert-to '" + filter +
        "' --outdir " + dir + "/out " + dir + "/" + name + ".xlsx >/dev/null 2>&1");
  return dir + "/out/" + name + ".xls";
}

}  // namespace

// The dump of the converted file must equal xlrd's line for line, and the same must hold again
// after the workbook is saved.
TEST(BiffReaderInterop, LibreOfficeWorkbookReadsAsXlrdReadsIt) {
  std::string dir = kxtest::NewTempDir();
  std::string file = LibreOfficeXls(dir, "xls:MS Excel 97", "lo97");
  ASSERT_TRUE(kxtest::FileExists(file));
  TBook b;
  b.LoadFile(file);
  EXPECT_EQ(b.Book->Version(), xvExcel97);
  std::string ours = DumpCells(b.Model);
  EXPECT_EQ(ours, XlrdDump(dir, file));
  std::string umlauts;
  for (int i = 0; i < 3000; ++i) umlauts += "\xC3\xBC";
  EXPECT_NE(ours.find("s:long " + umlauts + "\n"), std::string::npos);
  // Index 2 is the sheet named 'Hidden'. Both the model state and the reader's sheet entry must
  // show it as hidden.
  EXPECT_EQ(b.Model.Worksheets()->GetItems(2)->State, 1);
  EXPECT_EQ(b.Book->GetSheet(2)->Hidden, hsHidden);
  // Written back, xlrd finds the same cells.
  b.Save(dir + "/back.xls");
  // The saved copy is compared with our first dump, so the writer must keep every cell the reader
  // found.
  EXPECT_EQ(XlrdDump(dir, dir + "/back.xls"), ours);
}

TEST(BiffReaderInterop, Excel5WorkbookReadsAsXlrdReadsIt) {
  // No program at hand writes Excel 5 any more: the records are made here
  // and xlrd checks that they are what an Excel 5 file holds.
  std::string dir = kxtest::NewTempDir();
  // A short alias, so the many record bodies below stay readable.
  auto words = [](std::initializer_list<uint16_t> v) { return Words(v); };
  std::string f64;
  PutF64(f64, -2.75);
  std::string rk;
  // The expected dump below shows this RK value reading as the number 100 in cell 2,0.
  PutU32(rk, 0x00000192);
  std::string styles = Rec(0x0031, words({200, 0, 0x7FFF, 400, 0}) + std::string(4, '\0') +
                                       "\x05"
                                       "Arial");
  for (int i = 0; i < 21; ++i)  // style XFs 0-14, the cell XF 15, five more style XFs
    styles += Rec(0x00E0, words({0, 0, uint16_t(i == 15 ? 0x0001 : 0xFFF5), 0x20, 0x20C0, 0, 0, 0}));
  // The Excel 5 BOF has first word 0x0500 and type 5, with two zero words instead of the four-word
  // form that Bof builds.
  std::string globalsHead = Rec(0x0809, words({0x0500, 5, 0, 0})) + Rec(0x0042, words({1252})) + styles;
  // The label's length word 6 counts the six 8-bit bytes. The literal is split so the letter e is
  // not swallowed by the hex escape before it.
  std::string sheet = Rec(0x0809, words({0x0500, 0x10, 0, 0})) + Rec(0x0200, words({0, 3, 0, 2, 0})) +
                      Rec(0x0204, words({0, 0, 15, 6}) +
                                      "Gr\xFC\xDF"
                                      "e!") +
                      Rec(0x0203, words({1, 1, 15}) + f64) + Rec(0x027E, words({2, 0, 15}) + rk) +
                      Rec(0x0205, words({2, 1, 15}) + std::string("\x01\x00", 2)) + Rec(0x000A, "");
  // Four zero bytes hold the sheet offset, patched below. The third of the next three bytes is 7,
  // the length of "Tabelle".
  std::string boundSheetBody = std::string(4, '\0') + std::string("\x00\x00\x07", 3) + "Tabelle";
  // The sheet's BOF follows the globals head, this record's 4-byte header and body, and the 4-byte
  // empty end record. Only the low 16 bits are patched in, so sheetPos must stay below 65536.
  std::size_t sheetPos = globalsHead.size() + 4 + boundSheetBody.size() + 4;
  boundSheetBody[0] = char(sheetPos & 0xFF);
  boundSheetBody[1] = char(sheetPos >> 8);
  std::string records = globalsHead + Rec(0x0085, boundSheetBody) + Rec(0x000A, "") + sheet;
  TCompoundFileWriter w;
  // 4096 zero bytes follow the records in the "Book" stream. The expected dump shows that they add
  // no cells or sheets.
  w.AddStream("Book", records + std::string(4096, '\0'));
  w.SaveToFile(dir + "/b5.xls");
  TBook b;
  b.LoadFile(dir + "/b5.xls");
  EXPECT_EQ(b.Book->Version(), xvExcel50);
  std::string ours = DumpCells(b.Model);
  // The high bytes of the label come out as the two-byte UTF-8 sequences here.
  EXPECT_EQ(ours,
            "sheet Tabelle\n0,0 s:Gr\xC3\xBC\xC3\x9F"
            "e!\n1,1 n:-2.75\n2,0 n:100\n2,1 b:1\n");
  EXPECT_EQ(ours, XlrdDump(dir, dir + "/b5.xls"));
  // Written again it is a BIFF8 workbook through and through.
  b.Save(dir + "/b8.xls");
  EXPECT_EQ(XlrdDump(dir, dir + "/b8.xls"), ours);
  kxtest::WriteFile(dir + "/kind.py",
                    "import sys, xlrd, olefile\n"
                    "b = xlrd.open_workbook(sys.argv[1])\n"
                    "f = olefile.OleFileIO(sys.argv[1])\n"
                    "print(b.biff_version, f.exists('Workbook'), f.exists('Book'))\n");
  // xlrd must report BIFF version 80, with a "Workbook" stream and no "Book" stream.
  EXPECT_EQ(Shell("/usr/bin/python3 " + dir + "/kind.py " + dir + "/b8.xls"), "80 True False\n");
}

TEST(BiffReaderInterop, XlwtWorkbookReadsAsXlrdReadsIt) {
  std::string dir = kxtest::NewTempDir();
  std::string script =
      "import sys, xlwt\n"
      "wb = xlwt.Workbook(encoding='utf-8')\n"
      "ws = wb.add_sheet('Rk und Text')\n"
      "for r in range(300):\n"
      "    ws.write(r, 0, r)\n"
      "    ws.write(r, 1, r / 100.0)\n"
      "    ws.write(r, 2, r * 1000003)\n"
      "    ws.write(r, 3, u'Text \\u20ac %d' % (r % 50))\n"
      "    ws.write(r, 4, r % 3 == 0)\n"
      "ws.write(0, 6, xlwt.Formula('A2+A3'))\n"
      "ws.write_rich_text(1, 6, [u'plain ', (u'bold', xlwt.easyfont('bold true'))])\n"
      "ws.write_merge(2, 3, 6, 7, u'merged')\n"
      "ws2 = wb.add_sheet(u'Zweite \\u00e4')\n"
      "ws2.write(5, 255, 1.5)\n"
      "ws2.write(65535, 0, u'last row')\n"
      "wb.save(sys.argv[1])\n";
  kxtest::WriteFile(dir + "/make.py", script);
  Shell("/usr/bin/python3 " + dir + "/make.py " + dir + "/w.xls");
  TBook b;
  b.LoadFile(dir + "/w.xls");
  // The xlwt file has RK numbers, texts, booleans, a formula, rich text and cells at column 255
  // and row 65535; all must dump as xlrd dumps them.
  EXPECT_EQ(DumpCells(b.Model), XlrdDump(dir, dir + "/w.xls"));
  TWbMergedCells& merged = b.Model.Worksheets()->GetItems(0)->MergedCells();
  ASSERT_EQ(merged.Count(), 1);
  // write_merge(2, 3, 6, 7) must give the one area {2, 3, 6, 7}, and no other write may add a
  // merged area.
  EXPECT_EQ(merged.GetItems(0)->AsRect(), (TXLSCellArea{2, 3, 6, 7}));
}

TEST(BiffReaderInterop, GeneratedTemplateReadsIntoTheDescribedLists) {
  TBook b;
  b.LoadFile(std::string(KX_XLS_TEMPLATE_DIR) + "/Empty.xls");
  std::vector<uint16_t> globals;
  // The globals' record ids are collected in list order and compared as a whole, so an added,
  // dropped or moved record fails the test.
  for (int i = 0; i < b.Book->Records().Count(); ++i) globals.push_back(b.Book->Records().Items(i)->RecId);
  EXPECT_EQ(globals, (std::vector<uint16_t>{0x0809, 0x00E1, 0x00C1, 0x00E2, 0x005C, 0x0042, 0x0161, 0x013D,
                                            0x013D, 0x009C, 0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC, 0x003D,
                                            0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA, 0x8001, 0x0160,
                                            0x8002, 0x008C, 0x01C1, 0x8003, 0x8004, 0x8005, 0x000A}));
  // Offset 4 of the BOF body is its third word, the place where Bof writes 6319.
  EXPECT_EQ(TBIFFBodyReader(b.Book->Records().BOF()->Body()).U16(4), 6319);
  EXPECT_EQ(b.Book->Records().Items(7)->Length, 2);  // TABID as read
  EXPECT_EQ(b.Book->Records().Items(8)->Length, 0);  // TABID default
  ASSERT_EQ(b.Book->Sheets().Count(), 1);
  TRecordStorageSheet& sheet = b.Book->GetSheet(0)->Records();
  // A fresh sheet list with defaults applied gives the expected id at each index. The index is
  // streamed so a failure shows which slot differs.
  TRecordStorageSheet defaults;
  defaults.ApplyDefaults();
  ASSERT_EQ(sheet.Count(), 27);
  for (int i = 0; i < 27; ++i) EXPECT_EQ(sheet.Items(i)->RecId, defaults.Items(i)->RecId) << i;
  ASSERT_EQ(b.Model.Worksheets()->Count(), 1);
  EXPECT_EQ(b.Model.Worksheets()->GetItems(0)->Name, "Sheet1");
  TWbFonts& fonts = b.Model.StyleSheet()->Fonts();
  ASSERT_EQ(fonts.Count(), 6);
  // Only fonts 1 to 4 are checked by name. Font 5 must be the placeholder.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(fonts.GetItems(i)->Name(), "Arial");
  EXPECT_TRUE(fonts.GetItems(5)->BIFFPlaceholder());
  EXPECT_EQ(b.Model.StyleSheet()->XFs().Count(), 22);
  EXPECT_EQ(b.Book->Styles().Count(), 6);
  TWbNumberFormats& fmts = b.Model.StyleSheet()->NumFmts();
  std::vector<int> changed;
  for (int i = 0; i < fmts.Count(); ++i)
    if (fmts.GetItems(i)->BuiltinChanged()) changed.push_back(i);
  // These are the indexes of built-in number formats whose string the template changes; one of
  // them is checked in full below.
  EXPECT_EQ(changed, (std::vector<int>{5, 6, 7, 8, 41, 42, 43, 44}));
  EXPECT_EQ(fmts.GetItems(5)->FormatString(), "#,##0\\ \"kr\";\\-#,##0\\ \"kr\"");
}
