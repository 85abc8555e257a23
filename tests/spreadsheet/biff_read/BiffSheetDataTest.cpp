// BIFF sheets, their options kept in records, and the BIFF cell-area lists.
#include <gtest/gtest.h>

#include <functional>

#include "spreadsheet/BIFF_CellAreas.h"
#include "spreadsheet/BIFF_SheetData.h"
#include "spreadsheet/BIFF_Utils.h"

namespace {

// A single cell prints as a reference, anything larger prints as an area, so the lists can be
// compared as strings.
std::vector<std::string> Texts(const TBaseCellAreas97& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) {
    auto* a = list.Items(i);
    bool cell = a->Col1 == a->Col2 && a->Row1 == a->Row2;
    out.push_back(cell ? ColRowToRefStr(a->Col1, a->Row1) : ColRowToAreaStr(a->Col1, a->Row1, a->Col2, a->Row2));
  }
  return out;
}

// A text that does not parse fails the test and reports that text.
TXLSCellArea Area(const std::string& text) {
  TXLSCellArea a;
  EXPECT_TRUE(AreaStrToCellArea(text, a)) << text;
  return a;
}

// Returns the message of an Exception thrown by f, or "(no error)" when f returns normally.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(BiffSheetData, NewSheetDefaultsAndNames) {
  TSheets sheets;
  TSheet* s1 = sheets.AddSheet();
  TSheet* s2 = sheets.AddSheet();
  EXPECT_EQ(s1->GetName(), "Sheet1");
  EXPECT_EQ(s2->GetName(), "Sheet2");
  EXPECT_EQ(s1->Protection.Bits(), 0x7FFFu);
  EXPECT_EQ(s1->TabColor, 64);
  // A new sheet's default records match the 27-entry sheet table used by the record-storage tests.
  EXPECT_EQ(s1->Records().Defaults().Count(), 27);
  ASSERT_EQ(s1->SelectedAreas().Count(), 1);
  EXPECT_EQ(Texts(s1->SelectedAreas()), std::vector<std::string>{"A1"});

  // Renaming to the same name in another case returns early, so the stored spelling stays.
  s1->SetName("SHEET1");  // the same name in other case: no check, nothing changes
  EXPECT_EQ(s1->GetName(), "Sheet1");
  // Duplicates are found case-insensitively against the other sheets, and a refused name leaves
  // the old name in place.
  EXPECT_EQ(ErrorOf([&] { s2->SetName("sheet1"); }), "Sheet name \"sheet1\" allready exists");
  EXPECT_EQ(s2->GetName(), "Sheet2");
  s2->SetName("D\xC3\xA4ta");
  // The case-insensitive check also matches non-ASCII UTF-8 letters, here ä against Ä.
  EXPECT_EQ(ErrorOf([&] { s1->SetName("D\xC3\x84TA"); }), "Sheet name \"D\xC3\x84TA\" allready exists");
  EXPECT_EQ(sheets.FindByName("d\xC3\xA4ta"), s2);
  EXPECT_EQ(sheets.FindByName("nothing"), nullptr);

  // Sheets inserted and deleted; the last one is kept when asked.
  std::vector<std::string> events;
  sheets.OnSheetInserted = [&](int i) { events.push_back("ins " + std::to_string(i)); };
  sheets.OnSheetDeleted = [&](int i) { events.push_back("del " + std::to_string(i)); };
  // The inserted sheet is named after the new sheet count, not after its position.
  TSheet* s3 = sheets.InsertSheet(0);
  EXPECT_EQ(s3->GetName(), "Sheet3");
  EXPECT_EQ(s3->GetIndex(), 0);
  sheets.DeleteSheet(1, true);
  sheets.DeleteSheet(0, true);
  // The third delete targets the only remaining sheet and keeps it, so no event fires for it.
  sheets.DeleteSheet(0, true);
  EXPECT_EQ(sheets.Count(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"ins 0", "del 1", "del 0"}));
  EXPECT_THROW(sheets.DeleteSheet(5, true), EListError);
}

