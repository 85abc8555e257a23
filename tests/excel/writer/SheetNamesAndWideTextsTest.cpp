// New workbooks whose rollover sheets are named after a long sheet name that
// ends like a rollover sheet ("..._2", "..._10"), and XLS workbooks of texts
// with characters outside the Basic Multilingual Plane: openpyxl or xlrd,
// Apache POI (XLS) and LibreOffice read every row and every value back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "excel/UDirectExcelWriter.h"
#include "tests/excel/support/WriterExport.h"

using namespace kxexcel;

namespace {

const std::vector<TColumnDef> kId = {{"id", ftInteger}};

// openpyxl (XLSX) or xlrd and POI (XLS), and LibreOffice when asked.
void ExpectRead(const std::string& file, const std::string& ext, const std::vector<TSheet>& want,
                bool libreOffice = true) {
  std::vector<const char*> readers = {"openpyxl"};
  if (ext == "xls") readers = {"xlrd", "poi"};
  if (libreOffice) readers.push_back("libreoffice");
  for (const char* reader : readers) EXPECT_EQ(CheckWorkbook(reader, file, want), "") << reader << " " << file;
}

int Write(const std::string& file, const std::string& sheet, int limit, const std::string& saveType,
          const TRows& rows) {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", kId));
  TDirectExcelWriter w;
  w.SetFileName(file);
  w.SetSheetName(sheet);
  w.SetRecordLimit(limit);
  w.SetSaveType(saveType);
  w.CheckTarget();
  return RunWriter(w, source.get(), rows);
}

TSheet IdSheet(const std::string& name, std::initializer_list<int> ids) {
  TSheet sheet{name, {{S("id")}}};
  for (int id : ids) sheet.Rows.push_back({N(id)});
  return sheet;
}

const std::string kAbc = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

// One record a sheet: the name of a rollover sheet that would be the first
// sheet's own is passed over, so every row lands on a sheet of its own name.
TEST(SheetNamesAndWideTexts, RolloverSheetsTakeNamesNoOtherSheetHas) {
  struct Case {
    std::string sheet;
    std::vector<std::string> names;  // of the sheets holding records 1, 2, ...
  };
  const std::string ends2 = kAbc + "abc_2", ends10 = kAbc + "ab_10";
  const Case cases[] = {
      {ends2, {ends2, kAbc + "abc_3", kAbc + "abc_4", kAbc + "abc_5", kAbc + "abc_6", kAbc + "abc_7", kAbc + "abc_8"}},
      {ends10,
       {ends10, kAbc + "ab__2", kAbc + "ab__3", kAbc + "ab__4", kAbc + "ab__5", kAbc + "ab__6", kAbc + "ab__7",
        kAbc + "ab__8", kAbc + "ab__9", kAbc + "ab_11", kAbc + "ab_12"}},
      // Shorter names have room for the number: nothing is passed over.
      {"Data_2", {"Data_2", "Data_2_2", "Data_2_3"}},
  };
  for (const std::string ext : {"xlsx", "xls"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(ext + " " + c.sheet);
      const std::string file = kxtest::NewTempDir() + "/names." + ext;
      TRows rows;
      std::vector<TSheet> want;
      for (size_t i = 0; i < c.names.size(); ++i) {
        rows.push_back({std::to_string(i + 1)});
        want.push_back(IdSheet(c.names[i], {int(i + 1)}));
      }
      ASSERT_EQ(Export(file, kId, rows, c.sheet, 2), 0);
      ExpectRead(file, ext, want);
    }
  }
}

// An append goes on in the rollover sheets it finds under the same names, and
// a replace removes those it does not fill, never the sheet it writes.
TEST(SheetNamesAndWideTexts, AppendAndReplaceKeepToTheSameNames) {
  const std::string base = kAbc + "abc_2", second = kAbc + "abc_3", third = kAbc + "abc_4";
  for (const std::string ext : {"xlsx", "xls"}) {
    SCOPED_TRACE(ext);
    const std::string file = kxtest::NewTempDir() + "/append." + ext;
    ASSERT_EQ(Write(file, base, 3, "Replace", {{"1"}, {"2"}, {"3"}}), 0);
    ExpectRead(file, ext, {IdSheet(base, {1, 2}), IdSheet(second, {3})}, false);
    ASSERT_EQ(Write(file, base, 3, "Append", {{"4"}, {"5"}, {"6"}}), 0);
    ExpectRead(file, ext, {IdSheet(base, {1, 2}), IdSheet(second, {3, 4}), IdSheet(third, {5, 6})});
    ASSERT_EQ(Write(file, base, 3, "Replace", {{"7"}}), 0);
    ExpectRead(file, ext, {IdSheet(base, {7})}, false);
  }
}

// The shared strings of an XLS workbook run over many records: texts of
// emoji (two UTF-16 units each) meet a record's end at every offset, behind
// 0 to 7 one-letter texts, in a new workbook and again once an append has
// rewritten the table. xlrd refuses a character cut in two.
TEST(SheetNamesAndWideTexts, XlsTextsSplitBetweenWholeCharacters) {
  const std::string smile = "\xF0\x9F\x98\x80", han = "\xE4\xB8\xAD";
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::vector<TColumnDef> cols = {{"t", ftString}};
  for (int lead = 0; lead < 8; ++lead) {
    SCOPED_TRACE(lead);
    TRows rows;
    for (int i = 0; i < lead; ++i) rows.push_back({std::string(1, char('a' + i))});
    for (int i = 0; i < 3000; ++i)
      rows.push_back({times(smile, i % 4 + 1) + (i % 3 == 0 ? han : "") + std::to_string(i)});
    rows.push_back({times(smile, 5000)});
    rows.push_back({"a" + times(smile, 5000)});
    rows.push_back({han + times(smile, 4000) + "b"});
    const std::string file = kxtest::NewTempDir() + "/wide.xls";
    ASSERT_EQ(Export(file, cols, rows), 0);
    TSheet sheet{"Data", {{S("t")}}};
    for (const auto& row : rows) sheet.Rows.push_back({S(row[0])});
    EXPECT_EQ(CheckWorkbook("xlrd", file, {sheet}), "");
    if (lead == 0) {
      for (const char* reader : {"poi", "libreoffice"}) EXPECT_EQ(CheckWorkbook(reader, file, {sheet}), "") << reader;
    }
    ASSERT_EQ(Export(file, cols, {{smile + "end"}}, "Data", 0, "Append"), 0);
    sheet.Rows.push_back({S(smile + "end")});
    EXPECT_EQ(CheckWorkbook("xlrd", file, {sheet}), "") << "after the append";
  }
}
