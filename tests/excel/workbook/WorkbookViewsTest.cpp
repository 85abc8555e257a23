// The small objects over the model's records that the worksheet and workbook
// hand out (print settings with header, footer and page breaks, panes,
// selection, protection, the workbook's window and options): each setting is
// read through its object from a workbook that another program wrote, set,
// written back, and found again by our reader and by an independent one
// (view_settings.py: openpyxl, xlrd and a walk over the BIFF records), after
// a full read and after a read with the sheet filter of an append, which
// reads "Data" and "Bare" and keeps "Locked" unread (an .xls is read whole
// whatever the filter).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "excel/XLSSpreadsheet.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestEnv.h"

namespace {

TXLSWorksheet* Ws(TXLSWorkbook& book, const char* name) { return book.FindSheet(name); }

std::string Hex4(unsigned v) {
  static const char* hex = "0123456789ABCDEF";
  return {hex[(v >> 12) & 15], hex[(v >> 8) & 15], hex[(v >> 4) & 15], hex[v & 15]};
}

// "-" for a cell not set (a pane's first cell before it is given one).
std::string Cell(int col, int row) {
  return col < 0 || row < 0 ? "-" : std::string(1, char('A' + col)) + std::to_string(row + 1);
}

std::string PaneText(TXLSWorksheet* ws) {
  if (!ws) return "none";
  const TXLSPane* p = ws->Pane();
  std::ostringstream s;
  s << p->GetState() << ' ' << p->GetXSplit() << ' ' << p->GetYSplit() << ' ' << Cell(p->GetTopCol(), p->GetTopRow());
  return s.str();
}

std::string Breaks(const auto& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += (i ? " " : "") + std::to_string(list.GetItems(i).GetPosition());
  return out;
}

// "B6:D8 F10 @C7": the areas of the selection and its active cell.
std::string Selection(TXLSSelectedAreas& s) {
  std::string out;
  for (int i = 0; i < s.Count(); ++i) {
    TXLSSelectedArea a = s.GetItems(i);
    out += Cell(a.GetCol1(), a.GetRow1());
    if (a.GetCol2() != a.GetCol1() || a.GetRow2() != a.GetRow1()) out += ":" + Cell(a.GetCol2(), a.GetRow2());
    out += " ";
  }
  return out + "@" + Cell(s.GetActiveCol(), s.GetActiveRow());
}

// "1 CC3D 0": protected, the password hash, objects protected.
std::string Protect(TXLSWorksheet* ws) {
  const TXLSSheetProtection* p = ws->Protection();
  return std::string(p->GetProtected() ? "1 " : "0 ") + Hex4(p->GetPassword()) + (p->GetObjects() ? " 1" : " 0");
}

std::string Flag(bool v) { return v ? "1" : "0"; }

struct TViewCase {
  const char* Name;
  // The sheet it reads and sets (its views refuse both while it is kept
  // unread); "*" for every sheet (refused to set while one is unread); null
  // for the workbook.
  const char* Sheet;
  bool Xls;  // the .xls format carries the setting
  std::function<std::string(TXLSWorkbook&)> Get;
  std::function<void(TXLSWorkbook&)> Set;
  std::string Before;
  std::string After;
  const char* Key = nullptr;    // the independent reader's name of it
  std::string Shown = {};       // and what it shows after the write
  std::string BeforeXlsx = {};  // when the .xlsx fixture differs from the .xls one
};

const std::vector<TViewCase>& Cases() {
  static const std::vector<TViewCase> cases = {
      {"paper size", "Data", true,
       [](TXLSWorkbook& b) { return std::to_string(Ws(b, "Data")->PrintSettings()->GetPaperSize()); },
       [](TXLSWorkbook& b) { Ws(b, "Data")->PrintSettings()->SetPaperSize(8); }, "9", "8", "Data.paper", "8"},
      // Letter is the page setup's default, and A4 the locale's (SetUp).
      {"letter paper", "Bare", false,
       [](TXLSWorkbook& b) { return std::to_string(Ws(b, "Bare")->PrintSettings()->GetPaperSize()); },
       [](TXLSWorkbook& b) { Ws(b, "Bare")->PrintSettings()->SetPaperSize(1); }, "9", "1", "Bare.paper", "1"},
      {"odd header", "Data", true,
       [](TXLSWorkbook& b) { return Ws(b, "Data")->PrintSettings()->HeaderFooter()->GetOddHeader(); },
       [](TXLSWorkbook& b) { Ws(b, "Data")->PrintSettings()->HeaderFooter()->SetOddHeader("&LLeft &P"); }, "&CHead",
       "&LLeft &P", "Data.header", "&LLeft &P"},
      {"odd footer", "Data", true,
       [](TXLSWorkbook& b) { return Ws(b, "Data")->PrintSettings()->HeaderFooter()->GetOddFooter(); },
       [](TXLSWorkbook& b) { Ws(b, "Data")->PrintSettings()->HeaderFooter()->SetOddFooter("&CPage &P of &N"); },
       "&RFoot", "&CPage &P of &N", "Data.footer", "&CPage &P of &N"},
      {"even and first page texts", "Data", false,
       [](TXLSWorkbook& b) {
         const TXLSHeaderFooter* h = Ws(b, "Data")->PrintSettings()->HeaderFooter();
         return Flag(h->GetDifferentOddEven()) + "|" + h->GetEvenHeader() + "|" + Flag(h->GetDifferentFirst()) + "|" +
                h->GetFirstFooter();
       },
       [](TXLSWorkbook& b) {
         TXLSHeaderFooter* h = Ws(b, "Data")->PrintSettings()->HeaderFooter();
         h->SetDifferentOddEven(true);
         h->SetEvenHeader("&CEven");
         h->SetDifferentFirst(true);
         h->SetFirstFooter("&CFirst");
       },
       "0||0|", "1|&CEven|1|&CFirst"},
      {"frozen panes", "Data", true, [](TXLSWorkbook& b) { return PaneText(Ws(b, "Data")); },
       [](TXLSWorkbook& b) {
         TXLSPane* p = Ws(b, "Data")->Pane();
         p->SetXSplit(2);
         p->SetYSplit(4);
         p->SetTopLeft(2, 4);
         p->SetActivePane(0);
       },
       "1 1 2 B3", "1 2 4 C5", "Data.pane", "frozen C5"},
      {"panes of a sheet added here", "Added", true, [](TXLSWorkbook& b) { return PaneText(Ws(b, "Added")); },
       [](TXLSWorkbook& b) {
         TXLSWorksheet* ws = b.AddSheet();
         ws->SetName("Added");
         ws->SetAsString(0, 0, "new");
         TXLSPane* p = ws->Pane();
         p->SetState(1);
         p->SetYSplit(1);
         p->SetTopLeft(0, 1);
         p->SetActivePane(2);
       },
       "none", "1 0 1 A2", "Added.pane", "frozen A2"},
      {"panes of a sheet whose part has no window", "Bare", false,
       [](TXLSWorkbook& b) { return PaneText(Ws(b, "Bare")); },
       [](TXLSWorkbook& b) {
         TXLSPane* p = Ws(b, "Bare")->Pane();
         p->SetState(1);
         p->SetXSplit(1);
         p->SetTopLeft(1, 0);
         p->SetActivePane(1);
       },
       "0 0 0 -", "1 1 0 B1", "Bare.pane", "frozen B1"},
      {"selection", "Locked", true, [](TXLSWorkbook& b) { return Selection(*Ws(b, "Locked")->SelectedAreas()); },
       [](TXLSWorkbook& b) {
         TXLSSelectedAreas* s = Ws(b, "Locked")->SelectedAreas();
         s->Clear();
         TXLSSelectedArea first = s->GetItems(0);
         first.SetCol1(1);
         first.SetRow1(5);
         first.SetCol2(3);
         first.SetRow2(7);
         s->Add(5, 9, 5, 9);
         s->SetActiveCol(2);
         s->SetActiveRow(6);
       },
       "A1 @A1", "B6:D8 F10 @C7"},
      {"selection of a sheet read with the filter", "Data", true,
       [](TXLSWorkbook& b) { return Selection(*Ws(b, "Data")->SelectedAreas()); },
       [](TXLSWorkbook& b) {
         TXLSSelectedAreas* s = Ws(b, "Data")->SelectedAreas();
         s->GetItems(0).SetCol2(1);
         s->Add(0, 3, 0, 3);
         s->SetActiveRow(3);
       },
       "A1 @A1", "A1:B1 A4 @A4"},
      {"protecting a sheet", "Data", true, [](TXLSWorkbook& b) { return Protect(Ws(b, "Data")); },
       [](TXLSWorkbook& b) {
         Ws(b, "Data")->Protection()->SetProtected(true);
         Ws(b, "Data")->Protection()->SetPassword(0xCC3D);
         Ws(b, "Data")->Protection()->SetObjects(true);
       },
       "0 0000 0", "1 CC3D 1", "Data.protect", "1 CC3D 1"},
      {"what protection of a sheet read with the filter locks", "Data", true,
       [](TXLSWorkbook& b) {
         const TXLSSheetProtection* p = Ws(b, "Data")->Protection();
         return Flag(p->GetFormatCells()) + Flag(p->GetSort());
       },
       [](TXLSWorkbook& b) {
         Ws(b, "Data")->Protection()->SetFormatCells(false);
         Ws(b, "Data")->Protection()->SetSort(false);
       },
       "11", "00", "Data.options", "011100"},
      {"unprotecting a sheet", "Locked", true, [](TXLSWorkbook& b) { return Protect(Ws(b, "Locked")); },
       [](TXLSWorkbook& b) {
         Ws(b, "Locked")->Protection()->SetProtected(false);
         Ws(b, "Locked")->Protection()->SetPassword(0);
       },
       "1 CF7F 0", "0 0000 0", "Locked.protect", "0 0000 0"},
      {"what protection locks", "Locked", true,
       [](TXLSWorkbook& b) {
         const TXLSSheetProtection* p = Ws(b, "Locked")->Protection();
         return Flag(p->GetFormatColumns()) + Flag(p->GetSort()) + Flag(p->GetSelectLockedCells());
       },
       [](TXLSWorkbook& b) {
         TXLSSheetProtection* p = Ws(b, "Locked")->Protection();
         p->SetFormatColumns(false);
         p->SetSort(false);
         p->SetSelectLockedCells(true);
       },
       "110", "001", "Locked.options", "101101"},
      {"row breaks", "Data", true,
       [](TXLSWorkbook& b) { return Breaks(*Ws(b, "Data")->PrintSettings()->HorizPagebreaks()); },
       [](TXLSWorkbook& b) {
         TXLSHorizPagebreaks* l = Ws(b, "Data")->PrintSettings()->HorizPagebreaks();
         l->Add(12);
         l->Add(2);
         l->Add(12);  // already there
       },
       "5", "2 5 12", "Data.rowBreaks", "2 5 12"},
      {"column breaks", "Data", true,
       [](TXLSWorkbook& b) { return Breaks(*Ws(b, "Data")->PrintSettings()->VertPagebreaks()); },
       [](TXLSWorkbook& b) { Ws(b, "Data")->PrintSettings()->VertPagebreaks()->GetItems(0).SetPosition(4); }, "3", "4",
       "Data.colBreaks", "4"},
      {"active sheet", nullptr, true,
       [](TXLSWorkbook& b) { return std::to_string(b.WorkbookData()->GetActiveSheet()); },
       [](TXLSWorkbook& b) { b.WorkbookData()->SetActiveSheet(1); }, "0", "1", "activeSheet", "Locked"},
      {"tab strip", nullptr, true,
       [](TXLSWorkbook& b) {
         return std::to_string(b.WorkbookData()->GetTabRatio()) + " " + Flag(b.WorkbookData()->GetShowSheetTabs());
       },
       [](TXLSWorkbook& b) { b.WorkbookData()->SetTabRatio(750); }, "600 1", "750 1"},
      {"calculation", nullptr, true,
       [](TXLSWorkbook& b) {
         const TXLSOptionsDialog* o = b.Options();
         return std::to_string(o->GetCalcMode()) + " " + Flag(o->GetIterate()) + " " +
                std::to_string(o->GetIterateCount()) + " " + Flag(o->GetR1C1());
       },
       [](TXLSWorkbook& b) {
         TXLSOptionsDialog* o = b.Options();
         o->SetCalcMode(0);
         o->SetIterate(true);
         o->SetIterateCount(50);
         o->SetR1C1(true);
       },
       "1 0 100 0", "0 1 50 1"},
      {"1904 dates", nullptr, true, [](TXLSWorkbook& b) { return Flag(b.Options()->GetDate1904()); },
       [](TXLSWorkbook& b) { b.Options()->SetDate1904(true); }, "0", "1", "date1904", "1"},
      {"formula display", "*", true,
       [](TXLSWorkbook& b) {
         return Flag(Ws(b, "Data")->SheetView()->ShowFormulas) + Flag(Ws(b, "Locked")->SheetView()->ShowFormulas);
       },
       [](TXLSWorkbook& b) { b.Options()->SetShowFormulas(true); }, "00", "11"},
  };
  return cases;
}

std::map<std::string, std::string> Independent(const std::string& file) {
  std::string out;
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 '" KX_VIEW_SETTINGS_SCRIPT "' '" + file + "' 2>&1", &out), 0) << out;
  std::map<std::string, std::string> found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) found[line.substr(0, space)] = line.substr(space + 1);
  }
  return found;
}

