// Through `Kestrix session=...` against the MariaDB sandbox: rows are appended to
// and a sheet is replaced in a workbook that openpyxl made with two other sheets
// and a chart. openpyxl sees the other sheets and the chart unchanged and the new
// rows after the old; LibreOffice shows every sheet as expected. A macro
// workbook stays one; targets that cannot be written end the run with exit 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/cmdline/E2eSupport.h"
#include "tests/excel/support/ExcelTestSupport.h"
#include "tests/platform/db/DbTestSupport.h"

using kxexcel::N;
using kxexcel::S;
using kxexcel::TSheet;

namespace {

const char kSchema[] = "kx_xlsx_append";

class XlsxAppendE2e : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    auto s = kxtest::TestMysql();
    if (!s) return;
    auto c = kxtest::SandboxConnection(*s);
    c->Open();
    kxtest::FreshSchema(*c, kSchema);
    c->ExecSQL(std::string("use ") + kSchema);
    c->ExecSQL("create table news (id int, name varchar(20)) default charset=utf8mb4");
    c->ExecSQL("insert into news values (201, 'new one'), (202, 'new \xC3\xA9')");
  }

  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FServer = *s;
    FDir = kxtest::NewTempDir();
    FBook = FDir + "/book.xlsx";
    std::string out;
    ASSERT_EQ(kxtest::RunCommand(
                  "/usr/bin/python3 '" KX_XLSX_INTEROP_DIR "/make_fixtures.py' append '" + FBook + "' 2>&1", &out),
              0)
        << out;
    FOriginal = kxtest::ReadFile(FBook);
  }

  // Exports the table "news" into the sheet "Data" of the workbook.
  void Run(const std::string& saveType) {
    const e2e::TRun run = RunInto(FBook, saveType);
    ASSERT_EQ(run.Code, 0) << run.Output << "\n" << kxtest::ReadFile(FDir + "/run.log");
  }

  e2e::TRun RunInto(const std::string& book, const std::string& saveType) {
    const std::string session = FDir + "/news.uld";
    kxtest::WriteFile(session,
                      "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nSourceTable=news\r\n"
                      "DestType=Excel\r\nSourceStoreType=\r\nSourceSchema=" +
                          std::string(kSchema) + "\r\nDestFile=" + book +
                          "\r\nEncoding=UTF-8\r\nSheetName=Data\r\nSaveType=" + saveType +
                          "\r\nRecordLimit=0\r\nReplaceExistFile=0\r\nLoadRowsType=All\r\nLoadRows=0\r\n"
                          "SkipRows=0\r\nErrorsToAllow=50\r\n");
    return e2e::RunKestrix(FDir,
                           {"session=" + session, "logfile=" + FDir + "/run.log", "mysql_server=" + FServer.host,
                            "mysql_port=" + std::to_string(FServer.port), "mysql_username=" + FServer.user,
                            "mysql_password=" + FServer.password, "mysql_database=" + std::string(kSchema)},
                           "");
  }

  std::string Script(const std::string& args) {
    std::string out;
    const int rc = kxtest::RunCommand("/usr/bin/python3 '" KX_EXISTING_XLSX_SCRIPT "' " + args + " 2>&1", &out);
    return rc == 0 ? out : "exit " + std::to_string(rc) + ": " + out;
  }

  // The sheets other than "Data" are what openpyxl made, chart included.
  void ExpectOtherSheetsUnchanged() {
    const std::string original = FDir + "/original.xlsx";
    kxtest::WriteFile(original, FOriginal);
    std::string out;
    EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 '" KX_XLSX_INTEROP_DIR "/facts.py' compare '" + original + "' '" +
                                     FBook + "' Data 2>&1",
                                 &out),
              0)
        << out;
  }

  kxtest::MysqlServer FServer;
  std::string FDir, FBook, FOriginal;
};

const TSheet kBefore = {"Before",
                        {{S("label"), S("value")},
                         {S("b1"), N(10)},
                         {S("b2"), N(20)},
                         {S("b3"), N(30)},
                         {S("b4"), N(40)},
                         {S("b5"), N(50)}}};
const TSheet kAfter = {"After", {{S("chart below")}, {N(42)}}};

TEST_F(XlsxAppendE2e, RowsAreAppendedBelowTheOldOnes) {
  Run("Append");
  EXPECT_EQ(kxtest::ReadFile(FBook + ".bak"), FOriginal);
  const TSheet data = {"Data",
                       {{S("id"), S("name")},
                        {N(101), S("old 1")},
                        {N(102), S("old 2")},
                        {N(103), S("old 3")},
                        {N(201), S("new one")},
                        {N(202), S("new \xC3\xA9")}}};
  for (const char* reader : {"openpyxl", "libreoffice"})
    EXPECT_EQ(kxexcel::CheckWorkbook(reader, FBook, {kBefore, data, kAfter}), "") << reader;
  EXPECT_EQ(kxexcel::CheckWorkbook("package", FBook, {}), "");
  ExpectOtherSheetsUnchanged();
}

TEST_F(XlsxAppendE2e, TheSheetIsReplaced) {
  Run("Replace");
  const TSheet data = {"Data", {{S("id"), S("name")}, {N(201), S("new one")}, {N(202), S("new \xC3\xA9")}}};
  for (const char* reader : {"openpyxl", "libreoffice"})
    EXPECT_EQ(kxexcel::CheckWorkbook(reader, FBook, {kBefore, data, kAfter}), "") << reader;
  ExpectOtherSheetsUnchanged();
}

// A macro workbook made by xlsxwriter takes the rows and stays a macro
// workbook; targets that cannot be written end the run with exit 2, naming
// what is wrong, and stay as they were: an ".xlsb" name (refused by the target
// check), a workbook whose shared strings declare a DTD.
TEST_F(XlsxAppendE2e, MacroWorkbookAndTargetsThatAreRefused) {
  const std::string xlsm = FDir + "/macro.xlsm", before = FDir + "/macro-before.xlsm";
  ASSERT_EQ(Script("xlsm '" + xlsm + "'"), "");
  kxtest::WriteFile(before, kxtest::ReadFile(xlsm));
  const e2e::TRun ok = RunInto(xlsm, "Append");
  ASSERT_EQ(ok.Code, 0) << ok.Output << "\n" << kxtest::ReadFile(FDir + "/run.log");
  EXPECT_EQ(Script("check-xlsm '" + before + "' '" + xlsm + "'"), "ok\n");

  const std::string dtd = FDir + "/dtd.xlsx";
  ASSERT_EQ(Script("dtd '" + dtd + "'"), "");
  const std::string dtdBytes = kxtest::ReadFile(dtd);
  const struct {
    std::string File, Message;
  } cases[] = {
      {FDir + "/binary.xlsb", "names an Excel binary workbook (.xlsb), a format that is not written here"},
      {dtd, "\"xl/sharedStrings.xml\" declares a document type (<!DOCTYPE>)"},
  };
  for (const auto& c : cases) {
    const e2e::TRun run = RunInto(c.File, "Append");
    const std::string log = kxtest::ReadFile(FDir + "/run.log");
    EXPECT_EQ(run.Code, 2) << run.Output << "\n" << log;
    EXPECT_NE(log.find(c.Message), std::string::npos) << log;
  }
  EXPECT_FALSE(kxtest::FileExists(FDir + "/binary.xlsb"));
  EXPECT_EQ(kxtest::ReadFile(dtd), dtdBytes);
  EXPECT_FALSE(kxtest::FileExists(dtd + ".bak"));
}

}  // namespace
