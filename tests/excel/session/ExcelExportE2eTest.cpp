// The Kestrix executable exports a table and queries of the MariaDB sandbox to
// ".xlsx" from session files: the package is sound (zipfile, xmllint),
// openpyxl, xlrd and LibreOffice read the values and types the query gives,
// the parts do not depend on the user's locale, and sheets roll over at the
// record limit. The same to ".xls", with the rollover before 65,536 rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/cmdline/E2eSupport.h"
#include "tests/excel/support/ExcelTestSupport.h"
#include "tests/platform/db/DbTestSupport.h"

using kxexcel::N;
using kxexcel::None;
using kxexcel::S;
using kxexcel::TSheet;

namespace {

const char kSchema[] = "kx_excel_e2e";

class ExcelExportE2e : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    auto s = kxtest::TestMysql();
    if (!s) return;
    auto c = kxtest::SandboxConnection(*s);
    c->Open();
    kxtest::FreshSchema(*c, kSchema);
    c->ExecSQL(std::string("use ") + kSchema);
    c->ExecSQL(
        "create table kinds (id int, big bigint, dbl double, dec3 decimal(12,3), made datetime, name varchar(100),"
        " note text) default charset=utf8mb4");
    c->ExecSQL(
        "insert into kinds values"
        " (1, 9007199254740993, 1.5, 1234.500, '2024-03-05 14:07:09',"
        "  'Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80', 'line1\\r\\nline2\\ttab'),"
        " (2, 123456789012345, -0.25, -0.001, '1999-12-31 23:59:59', concat('ctl', char(1), 'end'), '_x0041_'),"
        " (3, null, null, null, null, null, null)");
    c->ExecSQL("create table five (id int, name varchar(10))");
    c->ExecSQL("insert into five values (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e')");
    c->ExecSQL("create table big (id int, name varchar(20))");
    c->ExecSQL("insert into big select seq, concat('name ', seq) from seq_1_to_70000");
  }

  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FServer = *s;
    FDir = kxtest::NewTempDir();
  }

  // A session file of the source keys given, writing an Excel workbook.
  std::string Session(const std::string& name, const std::string& sourceKeys, const std::string& file,
                      const std::string& sheet, int limit) {
    const std::string path = FDir + "/" + name;
    kxtest::WriteFile(path, "[Unload]\r\n" + sourceKeys + "DestType=Excel\r\nSourceStoreType=\r\nSourceSchema=" +
                                kSchema + "\r\nDestFile=" + file + "\r\nEncoding=UTF-8\r\nSheetName=" + sheet +
                                "\r\nSaveType=Replace\r\nRecordLimit=" + std::to_string(limit) +
                                "\r\nReplaceExistFile=-1\r\nLoadRowsType=All\r\nLoadRows=0\r\nSkipRows=0\r\n"
                                "ErrorsToAllow=50\r\n");
    return path;
  }

  std::string TableSession(const std::string& table, const std::string& file, int limit = 0) {
    return Session(table + ".uld", "ConvertType=TableToSelectFile\r\nSourceType=Table\r\nSourceTable=" + table + "\r\n",
                   file, table, limit);
  }

  std::string QuerySession(const std::string& name, const std::string& sql, const std::string& file, int limit) {
    return Session(name + ".ulq", "ConvertType=QueryToSelectFile\r\nSourceType=Query\r\nSql=" + sql + "\r\n", file,
                   name, limit);
  }

  // Runs the session with the sandbox logon; the environment prefix sets the locale.
  void Run(const std::string& session, const std::string& prefix = "") {
    std::vector<std::string> args = {"session=" + session,
                                     "logfile=" + FDir + "/run.log",
                                     "mysql_server=" + FServer.host,
                                     "mysql_port=" + std::to_string(FServer.port),
                                     "mysql_username=" + FServer.user,
                                     "mysql_password=" + FServer.password,
                                     "mysql_database=" + std::string(kSchema)};
    const e2e::TRun run = e2e::RunKestrix(FDir, args, prefix);
    ASSERT_EQ(run.Code, 0) << run.Output << "\n" << kxtest::ReadFile(FDir + "/run.log");
  }

  kxtest::MysqlServer FServer;
  std::string FDir;
};

