// Sessions whose destination type is "Excel", built by the product's session
// object factory and run through the executor: a saved and reopened session
// writes its workbook, a row the workbook cannot hold goes whole to the bad
// file, an existing workbook is replaced only when the session says so,
// similar tables share one sheet, and a tables-to-files session writes one
// workbook per table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/UNToNItemMapOptions.h"
#include "excel/UExcelExportOptions.h"
#include "excel/UExcelFolderContainOptions.h"
#include "tests/engine/session/SessionTestSupport.h"
#include "tests/excel/support/ExcelTestSupport.h"

namespace {

using kxexcel::N;
using kxexcel::None;
using kxexcel::S;
using kxexcel::TSheet;
using Lines = std::vector<std::string>;

class ExcelSessionTest : public kxtest::SessionDbTest {
protected:
  void SetUp() override {
    SessionDbTest::SetUp();
    if (IsSkipped()) return;
    FDir = kxtest::NewTempDir();
    FLog = FDir + "/run.log";
  }

  bool Run(TConvertSession& session) { return kxtest::TLoggedRun(session, FLog).Executor.Execute(); }

  static TExcelExportOptions* Excel(TConvertSession& s) {
    auto* dest = CheckedCast<TFileDestOptions>(s.GetDestSetOptions()->FDestOptions.get());
    return CheckedCast<TExcelExportOptions>(dest->FExportOptions.get());
  }

  std::unique_ptr<TConvertSession> ExcelTableSession(const std::string& table, const std::string& file) {
    auto s = NewSession("TableToSelectFile", "Excel");
    auto* source = CheckedCast<TTableSourceOptions>(s->GetSourceSetOptions()->FSourceOptions.get());
    source->SetSourceSchema(FSchema);
    source->SetSourceTable(table);
    CheckedCast<TFileDestOptions>(s->GetDestSetOptions()->FDestOptions.get())->FDestFileOptions->FDestFile = file;
    Excel(*s)->FSheetName = table;
    return s;
  }

  static void ExpectWorkbook(const std::string& file, const std::vector<TSheet>& want) {
    for (const char* reader : {"openpyxl", "xlrd"})
      EXPECT_EQ(kxexcel::CheckWorkbook(reader, file, want), "") << reader << " " << file;
  }

