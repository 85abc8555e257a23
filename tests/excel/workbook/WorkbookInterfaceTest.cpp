// The workbook and worksheet interface over the model: sheet list, names,
// dimensions, cells in and out, and the column and row formats new cells take.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "excel/XLSSpreadsheet.h"

namespace {

// Walks indexes 0 to GetCount()-1 and collects each sheet's name, so a test can check the whole
// order in one comparison.
std::vector<std::string> Names(const TXLSWorkbook& wb) {
  std::vector<std::string> names;
  for (int i = 0; i < wb.GetCount(); ++i) names.push_back(wb.GetItems(i)->GetName());
  return names;
}

using Names_t = std::vector<std::string>;

}  // namespace

TEST(WorkbookInterface, NewComponentHoldsOneSheetAndIsXlsx) {
  TXLSSpreadsheet wb;
  EXPECT_EQ(wb.Version(), xvExcel2007);
  EXPECT_EQ(Names(wb), Names_t({"Sheet1"}));
  EXPECT_EQ(wb.Errors()->WarningCount(), 0);
  EXPECT_EQ(wb.ComponentVersion(), "5.20.46");
  // Setting the component version has no effect: the read after it still returns the built-in
  // value.
  wb.SetComponentVersion("1.0");
  EXPECT_EQ(wb.ComponentVersion(), "5.20.46");
}

TEST(WorkbookInterface, InsertDeleteAndFindSheets) {
  TXLSSpreadsheet wb;
  // Inserting at index 0 puts the new sheet first, and it takes the next unused number, Sheet2,
  // because Sheet1 is already taken.
  wb.InsertSheets(0, 1);
  EXPECT_EQ(Names(wb), Names_t({"Sheet2", "Sheet1"}));
  // AddSheet appends at the end and numbers the new sheet Sheet3.
  wb.AddSheet();
  EXPECT_EQ(Names(wb), Names_t({"Sheet2", "Sheet1", "Sheet3"}));
  // Indexes out of range and empty counts change nothing.
  wb.DeleteSheets(5, 1);
  wb.DeleteSheets(0, 0);
  wb.DeleteSheets(-1, 1);
  wb.InsertSheets(-1, 1);
  wb.InsertSheets(0, 0);
  EXPECT_EQ(Names(wb), Names_t({"Sheet2", "Sheet1", "Sheet3"}));
  // The lookup ignores letter case: "sheet1" finds Sheet1, which sits at index 1 after the insert.
  ASSERT_NE(wb.FindSheet("sheet1"), nullptr);
  EXPECT_EQ(wb.FindSheet("sheet1")->Index, 1);
  EXPECT_EQ(wb.FindSheet("Sheet9"), nullptr);
  // Deleting two sheets from index 0 removes Sheet2 and Sheet1 and leaves Sheet3 alone.
  wb.DeleteSheets(0, 2);
  EXPECT_EQ(Names(wb), Names_t({"Sheet3"}));
  // The model's sheet list moves with the interface's.
  ASSERT_EQ(wb.Manager()->Worksheets()->Count(), 1);
  EXPECT_EQ(wb.Manager()->Worksheets()->GetItems(0)->Name, "Sheet3");
  EXPECT_EQ(wb.GetItems(0)->Sheet(), wb.Manager()->Worksheets()->GetItems(0));
  // An index past the last sheet throws rather than answering null.
  EXPECT_THROW(wb.GetItems(1), Exception);
}