TEST_F(ExcelExportE2e, EveryKindOfValueReadBackWhateverTheLocale) {
  const std::string file = FDir + "/kinds.xlsx";
  const std::string german = FDir + "/kinds_de.xlsx";
  Run(TableSession("kinds", file), "LC_ALL=C.UTF-8 ");
  EXPECT_EQ(kxexcel::CheckWorkbook("package", file, {}), "");

  for (const auto& r : kxexcel::ReaderTexts()) {
    const std::vector<TSheet> want = {
        {"kinds",
         {{S("id"), S("big"), S("dbl"), S("dec3"), S("made"), S("name"), S("note")},
          // An integer beyond 15 digits stays text so that no digit is lost.
          {N(1), S("9007199254740993"), N(1.5), N(1234.5), S("2024-03-05 14:07:09"),
           S("Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"), S(r.Lines)},
          {N(2), N(123456789012345.0), N(-0.25), N(-0.001), S("1999-12-31 23:59:59"), S(r.Control), S("_x0041_")},
          // A NULL of any column leaves its cell out.
          {N(3)}}}};
    EXPECT_EQ(kxexcel::CheckWorkbook(r.Reader, file, want), "") << r.Reader;
  }

  // The same export under a German locale: the same parts, the times aside.
  Run(Session("kinds_de.uld", "ConvertType=TableToSelectFile\r\nSourceType=Table\r\nSourceTable=kinds\r\n", german,
              "kinds", 0),
      "LC_ALL=de_DE.UTF-8 ");
  EXPECT_EQ(kxexcel::SameParts(file, german), "");
}

TEST_F(ExcelExportE2e, RolloverAtLimitThree) {
  const TSheet first = {"q", {{S("id"), S("name")}, {N(1), S("a")}, {N(2), S("b")}}};
  const TSheet second = {"q_2", {{S("id"), S("name")}, {N(3), S("c")}, {N(4), S("d")}}};
  const TSheet third = {"q_3", {{S("id"), S("name")}, {N(5), S("e")}}};
  struct Case {
    int records;
    std::vector<TSheet> want;  // each added sheet follows the one it continues
  } cases[] = {{4, {first, second}}, {5, {first, second, third}}};
  for (const auto& c : cases) {
    const std::string file = FDir + "/q" + std::to_string(c.records) + ".xlsx";
    Run(QuerySession("q", "select * from five where id <= " + std::to_string(c.records) + " order by id", file, 3));
    for (const char* reader : {"openpyxl", "xlrd", "libreoffice"})
      EXPECT_EQ(kxexcel::CheckWorkbook(reader, file, c.want), "") << reader << " " << c.records;
    EXPECT_EQ(kxexcel::CheckWorkbook("package", file, {}), "");
  }
}

// The same exports to ".xls": every file starts from the stored empty workbook.
TEST_F(ExcelExportE2e, XlsEveryKindOfValueReadByXlrdAndLibreOffice) {
  const std::string file = FDir + "/kinds.xls";
  Run(TableSession("kinds", file));
  for (const auto& r : kxexcel::ReaderTexts()) {
    if (std::string(r.Reader) == "openpyxl") continue;  // it reads no XLS
    const std::vector<TSheet> want = {
        {"kinds",
         {{S("id"), S("big"), S("dbl"), S("dec3"), S("made"), S("name"), S("note")},
          {N(1), S("9007199254740993"), N(1.5), N(1234.5), S("2024-03-05 14:07:09"),
           S("Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"), S(r.Lines)},
          {N(2), N(123456789012345.0), N(-0.25), N(-0.001), S("1999-12-31 23:59:59"), S(r.Control), S("_x0041_")},
          {N(3)}}}};
    EXPECT_EQ(kxexcel::CheckWorkbook(r.Reader, file, want), "") << r.Reader;
  }
}

TEST_F(ExcelExportE2e, XlsSeventyThousandRecordsRollOverIntoTwoSheets) {
  const std::string file = FDir + "/big.xls";
  Run(TableSession("big", file));
  // A sheet holds 65,536 rows: the header and 65,535 records; the second
  // sheet follows the first.
  TSheet first{"big", {{S("id"), S("name")}}}, second{"big_2", {{S("id"), S("name")}}};
  for (int i = 1; i <= 70000; ++i) (i <= 65535 ? first : second).Rows.push_back({N(i), S("name " + std::to_string(i))});
  EXPECT_EQ(kxexcel::CheckWorkbook("xlrd", file, {first, second}), "");
}

}  // namespace