TEST(BiffSheetData, OptionsLiveInTheStoredRecords) {
  TSheets sheets;
  TSheet* s = sheets.AddSheet();
  // Defaults: WINDOW2 0x04B6 and WSBOOL 0x04C1.
  EXPECT_EQ(s->Options(), (TSheetOptions{soGridlines, soRowColHeadings, soShowZeros}));
  EXPECT_EQ(s->WorkspaceOptions(),
            (TWorkspaceOptions{woShowAutoBreaks, woRowSumsBelow, woColSumsRight, woOutlineSymbols}));
  s->SetOptions({soShowFormulas, soFrozenPanes, soProtected});
  // The option set is written straight into the WINDOW2 slot word, and Options() reads it back
  // from there.
  EXPECT_EQ(s->Records().SlotWord(BIFFRECID_WINDOW2), 0x04A9);
  s->SetWorkspaceOptions({woFitToPage, woApplyStyles});
  EXPECT_EQ(s->Records().WSBOOL(), 0x0120);
  s->SetZoom(150);
  s->SetDefaultColWidth(12);

  TSheet* copy = sheets.AddSheet();
  s->MergedCells().AddArea(1, 1, 2, 3);
  s->Hidden = hsVeryHidden;
  // Assign copies the stored records together with the merged cells and the Hidden state.
  copy->Assign(s);
  EXPECT_EQ(copy->Options(), s->Options());
  EXPECT_EQ(copy->Zoom(), 150);
  EXPECT_EQ(copy->DefaultColWidth(), 12);
  EXPECT_EQ(copy->Hidden, hsVeryHidden);
  EXPECT_EQ(Texts(copy->MergedCells()), std::vector<std::string>{"B2:C4"});
  TPane pane;
  EXPECT_EQ(ErrorOf([&] { copy->Assign(&pane); }), "Object is not TSheet");

  s->Clear();
  // Clear restores the default WINDOW2 word.
  EXPECT_EQ(s->Records().SlotWord(BIFFRECID_WINDOW2), 0x04B6);
}

TEST(BiffSheetData, UsedAreaFromDimensions) {
  struct {
    uint32_t r1, r2;
    uint16_t c1, c2;
    int fr, lr, fc, lc;
  } cases[] = {{0, 0, 0, 0, 0, 0, 0, 0}, {2, 10, 1, 4, 2, 9, 1, 3}, {0, 65536, 0, 256, 0, 65535, 0, 255}};
  for (auto c : cases) {
    TSheets sheets;
    TSheet* s = sheets.AddSheet();
    std::string dim;
    PutU32(dim, c.r1);
    PutU32(dim, c.r2);
    PutU16(dim, c.c1);
    PutU16(dim, c.c2);
    PutU16(dim, 0);
    // The body is 4+4+2+2+2 = 14 bytes, which is the length placed in the high half of the header.
    s->Records().StoreRecord(BIFFRECID_DIMENSIONS | 14u << 16, dim.data());
    s->AfterRead(xvExcel97);
    EXPECT_EQ((std::vector<int>{s->FirstRow, s->LastRow, s->FirstCol, s->LastCol}),
              (std::vector<int>{c.fr, c.lr, c.fc, c.lc}));
  }
}

TEST(BiffCellAreas, DeleteCellsOnOverlappingAndMergedAreas) {
  TCellAreas97 areas;
  areas.AddArea(0, 0, 2, 2);
  areas.DeleteCells(Area("B2"));
  // Removing the centre of A1:C3 leaves the top row, the bottom row, and then the left and right
  // cells of the middle row, in that order.
  EXPECT_EQ(Texts(areas), (std::vector<std::string>{"A1:C1", "A3:C3", "A2", "C2"}));

  TMergedCells merged;
  merged.AddArea(0, 0, 2, 2);
  merged.AddArea(5, 5, 6, 6);
  // Cutting into a merged area throws and leaves every area unchanged.
  EXPECT_EQ(ErrorOf([&] { merged.DeleteCells(Area("B2")); }), "Can not change part of a merged cell");
  EXPECT_EQ(Texts(merged), (std::vector<std::string>{"A1:C3", "F6:G7"}));
  // A cut that spans the full width of a merged area trims it, and a cut that covers an area
  // wholly removes it.
  merged.DeleteCells(Area("A1:C1"));
  EXPECT_EQ(Texts(merged), (std::vector<std::string>{"A2:C3", "F6:G7"}));
  merged.DeleteCells(Area("E5:H8"));
  EXPECT_EQ(Texts(merged), (std::vector<std::string>{"A2:C3"}));
  EXPECT_EQ(ErrorOf([&] { merged.Move(1, 1); }), "TSolidCellAreas.Move not implemented");
}

