// The BIFF8 reader on record streams made here: cells, strings, styles, the
// record lists it leaves for the writer, and every record it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/rtl/Utf.h"
#include "spreadsheet/BIFF_Reader.h"
#include "spreadsheet/BIFF_RecordStorage.h"
#include "spreadsheet/BIFF_SheetData.h"
#include "tests/spreadsheet/biff_read/BiffReadSupport.h"
#include "tests/support/TestEnv.h"

using namespace biffread;

namespace {

std::string Cell(uint16_t id, uint16_t row, uint16_t col, uint16_t xf, const std::string& rest) {
  return Rec(id, Words({row, col, xf}) + rest);
}

std::string F64(double v) {
  std::string b;
  PutF64(b, v);
  return b;
}

std::string U32(uint32_t v) {
  std::string b;
  PutU32(b, v);
  return b;
}

std::string Str16(const std::string& utf8) {  // u16 count, flag 1, UTF-16
  std::string w = Utf8ToUtf16LEBytes(utf8);
  return Words({uint16_t(w.size() / 2)}) + "\x01" + w;
}

std::string Font(const std::string& name, uint16_t height = 200, uint16_t weight = 400) {
  std::string b = Words({height, 0, 0x7FFF, weight, 0}) + std::string(4, '\0');
  b.push_back(char(name.size()));
  b.push_back('\0');
  return Rec(0x0031, b + name);
}

std::string Xf(uint16_t font, uint16_t format) {
  return Rec(0x00E0, Words({font, format, 0x0001}) + std::string("\x20\x00\x00\x00", 4) + std::string(8, '\0') +
                         Words({0x20C0}));
}

std::string Sst(const std::vector<std::string>& pieces) {  // first piece: SST body, the rest CONTINUE bodies
  std::string r = Rec(0x00FC, pieces[0]);
  for (std::size_t i = 1; i < pieces.size(); ++i) r += Rec(0x003C, pieces[i]);
  return r;
}

std::string Globals(const std::string& middle, const std::vector<std::string>& sheets = {"Data"}) {
  std::string r = Bof(5) + middle;
  for (auto& s : sheets) r += BoundSheet(s);
  return r + Rec(0x000A, "");
}

std::string Sheet(const std::string& records) { return Bof(0x10) + records + Rec(0x000A, ""); }

std::vector<uint16_t> Ids(const TBaseRecordStorage& s) {
  std::vector<uint16_t> ids;
  for (int i = 0; i < s.Count(); ++i) ids.push_back(s.Items(i)->RecId);
  return ids;
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::string Wrapped(int recNo, uint16_t id, std::size_t offset, const std::string& inner) {
  char head[80];
  std::snprintf(head, sizeof head, "Error on reading record # %d, %.4X Offs: %.8X", recNo, id, unsigned(offset));
  return std::string(head) + "\r" + inner;
}

}  // namespace

TEST(BiffReader, CellsOfEveryKindReachTheModel) {
  std::string sst = U32(3) + U32(2) + Words({3}) + std::string("\x00", 1) + "abc" + Str16("\xD0\x96\xE2\x82\xAC");
  std::string records =
      Globals(Sst({sst})) +
      Sheet(Cell(0x0203, 0, 0, 0, F64(1.25)) + Cell(0x027E, 0, 1, 0, U32(0x00000193)) + Cell(0x00FD, 1, 0, 0, U32(1)) +
            Cell(0x00FD, 1, 1, 0, U32(0)) + Cell(0x0204, 2, 0, 0, Str16("label \xC3\xA9")) +
            Cell(0x0205, 3, 0, 0, std::string("\x01\x00", 2)) + Cell(0x0205, 3, 1, 0, std::string("\x07\x01", 2)) +
            Rec(0x00BD, Words({4, 2}) + Words({0}) + U32(0x3FF00000) + Words({0}) + U32(0xFFFFFFFE) + Words({3})) +
            Rec(0x00BE, Words({5, 0, 0, 0, 0, 2})) +
            // A formula with a number result, one with a text result in STRING.
            Cell(0x0006, 6, 0, 0, F64(42) + Words({0}) + U32(0) + Words({3}) + std::string("\x1E\x2A\x00", 3)) +
            Cell(0x0006, 6, 1, 0,
                 std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + Words({0}) + U32(0) + Words({3}) +
                     std::string("\x1E\x01\x00", 3)) +
            Rec(0x0207, Str16("from formula")));
  TBook b;
  b.LoadBytes(Xls(records));
  EXPECT_EQ(DumpCells(b.Model),
            "sheet Data\n"
            "0,0 n:1.25\n0,1 n:1\n"
            "1,0 s:\xD0\x96\xE2\x82\xAC\n1,1 s:abc\n"
            "2,0 s:label \xC3\xA9\n"
            "3,0 b:1\n3,1 e:7\n"
            "4,2 n:1\n4,3 n:-1\n"
            "6,0 n:42\n6,1 s:from formula\n");
  ASSERT_EQ(b.Book->Sheets().Count(), 1);
  EXPECT_EQ(b.Book->GetSheet(0)->GetName(), "Data");
  EXPECT_TRUE(b.Book->GetSheet(0)->IsRead);
  EXPECT_EQ(b.Book->Version(), xvExcel97);
  // MULBLANK made blank cells in the store.
  TXLSCellItem c;
  ASSERT_TRUE(b.Model.Worksheets()->GetItems(0)->Cells().FindCell(1, 5, c));
  EXPECT_EQ(TXLSCellMMU::CellType(c), xctBlank);
}

TEST(BiffReader, SharedStringsJoinContinuePiecesByTheirRealLength) {
  // One string of 9,000 characters split after 100 8-bit characters into a
  // UTF-16 piece, one that starts inside a short piece, and rich text runs
  // that continue without a flag byte.
  std::string longText(100, 'a');
  std::u16string tail(8900, u'\x0416');
  std::string piece1 = U32(3) + U32(3) + Words({9000}) + std::string("\x00", 1) + longText;
  std::string piece2 = std::string("\x01", 1);
  for (char16_t ch : tail) piece2 += std::string{char(ch & 0xFF), char(ch >> 8)};
  piece2 += Words({2}) + std::string("\x00", 1) + "x";
  std::string piece3 = std::string("\x00", 1) + "y" + Words({5}) + std::string("\x08", 1) + Words({1}) + "hello";
  std::string piece4 = Words({1, 1});  // the run: from character 1, BIFF font 1
  TBook b;
  b.LoadBytes(
      Xls(Globals(Font("Arial") + Font("Bold", 200, 700) + Sst({piece1, piece2, piece3, piece4}), {"S"}) +
          Sheet(Cell(0x00FD, 0, 0, 0, U32(0)) + Cell(0x00FD, 0, 1, 0, U32(1)) + Cell(0x00FD, 0, 2, 0, U32(2)))));
  std::string expectedLong = longText + Utf16ToUtf8(tail);
  EXPECT_EQ(DumpCells(b.Model), "sheet S\n0,0 s:" + expectedLong + "\n0,1 s:xy\n0,2 s:hello\n");
  TWbDataSST* sst = b.Model.SST();
  TXLSString* rich = sst->GetItems(2);
  ASSERT_EQ(rich->RunCount(), 1);
  EXPECT_EQ(sst->GetFontRuns(rich)[0].Index, 1);
  EXPECT_EQ(sst->GetFontRuns(rich)[0].Font->Name(), "Bold");
}

TEST(BiffReader, FontsKeepTheirBiffNumbersThroughThePlaceholder) {
  std::string fonts;
  for (const char* n : {"F0", "F1", "F2", "F3", "F5", "F6"}) fonts += Font(n);
  std::string records = Globals(fonts + Xf(5, 0) + Xf(3, 0) + Xf(0, 0)) + Sheet("");
  for (int extra : {0, 2}) {
    // Also when the model's font list does not start with the default font alone.
    TBook b;
    for (int i = 0; i < extra; ++i) b.Model.StyleSheet()->Fonts().Add()->SetName("earlier");
    b.LoadBytes(Xls(records));
    TWbFonts& f = b.Model.StyleSheet()->Fonts();
    ASSERT_EQ(f.Count(), 1 + extra + 7);
    int placeholders = 0;
    for (int i = 0; i < f.Count(); ++i) placeholders += f.GetItems(i)->BIFFPlaceholder();
    EXPECT_EQ(placeholders, 1);
    EXPECT_TRUE(f.GetItems(5 + extra)->BIFFPlaceholder());
    TWbXFs& xfs = b.Model.StyleSheet()->XFs();
    ASSERT_EQ(xfs.Count(), 4);
    EXPECT_EQ(xfs.GetItems(1)->Font()->Name(), "F5");
    EXPECT_EQ(xfs.GetItems(2)->Font()->Name(), "F3");
    EXPECT_EQ(xfs.GetItems(3)->Font()->Name(), "F0");
    EXPECT_FALSE(f.GetItems(5 + extra)->Equal(f.GetItems(1 + extra)));
  }
}

TEST(BiffReader, RecordListsKeepTheFileOrderWithSlotsAndDefaults) {
  // A sheet without DEFAULTROWHEIGHT, GUTS and most other records still gets
  // them at their default places; an unknown record of 8,300 bytes is kept whole.
  std::string big(8300, '\x5A');
  std::string records = Globals(Rec(0x00E1, Words({1200})) + Rec(0x0088, big)) +
                        Sheet(Rec(0x0081, Words({0x04C1})) + Rec(0x00A0, Words({1, 1})) +
                              Rec(0x0200, U32(0) + U32(0) + Words({0, 0, 0})));
  // Bytes after the EOF of the last sheet are never read.
  records += Rec(0x8001, "");
  TBook b;
  b.LoadBytes(Xls(records));
  TRecordStorageGlobals& g = b.Book->Records();
  EXPECT_EQ(Ids(g), (std::vector<uint16_t>{0x0809, 0x00E1, 0x0088, 0x005C, 0x0042, 0x0161, 0x013D, 0x009C, 0x0019,
                                           0x0012, 0x0013, 0x01AF, 0x003D, 0x0040, 0x008D, 0x0022, 0x000E, 0x01B7,
                                           0x00DA, 0x8001, 0x8002, 0x008C, 0x01C1, 0x8003, 0x8004, 0x8005, 0x000A}));
  EXPECT_EQ(g.Items(2)->Data, big);
  TRecordStorageSheet& s = b.Book->GetSheet(0)->Records();
  EXPECT_EQ(Ids(s),
            (std::vector<uint16_t>{0x0809, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002B, 0x002A, 0x0082,
                                   0x0080, 0x0225, 0x0081, 0x00A0, 0x8101, 0x8102, 0x8103, 0x0083, 0x0084, 0x00A1,
                                   0x0012, 0x0055, 0x0200, 0x8104, 0x8105, 0x023E, 0x8106, 0x000A}));
}

// A chart embedded in a sheet is a substream of its own (BOF to EOF) among the
// sheet's drawing records. Only the four BOF ids start one: the chart's
// MARKERFORMAT (0x1009) is an ordinary record. The chart, the drawing records
// around it and the sheet's later records come out as they went in, and the
// records of the chart that share an id with a sheet's own (HEADER, SETUP,
// DIMENSIONS, PROTECT) are not taken for the sheet's.
TEST(BiffReader, AChartOfASheetGoesThroughWholeInItsPlace) {
  const std::string chart = Rec(0x0809, Words({0x0600, 0x20, 6319, 1997}) + U32(0x80C9) + U32(0x0106)) +
                            Rec(0x0014, "") + Rec(0x00A1, std::string(34, '\x07')) + Rec(0x0012, Words({1})) +
                            Rec(0x1009, std::string(20, '\x09')) + Rec(0x0200, U32(1) + U32(9) + Words({2, 7, 0})) +
                            Rec(0x000A, "");
  const std::string drawing = Rec(0x00EC, std::string(40, '\x0F')) + Rec(0x005D, std::string(26, '\x05')) + chart +
                              Rec(0x01B6, std::string(18, '\x01')) + Rec(0x003C, "text");
  // The window record and the selection as this program writes them too.
  const std::string window = Rec(0x023E, Words({0x06B6, 0, 0, 64, 0, 0, 0, 0, 0})) +
                             Rec(0x001D, "\x03" + Words({0, 0, 0, 1, 0, 0}) + std::string(2, '\0'));
  const std::string codeName = Rec(0x01BA, Str16("Sheet1"));
  const std::string records = Globals("", {"F", "After"}) +
                              Sheet(Rec(0x0200, U32(0) + U32(1) + Words({0, 1, 0})) + Cell(0x0203, 0, 0, 15, F64(1.5)) +
                                    drawing + window + codeName) +
                              Sheet(Cell(0x0203, 0, 0, 15, F64(2.5)));
  TBook b;
  b.LoadBytes(Xls(records));
  ASSERT_EQ(b.Book->Sheets().Count(), 2);
  const std::vector<uint16_t> ids = Ids(b.Book->GetSheet(0)->Records());
  ASSERT_GE(ids.size(), 16u);
  EXPECT_EQ(std::vector<uint16_t>(ids.end() - 16, ids.end()),
            (std::vector<uint16_t>{0x8105, 0x00EC, 0x005D, 0x0809, 0x0014, 0x00A1, 0x0012, 0x1009, 0x0200, 0x000A,
                                   0x01B6, 0x003C, 0x023E, 0x8106, 0x01BA, 0x000A}));
  const std::string file = kxtest::NewTempDir() + "/chart.xls";
  b.Save(file);
  TCompoundFile saved;
  saved.LoadFromFile(file);
  const std::string stream = saved.ReadStream("Workbook");
  EXPECT_NE(stream.find(drawing), std::string::npos);
  EXPECT_NE(stream.find(window + codeName + Rec(0x000A, "")), std::string::npos);
  TBook again;
  again.LoadFile(file);
  ASSERT_EQ(again.Book->Sheets().Count(), 2);
  EXPECT_EQ(again.Model.Worksheets()->GetItems(1)->Name, "After");
}

// What a sheet holds beside its cells comes out as it went in, each group
// where the format puts it in a worksheet: the protection records (with the
// password hash) as read, the auto-filter after DEFCOLWIDTH, the drawings,
// objects, text boxes and notes before WINDOW2 even when the merged cells and
// the validations stood before them (as LibreOffice writes them), the
// conditional formats (with their Excel 2007 form and its CONTINUEFRT12) after
// the merged cells (with the empty 0xFFFF record LibreOffice writes after a
// CONDFMT whose format BIFF8 cannot hold), the validations after them, and
// SHEETPROTECTION as read.
TEST(BiffReader, ASheetsProtectionFeaturesAndObjectsComeOutInTheirPlaces) {
  const std::string protection = Rec(0x0012, Words({1})) + Rec(0x0063, Words({1})) + Rec(0x00DD, Words({1})) +
                                 Rec(0x0013, Words({0xCF75}));
  const std::string filter = Rec(0x009B, "") + Rec(0x009D, Words({2})) +
                             Rec(0x009E, Words({0, 0x0004}) + std::string(20, '\x11')) +
                             Rec(0x003C, std::string(6, '\x22'));
  const std::string merged = Rec(0x00E5, Words({1, 0, 0, 0, 2}));
  const std::string validations = Rec(0x01B2, Words({0, 0, 0, 0, 0}) + U32(0xFFFFFFFF) + U32(1)) +
                                  Rec(0x01BE, std::string(30, '\x33'));
  const std::string objects = Rec(0x00EC, std::string(40, '\x0F')) + Rec(0x005D, std::string(26, '\x05')) +
                              Rec(0x01B6, std::string(18, '\x01')) + Rec(0x003C, "text") +
                              Rec(0x003C, std::string(16, '\0')) + Rec(0x001C, std::string(14, '\x02')) +
                              Rec(0x00ED, std::string(12, '\x0E'));
  const std::string window = Rec(0x023E, Words({0x06B6, 0, 0, 64, 0, 0, 0, 0, 0})) +
                             Rec(0x001D, "\x03" + Words({0, 0, 0, 1, 0, 0}) + std::string(2, '\0'));
  const std::string formats = Rec(0x01B0, std::string(22, '\x44')) + Rec(0x01B1, std::string(19, '\x55')) +
                              Rec(0x01B0, std::string(22, '\x45')) + Rec(0xFFFF, "") +
                              Rec(0x087A, std::string(30, '\x66')) + Rec(0x087F, std::string(12, '\x77'));
  const std::string sheetProtection = Rec(
      0x0867, Words({0x0867, 0, 0, 0, 0, 0, 2}) + "\x01" + U32(0xFFFFFFFF) + Words({0x4400, 0}));
  const std::string records = Globals("", {"Prot", "Plain"}) +
                              Sheet(Rec(0x00A1, std::string(34, '\0')) + protection + filter + Rec(0x0055, Words({8})) +
                                    Rec(0x0200, U32(0) + U32(1) + Words({0, 1, 0})) + Cell(0x0203, 0, 0, 15, F64(1.5)) +
                                    merged + validations + objects + window + sheetProtection + formats) +
                              Sheet(Cell(0x0203, 0, 0, 15, F64(2.5)));
  TBook b;
  b.LoadBytes(Xls(records));
  EXPECT_TRUE(b.Model.Worksheets()->GetItems(0)->SheetProtection.Sheet);
  EXPECT_EQ(b.Model.Worksheets()->GetItems(0)->SheetProtection.Password, 0xCF75);
  const std::string file = kxtest::NewTempDir() + "/features.xls";
  b.Save(file);
  TCompoundFile saved;
  saved.LoadFromFile(file);
  const std::string stream = saved.ReadStream("Workbook");
  const std::string head = protection + Rec(0x0055, Words({8})) + filter;
  const std::size_t at = stream.find(head);
  ASSERT_NE(at, std::string::npos) << "protection and auto-filter";
  EXPECT_EQ(stream.substr(at + head.size(), 2), Words({0x0200}));
  const std::string tail = objects + window + merged + formats + validations + sheetProtection + Rec(0x000A, "");
  EXPECT_NE(stream.find(tail), std::string::npos) << "objects, window and features";
  // The sheet without any of them gets none, and a file read again keeps them.
  std::vector<uint16_t> plain;
  for (std::size_t pos = stream.rfind(Bof(0x10).substr(0, 6)); pos + 4 <= stream.size();) {
    plain.push_back(uint16_t(uint8_t(stream[pos]) | uint8_t(stream[pos + 1]) << 8));
    pos += 4 + (uint8_t(stream[pos + 2]) | uint8_t(stream[pos + 3]) << 8);
  }
  for (const uint16_t id : {0x0012, 0x0013, 0x009D, 0x00EC, 0x01B0, 0x01B2, 0x0867})
    EXPECT_EQ(std::count(plain.begin(), plain.end(), id), 0) << id;
  TBook again;
  again.LoadFile(file);
  const std::string copy = kxtest::NewTempDir() + "/again.xls";
  again.Save(copy);
  TCompoundFile savedAgain;
  savedAgain.LoadFromFile(copy);
  const std::string streamAgain = savedAgain.ReadStream("Workbook");
  EXPECT_NE(streamAgain.find(head), std::string::npos);
  EXPECT_NE(streamAgain.find(tail), std::string::npos);
}

// A chart sheet of its own between two worksheets, shown in the workbook
// window, and a name of the worksheet after it: the chart sheet's substream
// comes out record for record in its place with its name, the window still
// shows it, and the name still belongs to the worksheet after it. BOUNDSHEET
// offsets point at each sheet's BOF.
TEST(BiffReader, AChartSheetGoesThroughWholeInItsPlace) {
  const std::string chart = Rec(0x0809, Words({0x0600, 0x20, 6319, 1997}) + U32(0x80C9) + U32(0x0106)) +
                            Rec(0x0014, "") + Rec(0x1001, Words({0})) + Rec(0x1002, std::string(16, '\x03')) +
                            Rec(0x1033, "") + Rec(0x1009, std::string(20, '\x09')) + Rec(0x1034, "") +
                            Rec(0x023E, Words({0, 0, 0, 64, 0})) + Rec(0x000A, "");
  const std::string chartSheet = Rec(0x0085, U32(0) + std::string("\x00\x02\x01\x00", 4) + "C");
  // Active tab 1 and first tab 1: the chart sheet.
  const std::string window = Rec(0x003D, Words({0, 0, 9000, 6000, 0x38, 1, 1, 1, 600}));
  // "Nm" of the third sheet ("B"), whose formula is the number 5.
  const std::string name = Rec(0x0018, Words({0}) + std::string("\x00\x02", 2) + Words({3, 0, 3}) +
                                           std::string(4, '\0') + std::string("\x00Nm", 3) + "\x1E" + Words({5}));
  const std::string records = Bof(5) + window + BoundSheet("A") + chartSheet + BoundSheet("B") + name +
                              Rec(0x000A, "") + Sheet(Cell(0x0203, 0, 0, 15, F64(1.5))) + chart +
                              Sheet(Cell(0x0203, 0, 0, 15, F64(2.5)));
  TBook b;
  b.LoadBytes(Xls(records));
  ASSERT_EQ(b.Book->Sheets().Count(), 2);
  const std::string file = kxtest::NewTempDir() + "/chart-sheet.xls";
  b.Save(file);
  TCompoundFile saved;
  saved.LoadFromFile(file);
  const std::string stream = saved.ReadStream("Workbook");
  struct TRecord {
    uint16_t Id;
    std::string Body;
    std::size_t At;
  };
  std::vector<TRecord> written;
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    const uint16_t id = uint16_t(uint8_t(stream[at]) | uint8_t(stream[at + 1]) << 8);
    const std::size_t size = uint8_t(stream[at + 2]) | uint8_t(stream[at + 3]) << 8;
    written.push_back({id, stream.substr(at + 4, size), at});
    at += 4 + size;
    if (id == 0x0000 && size == 0) break;
  }
  auto u16 = [](const std::string& body, std::size_t at) {
    return unsigned(uint8_t(body[at]) | uint8_t(body[at + 1]) << 8);
  };
  std::vector<std::string> sheets;  // name, kind and what its offset points at
  for (const TRecord& r : written)
    if (r.Id == 0x0085) {
      const std::size_t offset = std::size_t(u16(r.Body, 0) | u16(r.Body, 2) << 16);
      const std::string bof = offset + 8 <= stream.size() ? stream.substr(offset, 8) : "";
      sheets.push_back(Utf16LEBytesToUtf8(r.Body.substr(8)) + " kind " + std::to_string(u16(r.Body, 4)) + " BOF " +
                       std::to_string(bof.size() == 8 ? u16(bof, 0) : 0) + "/" +
                       std::to_string(bof.size() == 8 ? u16(bof, 6) : 0));
    }
  EXPECT_EQ(sheets,
            (std::vector<std::string>{"A kind 0 BOF 2057/16", "C kind 512 BOF 2057/32", "B kind 0 BOF 2057/16"}));
  const std::size_t at = stream.find(chart);
  ASSERT_NE(at, std::string::npos);
  for (const TRecord& r : written) {
    if (r.Id == 0x003D) {
      EXPECT_EQ(std::to_string(u16(r.Body, 10)) + "/" + std::to_string(u16(r.Body, 12)), "1/1");
    }
    if (r.Id == 0x0018) {
      EXPECT_EQ(u16(r.Body, 8), 3u);  // the name's sheet, counted from 1
    }
  }
  TBook again;
  again.LoadFile(file);
  ASSERT_EQ(again.Book->Sheets().Count(), 2);
  ASSERT_EQ(again.Book->ChartSheets().size(), 1u);
  EXPECT_EQ(again.Book->ChartSheets()[0].Name, "C");
  EXPECT_EQ(again.Book->ChartSheets()[0].Hidden, 0);
}