TEST(WorkbookInterface, SheetNamesAreCutAndKeptUnique) {
  TXLSSpreadsheet wb;
  wb.AddSheet();
  // Names longer than 31 characters are cut to 31.
  wb.GetItems(0)->SetName(std::string(40, 'x'));
  EXPECT_EQ(wb.GetItems(0)->GetName(), std::string(31, 'x'));
  // Characters outside the basic plane count twice and are never split.
  std::string emoji = "\xF0\x9F\x98\x80";
  std::string long_name;
  for (int i = 0; i < 20; ++i) long_name += emoji;
  // Each of the 20 four-byte characters counts as two toward the limit of 31. Fifteen of them make
  // 30, and a sixteenth would make 32, so the cut falls after the fifteenth whole character.
  wb.GetItems(0)->SetName(long_name);
  std::string want;
  for (int i = 0; i < 15; ++i) want += emoji;
  EXPECT_EQ(wb.GetItems(0)->GetName(), want);

  wb.GetItems(0)->SetName("Sheet1");
  // "SHEET1" clashes with sheet 0's name once case is ignored. The rename is refused with one
  // warning, and both the interface and the model keep Sheet2.
  wb.GetItems(1)->SetName("SHEET1");
  EXPECT_EQ(wb.GetItems(1)->GetName(), "Sheet2");
  EXPECT_EQ(wb.Errors()->WarningCount(), 1);
  EXPECT_EQ(wb.Manager()->Worksheets()->GetItems(1)->Name, "Sheet2");
  // A sheet's own name in another letter case is a name it takes.
  wb.GetItems(0)->SetName("sheet1");
  EXPECT_EQ(wb.GetItems(0)->GetName(), "sheet1");
  EXPECT_EQ(wb.Manager()->Worksheets()->GetItems(0)->Name, "sheet1");
  EXPECT_EQ(wb.Errors()->WarningCount(), 1);
}

TEST(WorkbookInterface, DimensionsAreRecomputedOnlyOnRequest) {
  TXLSSpreadsheet wb;
  TXLSWorksheet* ws = wb.GetItems(0);
  EXPECT_TRUE(ws->IsEmpty());
  int before = ws->GetLastRow();
  // Arguments are (col, row), so this writes column 2, row 5. The stored last row stays as it was
  // until CalcDimensions runs.
  ws->SetAsString(2, 5, "text");
  EXPECT_EQ(ws->GetLastRow(), before);
  ws->CalcDimensions();
  EXPECT_EQ(ws->GetLastRow(), 5);
  EXPECT_EQ(ws->GetLastCol(), 2);
  EXPECT_FALSE(ws->IsEmpty());

  // Row 0 and column 0 count like any other.
  TXLSWorksheet* corner = wb.AddSheet();
  corner->SetAsFloat(0, 0, 1);
  EXPECT_FALSE(corner->IsEmpty());
  corner->CalcDimensions();
  EXPECT_EQ(corner->GetLastRow(), 0);
  EXPECT_EQ(corner->GetLastCol(), 0);
  EXPECT_EQ(corner->Cells()->FirstRow, 0);

  TXLSWorksheet* blanks = wb.AddSheet();
  // A blank cell alone gives the sheet no extent: after CalcDimensions both last indexes stay
  // below zero.
  blanks->Cells()->StoreBlank(1, 1, 0);
  blanks->CalcDimensions();
  EXPECT_LT(blanks->GetLastRow(), 0);
  EXPECT_LT(blanks->GetLastCol(), 0);
}