  std::string FDir;
  std::string FLog;
};

const TSheet kPeople = {"people",
                        {{S("id"), S("name"), S("score"), S("note")},
                         {N(1), S("Ann"), N(1.5), S("plain")},
                         {N(2), S("Bo \"Q\" Li"), N(-2.25), None()},  // NULL: no cell
                         {N(3), S("Zo\xC3\xAB \xC4\x9E\xC3\xBC\xD0\xBB"), N(0), S("a,b")},
                         {N(4), S("Dee"), N(10), S("line1\r\nline2")},
                         {N(5), S("Eve"), None(), S("")}}};

TEST_F(ExcelSessionTest, SavedSessionWritesItsWorkbook) {
  const std::string file = FDir + "/people.xlsx";
  auto session = ExcelTableSession("people", file);
  Excel(*session)->FRecordLimit = 4;
  Excel(*session)->FReplaceExistFile = true;
  const std::string sessionFile = FDir + "/people.uld";
  session->SaveAs(sessionFile);
  const std::string text = kxtest::ReadFile(sessionFile);
  EXPECT_LT(text.find("\r\nDestFile="), text.find("\r\nSheetName=people\r\n"));
  EXPECT_LT(text.find("\r\nSheetName="), text.find("\r\nRecordLimit=4\r\n"));
  EXPECT_NE(text.find("\r\nReplaceExistFile=-1\r\n"), std::string::npos);

  std::unique_ptr<TConvertSession> reopened(
      CheckedCast<TConvertSession>(CurrentSessionObjectFactory->NewSession(sessionFile)));
  ASSERT_TRUE(Run(*reopened));
  // Four rows a sheet, header included: three records each.
  TSheet first = {"people", {kPeople.Rows.begin(), kPeople.Rows.begin() + 4}};
  TSheet second = {"people_2", {kPeople.Rows[0], kPeople.Rows[4], kPeople.Rows[5]}};
  ExpectWorkbook(file, {first, second});
  const Lines log = kxtest::LogEntries(FLog);
  EXPECT_NE(std::find(log.begin(), log.end(), "To File: " + file), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Total Convert Records: 5"), log.end());

  // The session replaces the file: the previous workbook is kept as ".bak".
  const std::string firstRun = kxtest::ReadFile(file);
  ASSERT_TRUE(Run(*reopened));
  EXPECT_EQ(kxtest::ReadFile(file + ".bak"), firstRun);
  ExpectWorkbook(file, {first, second});
}

TEST_F(ExcelSessionTest, ExistingWorkbookTakesTheRowsBelowItsOwn) {
  const std::string file = FDir + "/people.xlsx";
  auto session = ExcelTableSession("people", file);
  Excel(*session)->FReplaceExistFile = true;
  ASSERT_TRUE(Run(*session));
  const std::string before = kxtest::ReadFile(file);

  // Without replace the rows go below the sheet's own, with no second header;
  // the workbook as it was is the ".bak".
  Excel(*session)->FReplaceExistFile = false;
  ASSERT_TRUE(Run(*session));
  EXPECT_EQ(kxtest::ReadFile(file + ".bak"), before);
  TSheet twice = kPeople;
  twice.Rows.insert(twice.Rows.end(), kPeople.Rows.begin() + 1, kPeople.Rows.end());
  ExpectWorkbook(file, {twice});
}

// A replace that fills fewer sheets than the run before it removes the
// rollover sheets it does not reach, and the log names each of them.
TEST_F(ExcelSessionTest, TheLogNamesTheRolloverSheetsAReplaceRemoved) {
  const std::string file = FDir + "/people.xlsx";
  auto session = ExcelTableSession("people", file);
  Excel(*session)->FSaveType = "Replace";
  Excel(*session)->FRecordLimit = 3;
  ASSERT_TRUE(Run(*session));
  Excel(*session)->FRecordLimit = 0;
  ASSERT_TRUE(Run(*session));
  ExpectWorkbook(file, {kPeople});
  const std::string log = kxtest::ReadFile(FLog);
  for (const char* sheet : {"people_2", "people_3"})
    EXPECT_NE(log.find(std::string("Sheet \"") + sheet + "\" was removed from \"" + file +
                       "\" (a rollover sheet of \"people\" that this run did not fill); the workbook as it was is \"" +
                       file + ".bak\"."),
              std::string::npos)
        << log;
}

TEST_F(ExcelSessionTest, TextTooLongForACellSendsTheRowToTheBadFile) {
  FConnection->ExecSQL("create table t_long (id int, a varchar(10), v longtext, z varchar(10))");
  FConnection->ExecSQL(
      "insert into t_long values (1,'a','short','z1'),(2,'b',repeat('x',40000),'z2'),(3,'c','fine','z3')");
  const std::string file = FDir + "/long.xlsx";
  auto session = ExcelTableSession("t_long", file);
  ASSERT_TRUE(Run(*session));
  ExpectWorkbook(
      file,
      {{"t_long",
        {{S("id"), S("a"), S("v"), S("z")}, {N(1), S("a"), S("short"), S("z1")}, {N(3), S("c"), S("fine"), S("z3")}}}});
  const std::string bad = CsvRows(kxtest::TempRoot() + "/documents/Kestrix/t_long_bad.csv");
  EXPECT_EQ(bad, "2|b|" + std::string(40000, 'x') + "|z2\n");
}

TEST_F(ExcelSessionTest, TablesToOneWorkbookEach) {
  const std::string folder = FDir + "/out";
  std::filesystem::create_directories(folder);
  auto s = NewSession("TableSetToSelectFileSet", "ExcelSet");
  ChooseTables(*s, {"people", "other"});
  TStringList names;
  names.Add("people");
  names.Add("other");
  CheckedCast<TNToNItemMapOptions>(s->GetItemMapOptions())->FSourceColumnOptions->SetSourceItems(names);
  auto* set = CheckedCast<TNItemDestSetOptions>(s->GetDestSetOptions());
  auto* excel = CheckedCast<TExcelFolderContainOptions>(set->FContainOptions.get());
  excel->FDestFolder = folder;
  excel->FFileType = "Xlsx (Excel 2007)";
  excel->FRecordLimit = 1048576;
  ASSERT_TRUE(Run(*s));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"other.xlsx", "people.xlsx"}));
  ExpectWorkbook(folder + "/people.xlsx", {kPeople});
  ExpectWorkbook(folder + "/other.xlsx",
                 {{"other", {{S("code"), S("qty")}, {S("x"), N(1)}, {S("y"), N(2)}, {S("z"), N(3)}}}});
}

// Similar tables into one workbook: one sheet, one header, the rows of both.
TEST_F(ExcelSessionTest, SimilarTablesShareOneSheet) {
  const std::string file = FDir + "/all.xlsx";
  auto s = NewSession("TableSetToSelectFile", "Excel");
  ChooseTables(*s, {"people", "people_b"});
  CheckedCast<TFileDestOptions>(s->GetDestSetOptions()->FDestOptions.get())->FDestFileOptions->FDestFile = file;
  Excel(*s)->FSheetName = "all";
  ASSERT_TRUE(Run(*s));
  TSheet all = kPeople;
  all.Name = "all";
  all.Rows.push_back({N(10), S("Kai"), N(3), S("b1")});
  all.Rows.push_back({N(11), S("Lu"), N(4), S("b2")});
  ExpectWorkbook(file, {all});
}

}  // namespace
