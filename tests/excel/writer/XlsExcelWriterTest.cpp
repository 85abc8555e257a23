// The Excel writer on XLS targets: every new file starts from the stored
// template; read back by xlrd and LibreOffice. Sheets roll over before the
// 65,536 rows of the format, and an existing XLS target takes more records.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "excel/UDirectExcelWriter.h"
#include "tests/excel/support/WriterExport.h"

using namespace kxexcel;

TEST(XlsExcelWriter, NumbersAndTextsReadByXlrdAndLibreOffice) {
  const std::string file = kxtest::NewTempDir() + "/types.xls";
  const std::vector<TColumnDef> cols = {{"int", ftInteger}, {"big", ftLargeint},  {"dbl", ftFloat}, {"dec", ftBCD},
                                        {"txt", ftString},  {"when", ftDateTime}, {"tiny", ftFloat}};
  const TRows rows = {
      {"1", "9007199254740993", "1.5", "123.45", "Zoë 日本 😀", "2024-03-05 14:07:09", "0.049999999999999996"},
      {"-7", "123456789012345", "1E300", "-0.001", "", "", "0.1"},
      {"12x", "", "", "1,5", "line\r\nbreak", "2024-01-01", ""},
  };
  EXPECT_EQ(Export(file, cols, rows, "Data"), 0);
  // LibreOffice's CSV shows numbers as displayed (0.05) and a line break as LF.
  for (const bool lo : {false, true}) {
    const std::vector<TSheet> want = {
        {"Data",
         {{S("int"), S("big"), S("dbl"), S("dec"), S("txt"), S("when"), S("tiny")},
          // A number that the RK form would round is written in full.
          {N(1), S("9007199254740993"), N(1.5), N(123.45), S("Zoë 日本 😀"), S("2024-03-05 14:07:09"),
           N(lo ? 0.05 : 0.049999999999999996)},
          {N(-7), N(123456789012345.0), N(1e300), N(-0.001), S(""), S(""), N(0.1)},
          {S("12x"), None(), None(), S("1,5"), S(lo ? "line\nbreak" : "line\r\nbreak"), S("2024-01-01")}}}};
    EXPECT_EQ(CheckWorkbook(lo ? "libreoffice" : "xlrd", file, want), "") << lo;
  }
}

TEST(XlsExcelWriter, SeventyThousandRecordsRollOverIntoTwoSheets) {
  const std::string file = kxtest::NewTempDir() + "/big.xls";
  TRows rows;
  for (int i = 1; i <= 70000; ++i) rows.push_back({std::to_string(i), "name " + std::to_string(i)});
  EXPECT_EQ(Export(file, {{"id", ftInteger}, {"name", ftString}}, rows, "Orders"), 0);
  // The first sheet is full at 65,536 rows (header and 65,535 records); the
  // second, added after it, holds the rest.
  TSheet first{"Orders", {{S("id"), S("name")}}}, second{"Orders_2", {{S("id"), S("name")}}};
  for (int i = 1; i <= 70000; ++i) (i <= 65535 ? first : second).Rows.push_back({N(i), S("name " + std::to_string(i))});
  EXPECT_EQ(CheckWorkbook("xlrd", file, {first, second}), "");
}

TEST(XlsExcelWriter, ExistingTargetTakesMoreRecords) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/t.xls";
  const std::vector<TColumnDef> cols = {{"id", ftInteger}, {"name", ftString}};
  EXPECT_EQ(Export(file, cols, {{"1", "one"}, {"2", "two"}}, "Data"), 0);
  EXPECT_EQ(Export(file, cols, {{"3", "three"}}, "Other"), 0);
  EXPECT_EQ(Export(file, cols, {{"4", "four"}}, "Data", 0, "Append"), 0);
  EXPECT_EQ(CheckWorkbook("xlrd", file,
                          {{"Data", {{S("id"), S("name")}, {N(1), S("one")}, {N(2), S("two")}, {N(4), S("four")}}},
                           {"Other", {{S("id"), S("name")}, {N(3), S("three")}}}}),
            "");
  // A replaced sheet keeps its place; a rollover sheet follows the one it
  // continues, before the sheets that were there.
  EXPECT_EQ(Export(file, cols, {{"5", "five"}}, "Last"), 0);
  EXPECT_EQ(Export(file, cols, {{"6", "six"}, {"7", "seven"}}, "data", 2), 0);
  EXPECT_EQ(CheckWorkbook("xlrd", file,
                          {{"data", {{S("id"), S("name")}, {N(6), S("six")}}},
                           {"data_2", {{S("id"), S("name")}, {N(7), S("seven")}}},
                           {"Other", {{S("id"), S("name")}, {N(3), S("three")}}},
                           {"Last", {{S("id"), S("name")}, {N(5), S("five")}}}}),
            "");
}
