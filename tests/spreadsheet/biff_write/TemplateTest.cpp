// The empty-workbook template generated at build time: its layout, and what
// independent readers (olefile in strict mode, xlrd, gsf) make of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cfb/CompoundFile.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/BIFF5.h"
#include "spreadsheet/BIFF_RecordStorage.h"
#include "spreadsheet/BIFF_SheetData.h"
#include "spreadsheet/WbManager.h"
#include "tests/support/TestEnv.h"

namespace {

// The template path comes from a directory macro fixed at build time.
const std::string kTemplate = std::string(KX_XLS_TEMPLATE_DIR) + "/Empty.xls";

struct TRec {
  std::uint16_t Id;
  // Pos is the offset of the record's header in the stream, so the offsets stored inside records
  // can be checked against it.
  std::size_t Pos;
  std::string Body;
};

// The top byte is cast to 32 bits before the shift by 24, because a promoted int cannot hold bytes
// of 0x80 and above in that position.
std::uint32_t Get32(const std::string& s, std::size_t at) {
  return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8 | std::uint8_t(s[at + 2]) << 16 |
         std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}
std::uint16_t Get16(const std::string& s, std::size_t at) {
  return std::uint16_t(std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8);
}

// Records up to the second EOF (the end of the only sheet).
std::vector<TRec> Records(const std::string& stream) {
  std::vector<TRec> out;
  std::size_t pos = 0;
  int eofs = 0;
  // The walk also ends when fewer than 4 bytes remain, so the zero padding after the sheet is
  // never parsed as records.
  while (pos + 4 <= stream.size() && eofs < 2) {
    std::uint16_t id = Get16(stream, pos), len = Get16(stream, pos + 2);
    out.push_back({id, pos, stream.substr(pos + 4, len)});
    if (id == 0x000A) ++eofs;
    pos += 4 + len;
  }
  return out;
}

}  // namespace

TEST(XlsTemplate, LayoutFollowsTheRecordTables) {
  TCompoundFile cf;
  cf.LoadFromFile(kTemplate);
  // The file size and the 4096 bytes of each stream are checked exactly.
  EXPECT_EQ(kxtest::ReadFile(kTemplate).size(), 13824u);
  for (const char* name : {"Workbook",
                           "\x05"
                           "SummaryInformation",
                           "\x05"
                           "DocumentSummaryInformation"})
    EXPECT_EQ(cf.ReadStream(name).size(), 4096u) << name + 1;

  const std::string wb = cf.ReadStream("Workbook");
  const auto recs = Records(wb);
  std::vector<std::uint16_t> ids;
  for (const auto& r : recs) ids.push_back(r.Id);
  // The expected layout is the fixed records first, then the runs of repeated ids, then the rest
  // up to the sheet's closing 0x000A.
  std::vector<std::uint16_t> expected = {0x0809, 0x00E1, 0x00C1, 0x00E2, 0x005C, 0x0042, 0x0161,
                                         0x013D, 0x009C, 0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC,
                                         0x003D, 0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA};
  expected.insert(expected.end(), 4, 0x0031);
  expected.insert(expected.end(), 8, 0x041E);
  expected.insert(expected.end(), 21, 0x00E0);
  expected.insert(expected.end(), 6, 0x0293);
  // The second 0x0809 opens the sheet, and the final 0x000A is the second EOF, where Records
  // stops.
  for (std::uint16_t id : {0x0160, 0x0085, 0x008C, 0x00FC, 0x00FF, 0x000A, 0x0809, 0x020B, 0x000D, 0x000C,
                           0x000F, 0x0011, 0x0010, 0x005F, 0x002A, 0x002B, 0x0082, 0x0080, 0x0225, 0x0081,
                           0x0014, 0x0015, 0x0083, 0x0084, 0x00A1, 0x0055, 0x0200, 0x023E, 0x001D, 0x000A})
    expected.push_back(id);
  ASSERT_EQ(ids, expected);

  // The sheet's BOF starts where BOUNDSHEET says (the globals total 2,444
  // bytes), INDEX points at DEFCOLWIDTH, and zero bytes fill the stream.
  std::size_t boundsheet = 0, index = 0, defcolwidth = 0, sheetBof = 0;
  // Each index ends up at the last match. The i > 0 test skips the globals' own BOF at index 0.
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].Id == 0x0085) boundsheet = i;
    if (recs[i].Id == 0x020B) index = i;
    if (recs[i].Id == 0x0055) defcolwidth = i;
    if (recs[i].Id == 0x0809 && i > 0) sheetBof = i;
  }
  // Offset 0 of BOUNDSHEET's body and offset 12 of INDEX's body each hold a stream offset, which
  // must equal the Pos of the record they point at.
  EXPECT_EQ(Get32(recs[boundsheet].Body, 0), 2444u);
  EXPECT_EQ(recs[sheetBof].Pos, 2444u);
  EXPECT_EQ(Get32(recs[index].Body, 12), 2628u);
  EXPECT_EQ(recs[defcolwidth].Pos, 2628u);
  const std::size_t end = recs.back().Pos + 4;
  // Every byte after the final record's header must be zero.
  EXPECT_EQ(wb.find_first_not_of('\0', end), std::string::npos);
  // BOF of the globals: BIFF8, build 4307, year 1996.
  EXPECT_EQ(recs[0].Body, std::string("\x00\x06\x05\x00\xD3\x10\xCC\x07\xC1\x00\x00\x00\x06\x00\x00\x00", 16));
}

