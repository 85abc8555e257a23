// Sessions that export to ".xls", run through the executor against the
// MariaDB sandbox: a table of every column kind read back by xlrd and
// LibreOffice, 70,000 records rolling over into a second sheet, and an
// existing XLS workbook that takes the records of a second run.
#include <gtest/gtest.h>

#include "excel/UExcelExportOptions.h"
#include "tests/engine/session/SessionTestSupport.h"
#include "tests/excel/support/ExcelTestSupport.h"

namespace {

using kxexcel::N;
using kxexcel::None;
using kxexcel::S;
using kxexcel::TSheet;

class XlsSessionTest : public kxtest::LoggedSessionDbTest {
protected:
  // Goes from the session's destination options to its file options and from those to the Excel
  // export options, so a test can change them between runs of one session.
  static TExcelExportOptions* Excel(TConvertSession& s) {
    auto* dest = CheckedCast<TFileDestOptions>(s.GetDestSetOptions()->FDestOptions.get());
    return CheckedCast<TExcelExportOptions>(dest->FExportOptions.get());
  }

  // Builds a table-to-file Excel session: the source is the table in FSchema, the sheet is named
  // after the table, and FReplaceExistFile is on, so a run replaces any file already at the path.
  std::unique_ptr<TConvertSession> XlsTableSession(const std::string& table, const std::string& file) {
    auto s = NewSession("TableToSelectFile", "Excel");
    auto* source = CheckedCast<TTableSourceOptions>(s->GetSourceSetOptions()->FSourceOptions.get());
    source->SetSourceSchema(FSchema);
    source->SetSourceTable(table);
    CheckedCast<TFileDestOptions>(s->GetDestSetOptions()->FDestOptions.get())->FDestFileOptions->FDestFile = file;
    Excel(*s)->FSheetName = table;
    Excel(*s)->FReplaceExistFile = true;
    return s;
  }
};

TEST_F(XlsSessionTest, EveryColumnKindReadByXlrdAndLibreOffice) {
  FConnection->ExecSQL(
      "create table t_mixed (id int, big bigint, ubig bigint unsigned, dbl double, flt float, dec3 decimal(12,3),"
      " made datetime, name varchar(100), note text) default charset=utf8mb4");
  // Row 1 holds bigints too large for a double to hold exactly, row 2 holds the int minimum and
  // 1e300, and row 3 is NULL in every column but id.
  FConnection->ExecSQL(
      "insert into t_mixed values"
      " (1, 9007199254740993, 18446744073709551615, 1.5, 0.25, 1234.500, '2024-03-05 14:07:09',"
      "  'Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80', 'line1\\r\\nline2\\ttab'),"
      " (-2147483648, 123456789012345, 4294967296, 1e300, -3.5, -0.001, '1999-12-31 23:59:59', 'plain', ''),"
      " (3, null, null, null, null, null, null, null, null)");
  const std::string file = FDir + "/mixed.xls";
  auto session = XlsTableSession("t_mixed", file);
  ASSERT_TRUE(Run(*session)) << kxtest::ReadFile(FLog);
  for (const char* reader : {"xlrd", "libreoffice"}) {
    // xlrd returns the stored CR LF unchanged, while LibreOffice turns the line break into a
    // single LF.
    const std::string lines = std::string(reader) == "libreoffice" ? "line1\nline2\ttab" : "line1\r\nline2\ttab";
    // Row 1's big and ubig are expected as text, but row 2's smaller values come back as numbers.
    // This shows that only values a double cannot hold exactly are written as text. Datetimes are
    // expected as text too.
    const std::vector<TSheet> want = {
        {"t_mixed",
         {{S("id"), S("big"), S("ubig"), S("dbl"), S("flt"), S("dec3"), S("made"), S("name"), S("note")},
          {N(1), S("9007199254740993"), S("18446744073709551615"), N(1.5), N(0.25), N(1234.5), S("2024-03-05 14:07:09"),
           S("Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"), S(lines)},
          {N(-2147483648.0), N(123456789012345.0), N(4294967296.0), N(1e300), N(-3.5), N(-0.001),
           S("1999-12-31 23:59:59"), S("plain"), S("")},
          {N(3)}}}};  // a NULL leaves its cell out
    // CheckWorkbook answers empty on a match, or else what the reader printed, which names the
    // failing reader.
    EXPECT_EQ(kxexcel::CheckWorkbook(reader, file, want), "") << reader;
  }
}

TEST_F(XlsSessionTest, SeventyThousandRecordsRollOverIntoTwoSheets) {
  FConnection->ExecSQL("create table t_big (id int, name varchar(20))");
  FConnection->ExecSQL("insert into t_big select seq, concat('name ', seq) from seq_1_to_70000");
  const std::string file = FDir + "/big.xls";
  auto session = XlsTableSession("t_big", file);
  ASSERT_TRUE(Run(*session)) << kxtest::ReadFile(FLog);
  TSheet first{"t_big", {{S("id"), S("name")}}}, second{"t_big_2", {{S("id"), S("name")}}};
  // An XLS sheet holds 65,536 rows and the header takes one, so rows 1 to 65535 fill "t_big". The
  // remaining 4,465 rows go to "t_big_2", which repeats the header.
  for (int i = 1; i <= 70000; ++i) (i <= 65535 ? first : second).Rows.push_back({N(i), S("name " + std::to_string(i))});
  EXPECT_EQ(kxexcel::CheckWorkbook("xlrd", file, {first, second}), "");
}

TEST_F(XlsSessionTest, ExistingXlsWorkbookTakesTheNextRun) {
  FConnection->ExecSQL("create table t_add (id int, name varchar(20))");
  FConnection->ExecSQL("insert into t_add values (1, 'one'), (2, 'two')");
  const std::string file = FDir + "/add.xls";
  auto session = XlsTableSession("t_add", file);
  ASSERT_TRUE(Run(*session)) << kxtest::ReadFile(FLog);
  // The same session runs again with replacing turned off. Its two records join the existing sheet
  // under the one header, giving 1, 2, 1, 2.
  Excel(*session)->FReplaceExistFile = false;
  ASSERT_TRUE(Run(*session)) << kxtest::ReadFile(FLog);
  EXPECT_EQ(
      kxexcel::CheckWorkbook(
          "xlrd", file,
          {{"t_add", {{S("id"), S("name")}, {N(1), S("one")}, {N(2), S("two")}, {N(1), S("one")}, {N(2), S("two")}}}}),
      "");
}

}  // namespace