TEST(BiffCellAreas, MoveIntersectCopyAndShift) {
  TCellAreas97 areas;
  areas.AddArea(250, 0, 255, 3);
  areas.AddArea(0, 0, 0, 0);
  // Arguments are column then row: columns 250+3..255+3 become 253..255 (IT..IV) and rows
  // 0+65534..3+65534 clip to 65534..65535.
  areas.Move(3, 65534);  // the first is clipped to the sheet, the second stays
  EXPECT_EQ(Texts(areas), (std::vector<std::string>{"IT65535:IV65536", "D65535"}));

  areas.Clear();
  areas.AddArea(0, 0, 3, 3);
  areas.AddArea(10, 10, 11, 11);
  // A1:D4 cut to C3:F6 gives C3:D4, and K11:L12 lies outside, so it is dropped.
  areas.IntersectCells(Area("C3:F6"));
  EXPECT_EQ(Texts(areas), (std::vector<std::string>{"C3:D4"}));

  // A copy next to the area grows it; a copy elsewhere is added.
  areas.CopyCells(Area("C3:D4"), 0, 2);
  EXPECT_EQ(Texts(areas), (std::vector<std::string>{"C3:D6"}));
  areas.CopyCells(Area("C3:C3"), 5, 0);
  EXPECT_EQ(Texts(areas), (std::vector<std::string>{"C3:D6", "H3"}));

  // The first offset moves rows: H3 lies in the column range and becomes H5, while C3:D6 lies
  // outside and stays.
  areas.ShiftCells(Area("H1:H100"), 2, 0);
  EXPECT_EQ(Texts(areas), (std::vector<std::string>{"C3:D6", "H5"}));

  TMergedCells merged;
  merged.AddArea(2, 4, 3, 5);  // C5:D6
  merged.ShiftCells(Area("A5:IV65536"), 3, 0);
  EXPECT_EQ(Texts(merged), (std::vector<std::string>{"C8:D9"}));
  EXPECT_EQ(ErrorOf([&] { merged.ShiftCells(Area("A1:C9"), 1, 0); }), "(no error)");
  TMergedCells big;
  big.AddArea(0, 0, 4, 4);
  // A1:E5 lies only partly inside C3:Z99, so the shift is refused.
  EXPECT_EQ(ErrorOf([&] { big.ShiftCells(Area("C3:Z99"), 1, 0); }), "Can not change part of a merged cell");
}

TEST(BiffCellAreas, BoundingBoxNormalizeAndSelections) {
  TCellAreas97 areas;
  TXLSCellArea empty = areas.BoundingBox();
  // With no areas, the box holds fields in the order first row, last row, first column, last
  // column, with both firsts at INT_MAX and both lasts at 0.
  EXPECT_EQ(empty, (TXLSCellArea{2147483647, 0, 2147483647, 0}));
  areas.AddRef8({4, 2, 7, 1});  // rows 4..2, columns 7..1
  areas.AddArea(0, 9, 0, 9);
  // Normalize swaps reversed bounds, so rows 4..2 and columns 7..1 become B3:H5.
  areas.Normalize();
  EXPECT_EQ(Texts(areas), (std::vector<std::string>{"B3:H5", "A10"}));
  EXPECT_EQ(areas.BoundingBox(), (TXLSCellArea{2, 9, 0, 7}));
  EXPECT_TRUE(areas.Intersects(Area("H5:J9")));
  EXPECT_FALSE(areas.Intersects(Area("I1:J9")));

  TSelectedAreas sel;
  sel.AddCell(3, 4);
  sel.AddArea();
  EXPECT_EQ(sel.Count(), 2);
  EXPECT_EQ(sel.ActiveCol, 3);
  // Move replaces both areas with the single cell at column 6, row 7 (G8) and makes it the active
  // cell.
  sel.Move(6, 7);
  EXPECT_EQ(Texts(sel), std::vector<std::string>{"G8"});
  EXPECT_EQ(sel.ActiveRow, 7);
}
