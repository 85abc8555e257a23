// The workbook reader of the Excel page: the sheets of an existing workbook with
// their row counts and headers, empty sheets left out, for ".xls" and ".xlsx".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/UNativeExcelObject.h"
#include "excel/XLSSpreadsheet.h"
#include "tests/support/TestEnv.h"

namespace {

std::string MakeWorkbook(const std::string& AExtension) {
  const std::string file = kxtest::NewTempDir("reader") + "/book" + AExtension;
  TXLSSpreadsheet wb;
  wb.SetVersion(AExtension == ".xls" ? xvExcel97 : xvExcel2007);
  TXLSWorksheet* data = wb.GetItems(0);
  data->SetName("Data");
  data->SetAsString(0, 0, "id");
  data->SetAsString(1, 0, "name");
  for (int r = 1; r < 10; ++r) data->SetAsFloat(0, r, r);
  wb.AddSheet()->SetName("Empty");
  TXLSWorksheet* blanks = wb.AddSheet();
  blanks->SetName("Blanks");
  blanks->Cells()->StoreBlank(3, 3, 0);
  wb.AddSheet()->SetName("Notes");
  wb.GetItems(3)->SetAsString(2, 0, "note");
  wb.SetFilename(file);
  wb.Write();
  return file;
}

TEST(WorkbookReader, SheetsWithRowsAndTheirHeaders) {
  for (const char* ext : {".xlsx", ".xls"}) {
    const std::string file = MakeWorkbook(ext);
    // The page's read: the same sheets, the workbook gone once they are known.
    EXPECT_EQ(TNativeExcelObject::ReadSheetNames(file), (std::vector<std::string>{"Data", "Notes"})) << ext;
    TNativeExcelObject reader;
    reader.Open(file);
    EXPECT_EQ(reader.SheetNames().Count(), 2) << ext;
    EXPECT_EQ(reader.SheetNames()[0], "Data") << ext;
    EXPECT_EQ(reader.SheetNames()[1], "Notes") << ext;
    EXPECT_EQ(reader.RowCount("Data"), 10) << ext;
    EXPECT_EQ(reader.RowCount("Notes"), 1) << ext;
    EXPECT_EQ(reader.RowCount("Blanks"), 0) << ext;
    EXPECT_EQ(reader.TotalRows(), 11) << ext;
    ASSERT_NE(reader.HeaderColumns("Data"), nullptr);
    EXPECT_EQ(reader.HeaderColumns("Data")->Count(), 2) << ext;
    EXPECT_EQ((*reader.HeaderColumns("Data"))[1], "name") << ext;
    EXPECT_EQ((*reader.HeaderColumns("Notes"))[2], "note") << ext;
    reader.SetActiveSheet(0);
    EXPECT_EQ(reader.GetCellText(1, 1), "id") << ext;
    EXPECT_EQ(reader.GetCellDisplayText(3, 1), "2") << ext;
  }
}

TEST(WorkbookReader, AFileThatIsNoWorkbookIsNamed) {
  const std::string file = kxtest::NewTempDir("reader") + "/not.xlsx";
  kxtest::WriteFile(file, "no workbook at all");
  TNativeExcelObject reader;
  // The reader, and the page's read of the sheets alone, tell the same.
  for (const bool sheetsAlone : {false, true}) {
    try {
      if (sheetsAlone)
        TNativeExcelObject::ReadSheetNames(file);
      else
        reader.Open(file);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      const std::string told = e.what(), prefix = "Can not read file \"" + file + "\" as Excel file: ";
      EXPECT_EQ(told.rfind(prefix, 0), 0u) << told;
      // The reason follows, without the file named a second time.
      EXPECT_GT(told.size(), prefix.size()) << told;
      EXPECT_EQ(told.find(file, prefix.size()), std::string::npos) << told;
    }
  }
  EXPECT_EQ(reader.SheetNames().Count(), 0);
}

}  // namespace