// The sheets the filter of the filtered reads takes.
const std::set<std::string> kFilter = {"Data", "Bare"};

struct TViewRun {
  std::string Ext;
  bool Filtered;
};

void PrintTo(const TViewRun& ARun, std::ostream* AOut) { *AOut << ARun.Ext << (ARun.Filtered ? ", filtered" : ""); }

// The paper of the locale is A4, whatever the machine's: Letter is then no
// paper a part without a page setup is read with.
class WorkbookViews : public testing::TestWithParam<TViewRun> {
protected:
  void SetUp() override {
    if (const char* was = std::getenv("LC_ALL")) FLocale = was;
    setenv("LC_ALL", "C.UTF-8", 1);
  }
  void TearDown() override {
    if (FLocale)
      setenv("LC_ALL", FLocale->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

private:
  std::optional<std::string> FLocale;
};

TEST_P(WorkbookViews, EachSettingIsReadSetWrittenAndFoundAgain) {
  const std::string ext = GetParam().Ext;
  const bool xls = ext == "xls";
  const std::string dir = kxtest::NewTempDir("views");
  const std::string in = std::string(KX_VIEW_FIXTURES "/views.") + ext;
  const std::string out = dir + "/out." + ext;
  // An .xls is read whole: the filter is for the sheets of an .xlsx.
  auto unread = [&](const char* sheet) {
    return GetParam().Filtered && !xls && sheet != nullptr && std::string(sheet) != "*" &&
           std::string(sheet) != "Added" && kFilter.count(sheet) == 0;
  };
  const bool anyUnread = unread("Locked");

  TXLSSpreadsheet book;
  if (GetParam().Filtered) book.SetSheetFilter([](const std::string& name) { return kFilter.count(name) > 0; });
  book.SetFilename(in);
  book.Read();
  ASSERT_EQ(book.Version(), xls ? xvExcel97 : xvExcel2007);
  for (const char* sheet : {"Data", "Locked", "Bare"})
    if (TXLSWorksheet* ws = Ws(book, sheet)) {
      EXPECT_EQ(ws->KeptUnread(), unread(sheet)) << sheet;
    }
  for (const TViewCase& c : Cases()) {
    if (xls && !c.Xls) continue;
    SCOPED_TRACE(c.Name);
    const std::string before = !xls && !c.BeforeXlsx.empty() ? c.BeforeXlsx : c.Before;
    if (unread(c.Sheet)) {
      // A sheet kept unread says so rather than answer defaults.
      EXPECT_THROW(c.Get(book), Exception);
      EXPECT_THROW(c.Set(book), Exception);
      continue;
    }
    EXPECT_EQ(c.Get(book), before);
    if (c.Sheet && std::string(c.Sheet) == "*" && anyUnread) {
      EXPECT_THROW(c.Set(book), Exception);
    } else {
      c.Set(book);
    }
  }
  book.SetFilename(out);
  book.Write();

  TXLSSpreadsheet again;
  again.SetFilename(out);
  again.Read();
  const std::map<std::string, std::string> shownBefore = Independent(in);
  const std::map<std::string, std::string> shown = Independent(out);
  for (const TViewCase& c : Cases()) {
    if (xls && !c.Xls) continue;
    SCOPED_TRACE(c.Name);
    // What was refused stays as the file had it.
    const bool refused = unread(c.Sheet) || (c.Sheet && std::string(c.Sheet) == "*" && anyUnread);
    EXPECT_EQ(c.Get(again), refused ? (!xls && !c.BeforeXlsx.empty() ? c.BeforeXlsx : c.Before) : c.After);
    if (c.Key) {
      auto it = shown.find(c.Key);
      ASSERT_NE(it, shown.end()) << c.Key;
      EXPECT_EQ(it->second, refused ? shownBefore.at(c.Key) : c.Shown) << c.Key;
    }
  }
  // A sheet kept unread comes out as it went in.
  if (anyUnread) {
    EXPECT_EQ(shown.at("Locked.part"), shownBefore.at("Locked.part"));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, WorkbookViews,
                         testing::Values(TViewRun{"xls", false}, TViewRun{"xlsx", false}, TViewRun{"xls", true},
                                         TViewRun{"xlsx", true}),
                         [](const testing::TestParamInfo<TViewRun>& i) {
                           return i.param.Ext + (i.param.Filtered ? "_filtered" : "");
                         });

// The options of a sheet's protection that only the SHEETPROTECTION record of
// an .xls holds (LibreOffice writes them) are read into the model and go back
// into the record: as read while unchanged, and a change made through the
// view reaches the record, where LibreOffice finds it, the rest of the record
// as it was.
TEST(WorkbookViewObjects, XlsProtectionOptionsComeFromTheRecordAndGoBackIntoIt) {
  const std::string in = KX_VIEW_FIXTURES "/protect_options.xls";
  const std::string dir = kxtest::NewTempDir("options");
  // Formatting cells, formatting columns, inserting rows, deleting rows,
  // sorting, filtering: 1 where protection locks it.
  auto options = [](TXLSWorkbook& b) {
    const TXLSSheetProtection* p = Ws(b, "Options")->Protection();
    return Flag(p->GetFormatCells()) + Flag(p->GetFormatColumns()) + Flag(p->GetInsertRows()) +
           Flag(p->GetDeleteRows()) + Flag(p->GetSort()) + Flag(p->GetAutoFilter());
  };
  TXLSSpreadsheet book;
  book.SetFilename(in);
  book.Read();
  EXPECT_TRUE(Ws(book, "Options")->Protection()->GetProtected());
  EXPECT_EQ(options(book), "010100");
  book.SetFilename(dir + "/same.xls");
  book.Write();
  const std::string read = Independent(in).at("Options.feat");
  ASSERT_NE(read, "none");
  EXPECT_EQ(Independent(dir + "/same.xls").at("Options.feat"), read);

  Ws(book, "Options")->Protection()->SetFormatCells(true);
  Ws(book, "Options")->Protection()->SetDeleteRows(false);
  book.SetFilename(dir + "/changed.xls");
  book.Write();
  TXLSSpreadsheet again;
  again.SetFilename(dir + "/changed.xls");
  again.Read();
  EXPECT_EQ(options(again), "110000");
  // The record as read but for the bits of the two options (formatting cells
  // 2, deleting rows 9; set where the user may).
  const unsigned bits = unsigned(std::stoul(read.substr(40, 2) + read.substr(38, 2), nullptr, 16));
  const unsigned now = (bits & ~(1u << 2)) | (1u << 9);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02x%02x", now & 0xFFu, (now >> 8) & 0xFFu);
  EXPECT_EQ(Independent(dir + "/changed.xls").at("Options.feat"), read.substr(0, 38) + hex + read.substr(42));
  // LibreOffice reads the options so, as its .xlsx of the file says.
  std::string log;
  ASSERT_EQ(kxtest::RunCommand("cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
                                   "/lo --headless --convert-to xlsx --outdir '" + dir + "/lo-out' changed.xls 2>&1",
                               &log),
            0)
      << log;
  EXPECT_EQ(Independent(dir + "/lo-out/changed.xlsx").at("Options.options"), "110000");
}

// A sheet without a window answers the window's defaults and adds nothing to
// the model until something is set; the page-break lists keep their breaks in
// order and refuse an index out of range.
TEST(WorkbookViewObjects, ReadingAddsNothingAndListsCheckTheirIndexes) {
  TXLSSpreadsheet book;
  TWbDataWorksheet* sheet = book.Manager()->Worksheets()->Add(-1);
  sheet->SheetViews.Clear();
  auto owned = std::make_unique<TXLSWorksheet>(&book, sheet, 0);
  TXLSWorksheet* ws = owned.get();
  EXPECT_EQ(Selection(*ws->SelectedAreas()), "A1 @A1");
  EXPECT_EQ(PaneText(ws), "0 0 0 -");
  EXPECT_FALSE(ws->Pane()->GetAssigned());
  EXPECT_EQ(sheet->SheetViews.Count(), 0);

  // The first change puts the window into the model; the pane stays unset.
  ws->SelectedAreas()->Add(1, 1, 2, 2);
  ASSERT_EQ(sheet->SheetViews.Count(), 1);
  EXPECT_EQ(sheet->SheetViews.GetItems(0), ws->SheetView());
  EXPECT_EQ(Selection(*ws->SelectedAreas()), "A1 B2:C3 @A1");
  EXPECT_FALSE(sheet->SheetViews.GetItems(0)->Pane.Assigned);
  ws->Pane()->SetYSplit(3);
  EXPECT_EQ(sheet->SheetViews.Count(), 1);
  EXPECT_TRUE(sheet->SheetViews.GetItems(0)->Pane.Assigned);
  EXPECT_THROW(ws->SelectedAreas()->GetItems(2), EListError);

  TXLSHorizPagebreaks* rows = ws->PrintSettings()->HorizPagebreaks();
  rows->Add(9);
  rows->Add(4);
  EXPECT_EQ(Breaks(*rows), "4 9");
  EXPECT_TRUE(sheet->RowBreaks.GetItems(0)->Man);
  EXPECT_THROW(rows->GetItems(2), EListError);
  EXPECT_THROW(rows->Delete(-1), EListError);
  rows->Delete(0);
  EXPECT_EQ(Breaks(*rows), "9");
}

}  // namespace