TEST(BiffReader, AnEncryptedWorkbookIsRefusedAsOneWithAPasswordToOpen) {
  TBook b;
  EXPECT_EQ(ErrorOf([&] {
              b.LoadBytes(Xls(Bof(5) + Rec(0x002F, Words({1, 1, 1})) + BoundSheet("S") + Rec(0x000A, "") + Sheet("")));
            }),
            "The file is an encrypted XLS workbook (it is protected by a password to open), which can not be read");
}

TEST(BiffReader, EveryRefusedRecordNamesItsNumberIdAndOffset) {
  std::string sstBadKind = U32(1) + U32(1) + Words({1}) + std::string("\x02", 1) + "x";
  struct {
    const char* what;
    bool inSheet;        // the failing record stands in the sheet, else in the globals
    std::string before;  // records before it in its part
    std::string failing;
    std::string inner;
  } cases[] = {
      {"placeholder id in a file", true, "", Rec(0x8001, ""), "Bad record in file"},
      {"cell record cut short", true, "", Rec(0x0203, Words({0, 0, 0}) + "\x01\x02"), "Record data too short"},
      {"string index past the table", true, "", Cell(0x00FD, 0, 0, 0, U32(5)), "Bad record in file"},
      {"fixed-length kind stored twice", true, Rec(0x0081, Words({1})), Rec(0x0081, U32(1)),
       "Size missmatch on default record 0081"},
      {"unknown string kind", false, "", Sst({sstBadKind}), "STT: Unhandled string type in Read (02)"},
      {"external cells without their records", false, "", Rec(0x0059, Words({2, 0})), "CRN record missing"},
      {"macro sheet", false, BoundSheet("S") + Rec(0x000A, ""), Rec(0x0809, Words({0x0600, 0x40, 0, 0})),
       "Invalid sheet type in file"},
      {"globals BOF too long", false, "", Rec(0x0809, Words({0x0600, 5}) + std::string(300, '\0')), "Invalid BOF size"},
      // The empty 0xFFFF after a conditional format is taken; nothing else of that id.
      {"0xFFFF with data after a conditional format", true, Rec(0x01B0, std::string(22, '\x44')), Rec(0xFFFF, "x"),
       "Bad record in file"},
      {"empty 0xFFFF after a cell", true, Cell(0x0203, 0, 0, 15, F64(1)), Rec(0xFFFF, ""), "Bad record in file"},
      {"empty 0xFFFF in the globals", false, "", Rec(0xFFFF, ""), "Bad record in file"},
  };
  auto count = [](const std::string& records) {
    int n = 0;
    for (std::size_t at = 0; at + 4 <= records.size(); ++n)
      at += 4 + (uint8_t(records[at + 2]) | uint8_t(records[at + 3]) << 8);
    return n;
  };
  for (auto& c : cases) {
    std::string prefix;
    std::string records;
    bool bofFails = c.failing.compare(0, 2, "\x09\x08") == 0;
    if (c.inSheet) {
      prefix = Bof(5) + BoundSheet("S") + Rec(0x000A, "") + Bof(0x10) + c.before;
      records = prefix + c.failing + Rec(0x000A, "");
    } else {
      prefix = (bofFails && c.before.empty() ? "" : Bof(5)) + c.before;
      records = prefix + c.failing + (bofFails ? "" : BoundSheet("S")) + Rec(0x000A, "");
    }
    TBook b;
    EXPECT_EQ(
        ErrorOf([&] { b.LoadBytes(Xls(records)); }),
        Wrapped(count(prefix), uint16_t(uint8_t(c.failing[0]) | uint8_t(c.failing[1]) << 8), prefix.size(), c.inner))
        << c.what;
    EXPECT_GE(b.Book->Sheets().Count(), 1) << c.what;
  }
  TBook b;
  EXPECT_EQ(ErrorOf([&] { b.LoadBytes(Xls(Globals("", {"A"}) + Sheet("") + Sheet(""))); }),
            "(no error)");  // reading ends after the last named sheet
  EXPECT_EQ(ErrorOf([&] { b.LoadBytes(std::string("not a workbook at all")); }), "The file is not an Excel workbook");
}

