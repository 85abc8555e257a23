/*
 * Checks the workbook model root. A fresh workbook has one book view and set defaults for file
 * version, calculation and workbook properties, and Clear resets all of them except Date1904.
 * Defined names are matched without regard to case within a sheet scope, the lower-case _xlnm.
 * prefix marks built-in names, and entries marked Deleted are reused. A class factory given to the
 * constructor can supply the defined-names list.
 */
#include <gtest/gtest.h>

#include "spreadsheet/WbDataWorkbook.h"

TEST(WbWorkbookModel, DefaultsAndClear) {
  TWbDataWorkbook wb;
  ASSERT_EQ(wb.BookViews.Count(), 1);
  EXPECT_EQ(wb.BookViews.GetItems(0)->TabRatio, 600);
  EXPECT_EQ(wb.Sheets.Count(), 0);
  EXPECT_EQ(wb.FileVersion.AppName, "xl");
  EXPECT_EQ(wb.FileVersion.RupBuild, "5246");
  EXPECT_EQ(wb.CalcPr.CalcId, 125725);
  EXPECT_EQ(wb.CalcPr.IterateDelta, 0.001);
  EXPECT_EQ(wb.WorkbookPr.DefaultThemeVersion, 124226);
  EXPECT_EQ(wb.FunctionGroups.BuiltInGroupCount, 16);
  EXPECT_EQ(wb.WebPublishing.Dpi, 96);

  // An empty app name is ignored, and the previous value stays.
  wb.FileVersion.SetAppName("");
  EXPECT_EQ(wb.FileVersion.AppName, "xl");
  wb.FileVersion.SetAppName("Calc");
  EXPECT_EQ(wb.FileVersion.AppName, "Calc");

  wb.Sheets.Add()->Name = "Data";
  wb.BookViews.Add();
  wb.WorkbookPr.Date1904 = true;
  wb.WorkbookPr.BackupFile = true;
  wb.CalcPr.CalcMode = 0;
  wb.UserName = "someone";
  wb.DefinedNames().AddName("Total", -1);
  // Clear drops sheets, names and the extra book view and resets properties to their defaults.
  wb.Clear();
  EXPECT_EQ(wb.Sheets.Count(), 0);
  EXPECT_EQ(wb.BookViews.Count(), 1);
  EXPECT_TRUE(wb.WorkbookPr.Date1904);  // kept by Clear
  EXPECT_FALSE(wb.WorkbookPr.BackupFile);
  EXPECT_EQ(wb.CalcPr.CalcMode, 1);
  EXPECT_EQ(wb.FileVersion.AppName, "xl");
  EXPECT_EQ(wb.UserName, "");
  EXPECT_EQ(wb.DefinedNames().Count(), 0);
  EXPECT_TRUE(wb.KeptPart().IsEmpty());
}

TEST(WbWorkbookModel, DefinedNames) {
  TWbDataWorkbook wb;
  TWbDefinedNames& names = wb.DefinedNames();
  // Only the exact lower-case prefix followed by a known name becomes built-in, and its stored
  // Name is then empty.
  TWbDefinedName* pa = names.AddName("_xlnm.Print_Area", 0);
  EXPECT_EQ(pa->BuiltIn, bnPrintArea);
  EXPECT_EQ(pa->Name, "");
  EXPECT_EQ(pa->LocalSheetId, 0);
  TWbDefinedName* caps = names.AddName("_XLNM.PRINT_AREA", -1);
  EXPECT_EQ(caps->BuiltIn, bnNone);
  EXPECT_EQ(caps->Name, "_XLNM.PRINT_AREA");
  EXPECT_EQ(names.AddName("_xlnm.Other", -1)->BuiltIn, bnNone);

  names.AddName("Total", -1);
  names.AddName("Local", 2);
  // The entries are 0 Print_Area, 1 caps, 2 Other, 3 Total and 4 Local. Lookup ignores case, but a
  // sheet-local name is found only with its own sheet id, and -1 finds only global names.
  EXPECT_EQ(names.Find("TOTAL", -1), 3);
  EXPECT_EQ(names.Find("local", -1), -1);
  EXPECT_EQ(names.Find("local", 2), 4);
  EXPECT_EQ(names.Find("local", 1), -1);
  names.AddName("Later", -1);  // the hash is rebuilt at the next Find
  EXPECT_EQ(names.Find("later", -1), 5);

  names.GetItems(3)->Deleted = true;
  // The slot marked Deleted is reused by the next AddName, so Total's entry now holds "Again" and
  // Total is no longer found.
  TWbDefinedName* reused = names.AddName("Again", -1);
  EXPECT_EQ(reused, names.GetItems(3));
  EXPECT_FALSE(reused->Deleted);
  EXPECT_EQ(names.Find("total", -1), -1);
  EXPECT_EQ(names.AddBuiltIn(bnFilterDatabase, 1)->BuiltIn, bnFilterDatabase);
}

namespace {
struct TMyNames : TWbDefinedNames {
  using TWbDefinedNames::TWbDefinedNames;
};
struct TFactory : TXLSClassFactory {
  TObject* CreateAnObject(int AKind, TObject*) override {
    // For any other kind, returning nullptr leaves the model to create its own object.
    if (AKind == 0) return new TMyNames(this);
    return nullptr;
  }
};
}  // namespace

TEST(WbWorkbookModel, ClassFactoryMakesTheNames) {
  TFactory factory;
  TWbDataWorkbook wb(&factory);
  // The workbook asked the factory for its names list, so the subclass is in use.
  EXPECT_NE(dynamic_cast<TMyNames*>(&wb.DefinedNames()), nullptr);
  EXPECT_NE(wb.DefinedNames().AddName("x", -1), nullptr);  // kind 1 has no subclass: the model's own
}