TEST(WorkbookInterface, CellsReadBackAsTextAndVariant) {
  TXLSSpreadsheet wb;
  TXLSWorksheet* ws = wb.GetItems(0);
  ws->SetAsFloat(0, 0, 1.5);
  ws->SetAsFloat(1, 0, -1234567.25);
  ws->SetAsString(2, 0, "Zo\xC3\xAB \xE4\xB8\xAD");
  ws->SetAsString(3, 0, "");
  ws->Cells()->StoreBoolean(4, 0, true, 0);
  ws->Cells()->StoreError(5, 0, errDiv0, 0);

  struct Case {
    int col;
    std::string text;
    TXLSVariant value;
  } cases[] = {
      {0, "1.5", 1.5},
      {1, "-1234567.25", -1234567.25},
      {2, "Zo\xC3\xAB \xE4\xB8\xAD", std::string("Zo\xC3\xAB \xE4\xB8\xAD")},
      {3, "", std::string()},
      {4, "TRUE", true},
      {5, "#DIV/0!", std::string("#DIV/0!")},
      {6, "", 0},  // no cell
  };
  for (const auto& c : cases) {
    // Every case reads row 0 at its own column. Column 6 holds no cell, so it reads back as empty
    // text and as variant 0.
    EXPECT_EQ(ws->GetAsString(c.col, 0), c.text) << c.col;
    EXPECT_EQ(ws->GetAsVariant(c.col, 0), c.value) << c.col;
  }
  // Reading a text cell as a formula throws. The catch checks the message and then rethrows, so
  // EXPECT_THROW still sees the exception.
  EXPECT_THROW(
      {
        try {
          ws->GetAsFormula(2, 0);
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "Cell is missing/is of wrong type");
          throw;
        }
      },
      Exception);
  EXPECT_THROW(ws->GetAsFormula(9, 9), Exception);
}

TEST(WorkbookInterface, NewCellsTakeTheColumnThenTheRowFormat) {
  TXLSSpreadsheet wb;
  TXLSWorksheet* ws = wb.GetItems(0);
  TWbDataStyleSheet* styles = wb.Manager()->StyleSheet();
  TWbXF* colXF = styles->XFs().Add();
  TWbXF* rowXF = styles->XFs().Add();
  ASSERT_GT(colXF->Index, 0);
  ASSERT_GT(rowXF->Index, 0);

  // A one-column range carved out of a wider range keeps the rest around it.
  TWbColumn* range = ws->Sheet()->Columns.Add(nullptr);
  range->FirstCol = 0;
  range->LastCol = 4;
  range->Width = 12;
  ws->Columns()->GetItems(2)->SetXF(colXF);
  ASSERT_EQ(ws->Sheet()->Columns.Count(), 3);
  std::string ranges;
  for (int i = 0; i < 3; ++i) {
    const TWbColumn* c = ws->Sheet()->Columns.GetItems(i);
    ranges += std::to_string(c->FirstCol) + "-" + std::to_string(c->LastCol) + ":" +
              std::to_string(c->XF ? c->XF->Index : 0) + " ";
  }
  EXPECT_EQ(ranges, "0-1:0 2-2:" + std::to_string(colXF->Index) + " 3-4:0 ");
  EXPECT_EQ(ws->Sheet()->Columns.GetItems(1)->Width, 12);
  EXPECT_EQ(ws->Columns()->GetItems(2)->XF(), colXF);
  EXPECT_EQ(ws->Columns()->GetItems(3)->XF(), nullptr);

  ws->Rows()->GetItems(7)->SetXF(rowXF);
  EXPECT_EQ(ws->Rows()->GetItems(7)->XF(), rowXF);
  // Cell (2,7) lies in both the formatted column and the formatted row, and takes the column's
  // format. Cell (1,7) is only in the formatted row, so it takes rowXF. Cell (1,8) is in neither
  // and gets format 0.
  ws->SetAsString(2, 7, "column wins");
  ws->SetAsFloat(1, 7, 2);
  ws->SetAsFloat(1, 8, 3);
  auto xfOf = [&](int col, int row) {
    TXLSCellItem cell;
    EXPECT_TRUE(ws->Cells()->FindCell(col, row, cell));
    return int(ws->Cells()->GetCellXF(cell));
  };
  EXPECT_EQ(xfOf(2, 7), colXF->Index);
  EXPECT_EQ(xfOf(1, 7), rowXF->Index);
  EXPECT_EQ(xfOf(1, 8), 0);

  // A cell that exists keeps its own format when its value changes.
  ws->Cell()->Locate(1, 8);
  ws->Cell()->SetXF(colXF);
  ws->SetAsFloat(1, 8, 4);
  EXPECT_EQ(xfOf(1, 8), colXF->Index);
}