TEST(BiffReader, DirectReadHandsCellsToTheEventInsteadOfTheStore) {
  std::string sst = U32(1) + U32(1) + Words({2}) + std::string("\x00", 1) + "hi";
  TBook b;
  std::vector<std::string> seen;
  b.Model.SetDirectRead(true);
  b.Model.OnReadCell = [&](TXLSEventCell* c) {
    std::string v = c->GetCellType() == xctString ? c->GetAsString() : Number(c->GetAsFloat());
    seen.push_back(std::to_string(c->Row()) + "," + std::to_string(c->Col()) + " " + v);
  };
  b.LoadBytes(Xls(Globals(Sst({sst})) + Sheet(Cell(0x0203, 1, 2, 0, F64(2.5)) + Cell(0x00FD, 3, 0, 0, U32(0)))));
  EXPECT_EQ(seen, (std::vector<std::string>{"1,2 2.5", "3,0 hi"}));
  EXPECT_EQ(DumpCells(b.Model), "sheet Data\n");
}

TEST(BiffReader, Excel5WorkbookIsMarkedAndKeepsNoRecordsOfItsOwnLayout) {
  // Excel 5: stream "Book", 8-bit strings, BIFF5 BOUNDSHEET and LABEL.
  std::string bof5 = Rec(0x0809, Words({0x0500, 5, 0, 0}));
  std::string sheetBof5 = Rec(0x0809, Words({0x0500, 0x10, 0, 0}));
  std::string records = bof5 + Rec(0x00E1, "") + Rec(0x0042, Words({1252})) +
                        Rec(0x0085, U32(0) + std::string("\x00\x00\x05", 3) + "Daten") + Rec(0x000A, "") + sheetBof5 +
                        Rec(0x0204, Words({0, 0, 0, 4}) + "M\xE4rz") + Rec(0x0203, Words({1, 0, 0}) + F64(3.5)) +
                        Rec(0x00A0, Words({1, 1})) + Rec(0x000A, "");
  TCompoundFileWriter w;
  w.AddStream("Book", records);
  TBook b;
  b.LoadBytes(w.SaveToBytes());
  EXPECT_EQ(b.Book->Version(), xvExcel50);
  EXPECT_EQ(DumpCells(b.Model), "sheet Daten\n0,0 s:M\xC3\xA4rz\n1,0 n:3.5\n");
  // Only records kept in slots remain: nothing in the Excel 5 layout is written back raw.
  auto raw = [](TBaseRecordStorage& s) {
    for (int i = 0; i < s.Count(); ++i)
      if (s.Items(i)->RecId == 0x00E1 || s.Items(i)->RecId == 0x00A0) return true;
    return false;
  };
  EXPECT_FALSE(raw(b.Book->Records()));
  EXPECT_FALSE(raw(b.Book->GetSheet(0)->Records()));
}

TEST(BiffReader, OldPlainFileBecomesOneSheet) {
  std::string records = Rec(0x0409, Words({0x0000, 0x0100, 0})) +
                        Rec(0x0231, Words({200, 0, 0}) +
                                        "\x05"
                                        "Arial") +
                        Rec(0x041E, Words({0}) +
                                        "\x04"
                                        "0.00") +
                        Rec(0x0443, std::string("\x00\x00", 2) + std::string(10, '\0')) +
                        Rec(0x0203, Words({0, 1, 0}) + F64(7.25)) + Rec(0x0204, Words({2, 0, 0, 3}) + "old") +
                        Rec(0x000A, "");
  TBook b;
  b.LoadBytes(records);
  EXPECT_EQ(DumpCells(b.Model), "sheet Sheet1\n0,1 n:7.25\n2,0 s:old\n");
  EXPECT_EQ(b.Book->Version(), xvExcel50);
  TWbXF* xf = b.Model.StyleSheet()->XFs().GetItems(1);
  EXPECT_EQ(xf->NumFmt()->FormatString(), "0.00");
  EXPECT_EQ(xf->Font()->Name(), "Arial");
}