// Runs third-party readers on the template: a Python script checks it with olefile in strict mode
// and with xlrd, then the gsf command-line tool lists it. python3 with both modules, and gsf, must
// be installed.
TEST(XlsTemplate, IndependentReadersAcceptIt) {
  const std::string dir = kxtest::NewTempDir();
  const std::string script = R"PY(
import sys, olefile, xlrd
path = sys.argv[1]
ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
assert sorted('/'.join(e) for e in ole.listdir()) == ['\x05DocumentSummaryInformation', '\x05SummaryInformation', 'Workbook'], ole.listdir()
m = ole.get_metadata()
assert m.creating_application == b'Kestrix', m.creating_application
assert m.codepage == 1252 and m.codepage_doc == 1252
assert m.author == b' ' * 12 and m.last_saved_by == b' ' * 12
assert m.create_time is not None and m.create_time.year == 2026
book = xlrd.open_workbook(path, formatting_info=True)
assert book.biff_version == 80, book.biff_version
assert book.sheet_names() == ['Sheet1']
assert book.sheet_by_index(0).nrows == 0
assert [(f.name, f.height, f.weight) for f in book.font_list] == [('Arial', 200, 400)] * 4
fm = {k: v.format_str for k, v in book.format_map.items()}
assert fm[5] == '#,##0\\ "kr";\\-#,##0\\ "kr"', fm[5]
assert fm[8] == '#,##0.00\\ "kr";[Red]\\-#,##0.00\\ "kr"', fm[8]
assert fm[43] == '_-* #,##0.00\\ _k_r_-;\\-* #,##0.00\\ _k_r_-;_-* "-"??\\ _k_r_-;_-@_-', fm[43]
assert len(book.xf_list) == 21
assert [x.format_key for x in book.xf_list[16:21]] == [43, 41, 44, 42, 9]
assert book.xf_list[15].is_style == 0 and all(x.is_style for x in book.xf_list[:15])
print('ok')
)PY";
  kxtest::WriteFile(dir + "/check.py", script);
  std::string out;
  // A non-zero exit means a Python assert failed or an import failed; the captured output explains
  // which.
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 " + dir + "/check.py " + kTemplate, &out), 0) << out;
  ASSERT_EQ(kxtest::RunCommand("gsf list " + kTemplate, &out), 0) << out;
  // The gsf listing must name the summary streams.
  EXPECT_NE(out.find("SummaryInformation"), std::string::npos) << out;
}

