// Through `Kestrix session=...` against the MariaDB sandbox: workbooks made at
// test time by openpyxl, xlsxwriter and LibreOffice (comments, a chart sheet,
// a pivot table, a dynamic-array formula, a dialog sheet, an XLS workbook
// named ".xlsx") take rows appended to and a sheet replaced. The exported rows
// are where openpyxl or xlrd look for them, every part parses with lxml,
// LibreOffice converts every sheet, the view opens where it did, and what the
// export did not touch is as it was. A chart or dialog sheet is refused as a
// target.
#include "tests/excel/targets/TargetsE2eSupport.h"

using namespace kxtargets;

namespace {

class ExcelTargetsE2e : public TTargetsE2e {};

const std::vector<std::string> kOldRows = {"[\"id\", \"name\"]", "[101, \"old 1\"]", "[102, \"old 2\"]",
                                           "[103, \"old 3\"]"};

TEST_F(ExcelTargetsE2e, OpenpyxlWorkbookWithComments) {
  const std::string book = Make("openpyxl");
  ASSERT_EQ(Facts(book),
            (std::vector<std::string>{"sheets: Before(worksheet) Data(worksheet) After(worksheet)",
                                      "view: active Data, first Before", "Before comments A1, note shapes A1",
                                      "Data comments B2, note shapes B2"}));
  AppendAndReplace(book, kOldRows);
}

TEST_F(ExcelTargetsE2e, XlsxwriterWorkbookWithAChartSheetAndADynamicArray) {
  const std::string book = Make("xlsxwriter");
  ASSERT_EQ(Facts(book),
            (std::vector<std::string>{"sheets: Data(worksheet) Chart1(chartsheet) After(worksheet)",
                                      "view: active Chart1, first Data", "metadata part", "Data!D1: cm=1 array",
                                      "Data comments B2, note shapes B2", "Chart1: 1 sheet views"}));
  // The formula's cached results are rows of their own.
  AppendAndReplace(book, {"[\"id\", \"name\", null, 0]", "[101, \"old 1\", null, 0]", "[102, \"old 2\", null, 0]",
                          "[103, \"old 3\"]"});
  ExpectRefused(book, "Chart1", "a chart sheet");
}

TEST_F(ExcelTargetsE2e, LibreOfficeWorkbookWithAPivotTable) {
  const std::string book = Make("libreoffice");
  AppendAndReplace(book, {"[\"region\", \"amount\", \"double\"]", "[\"north\", 10, 20]", "[\"south\", 20, 40]",
                          "[\"north\", 30, 60]", "[\"east\", 5, 10]"});
}

TEST_F(ExcelTargetsE2e, XlsWorkbookNamedXlsx) {
  const std::string book = Make("xls-named-xlsx");
  ASSERT_EQ(Facts(book), (std::vector<std::string>{"xls", "sheets: Data(worksheet) After(worksheet)"}));
  // Written back as XLS: the facts say so.
  AppendAndReplace(book, kOldRows);
}

TEST_F(ExcelTargetsE2e, WorkbookWithADialogSheet) {
  const std::string book = Make("dialog");
  AppendAndReplace(book, kOldRows);
  ExpectRefused(book, "Dialog1", "a dialog sheet");
}

// An XLS sheet holds 256 columns, A to IV: a table of 256 is exported whole; one
// of 257 is refused as soon as its columns are known, for a new XLS target and
// for an existing one, which stays as it was.
TEST_F(ExcelTargetsE2e, XlsSheetHoldsColumnsAToIV) {
  auto c = kxtest::SandboxConnection(FServer);
  c->Open();
  c->ExecSQL(std::string("use ") + kSchema);
  std::string header, values;
  for (const int n : {256, 257}) {
    std::string columns, row;
    for (int i = 1; i <= n; ++i) {
      columns += (i > 1 ? ", c" : "c") + std::to_string(i) + " int";
      row += (i > 1 ? ", " : "") + std::to_string(i);
      if (n == 256) {
        header += (i > 1 ? ", \"c" : "[\"c") + std::to_string(i) + "\"";
        values += (i > 1 ? ", " : "[") + std::to_string(i);
      }
    }
    c->ExecSQL("create table wide" + std::to_string(n) + " (" + columns + ")");
    c->ExecSQL("insert into wide" + std::to_string(n) + " values (" + row + ")");
  }
  const std::string book = FDir + "/wide.xls";
  e2e::TRun run = Run("wide256", book, "Data", "Replace");
  ASSERT_EQ(run.Code, 0) << run.Output;
  EXPECT_EQ(Rows(book, "Data"), (std::vector<std::string>{header + "]", values + "]"}));

  const std::string before = kxtest::ReadFile(book);
  for (const std::string& target : {FDir + "/wider.xls", book}) {
    run = Run("wide257", target, "Data", target == book ? "Append" : "Replace");
    EXPECT_EQ(run.Code, 2) << run.Output;
    EXPECT_NE(run.Output.find("Field count is more then Xls file max column count 256, please try Xlsx (Excel 2007) "
                              "format."),
              std::string::npos)
        << run.Output;
  }
  EXPECT_FALSE(kxtest::FileExists(FDir + "/wider.xls"));
  EXPECT_EQ(kxtest::ReadFile(book), before);
  EXPECT_FALSE(kxtest::FileExists(book + ".bak"));
  EXPECT_TRUE(Temporaries(FDir).empty());
}

}  // namespace