TEST(XlsTemplate, ReadBackGivesTheRecordListsAndStyles) {
  TXLSErrorManager errors;
  TWbManager manager(nullptr, &errors);
  manager.CreateData();
  manager.SetVersion(xvExcel97);
  TBIFF5 biff(&manager);
  {
    TFileStream in(kTemplate, fmOpenRead);
    manager.BeginRead();
    biff.LoadFromStream(&in);
    manager.EndRead();
  }
  std::vector<std::uint16_t> globals;
  for (int i = 0; i < biff.Records().Count(); ++i) globals.push_back(biff.Records().Items(i)->RecId);
  // The stored list is not the raw stream. It has 0x013D twice and ids 0x8001 to 0x8005, which
  // never occur in the file. It also has 0x01C1, which the stream lacks, and there are no entries
  // for 0x0085, 0x00FC or 0x00FF.
  const std::vector<std::uint16_t> expectedGlobals = {0x0809, 0x00E1, 0x00C1, 0x00E2, 0x005C, 0x0042, 0x0161, 0x013D,
                                                      0x013D, 0x009C, 0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC, 0x003D,
                                                      0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA, 0x8001, 0x0160,
                                                      0x8002, 0x008C, 0x01C1, 0x8003, 0x8004, 0x8005, 0x000A};
  EXPECT_EQ(globals, expectedGlobals);
  ASSERT_EQ(biff.Sheets().Count(), 1);
  std::vector<std::uint16_t> sheet;
  TRecordStorageSheet& records = biff.GetSheet(0)->Records();
  for (int i = 0; i < records.Count(); ++i) sheet.push_back(records.Items(i)->RecId);
  // A freshly defaulted storage gives the sheet's expected record list.
  TRecordStorageSheet defaults;
  defaults.ApplyDefaults();
  std::vector<std::uint16_t> expectedSheet;
  for (int i = 0; i < defaults.Count(); ++i) expectedSheet.push_back(defaults.Items(i)->RecId);
  EXPECT_EQ(sheet, expectedSheet);

  ASSERT_EQ(manager.Worksheets()->Count(), 1);
  EXPECT_EQ(manager.Worksheets()->GetItems(0)->Name, "Sheet1");
  TWbDataStyleSheet* styles = manager.StyleSheet();
  EXPECT_EQ(styles->Fonts().Count(), 6);  // default, four Arial fonts, stand-in for BIFF font 4
  // There is one more XF than the 21 that xlrd counts in the file.
  EXPECT_EQ(styles->XFs().Count(), 22);
  EXPECT_EQ(biff.Styles().Count(), 6);
  // Format 5 keeps the same custom string that the Python check reads through xlrd.
  for (int id : {5, 6, 7, 8, 41, 42, 43, 44}) EXPECT_TRUE(styles->NumFmts().GetItems(id)->BuiltinChanged()) << id;
  EXPECT_EQ(styles->NumFmts().GetItems(5)->FormatString(), R"(#,##0\ "kr";\-#,##0\ "kr")");
  // The summary streams stay with the container and reach every file written.
  const std::string dir = kxtest::NewTempDir();
  // Saving to a new file must carry both summary streams over byte for byte.
  biff.SetFilename(dir + "/again.xls");
  biff.SaveToFile();
  TCompoundFile again;
  again.LoadFromFile(dir + "/again.xls");
  TCompoundFile original;
  original.LoadFromFile(kTemplate);
  for (const char* name : {"\x05"
                           "SummaryInformation",
                           "\x05"
                           "DocumentSummaryInformation"})
    EXPECT_EQ(again.ReadStream(name), original.ReadStream(name)) << name + 1;
  const std::string wb = again.ReadStream("Workbook");
  const auto recs = Records(wb);
  ASSERT_GE(recs.size(), 4u);
  // The three records that follow the BOF in the template keep their order in the saved workbook.
  EXPECT_EQ(recs[1].Id, 0x00E1);
  EXPECT_EQ(recs[2].Id, 0x00C1);
  EXPECT_EQ(recs[3].Id, 0x00E2);
}
