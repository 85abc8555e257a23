// The Kestrix executable exports tables of the MariaDB sandbox to ".xls" from
// session files: xlrd and LibreOffice read the values and types the query
// gives, and 70,000 records roll over into a second sheet before the 65,536
// rows of the format.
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

// Schema that SetUpTestSuite recreates once per suite; every session file and every run's
// mysql_database argument name it.
const char kSchema[] = "kx_xls_e2e";

class XlsExportE2e : public ::testing::Test {
protected:
  // Builds the tables once for the whole suite. With no test server configured it returns before
  // connecting, and SetUp then skips each test.
  static void SetUpTestSuite() {
    auto s = kxtest::TestMysql();
    if (!s) return;
    auto c = kxtest::SandboxConnection(*s);
    c->Open();
    // The schema is reset before the "use" statement, so the create statements below put their
    // tables in kSchema.
    kxtest::FreshSchema(*c, kSchema);
    c->ExecSQL(std::string("use ") + kSchema);
    c->ExecSQL(
        "create table kinds (id int, big bigint, dbl double, dec3 decimal(12,3), made datetime, name varchar(100),"
        " note text) default charset=utf8mb4");
    // The third row is null in every column; the first test expects its id as a number, its
    // numeric columns as empty cells and its datetime and text columns as empty strings.
    c->ExecSQL(
        "insert into kinds values"
        " (1, 9007199254740993, 1.5, 1234.500, '2024-03-05 14:07:09',"
        "  'Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80', 'line1\\r\\nline2\\ttab'),"
        " (2, 123456789012345, -0.25, -0.001, '1999-12-31 23:59:59', concat('ctl', char(1), 'end'), '_x0041_'),"
        " (3, null, null, null, null, null, null)");
    c->ExecSQL("create table big (id int, name varchar(20))");
    // seq_1_to_70000 is a MariaDB sequence table, so this inserts ids 1 to 70000 with names "name
    // 1" to "name 70000": more records than one sheet of the format can hold.
    c->ExecSQL("insert into big select seq, concat('name ', seq) from seq_1_to_70000");
  }

  void SetUp() override {
    auto s = kxtest::TestMysql();
    // Covers the early return in SetUpTestSuite, so no test runs against tables that were never
    // created.
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FServer = *s;
    FDir = kxtest::NewTempDir();
  }

  // A session file exporting the table to an Excel workbook.
  std::string TableSession(const std::string& table, const std::string& file) {
    const std::string path = FDir + "/" + table + ".uld";
    // SheetName is the table name, which is why the rollover test expects sheets "big" and
    // "big_2".
    kxtest::WriteFile(path, "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nSourceTable=" + table +
                                "\r\nDestType=Excel\r\nSourceStoreType=\r\nSourceSchema=" + kSchema +
                                "\r\nDestFile=" + file + "\r\nEncoding=UTF-8\r\nSheetName=" + table +
                                "\r\nSaveType=Replace\r\nRecordLimit=0\r\nReplaceExistFile=-1\r\n"
                                "LoadRowsType=All\r\nLoadRows=0\r\nSkipRows=0\r\nErrorsToAllow=50\r\n");
    return path;
  }

  void Run(const std::string& session) {
    std::vector<std::string> args = {"session=" + session, "logfile=" + FDir + "/run.log",
                                     "mysql_server=" + FServer.host, "mysql_port=" + std::to_string(FServer.port),
                                     "mysql_username=" + FServer.user, "mysql_password=" + FServer.password,
                                     "mysql_database=" + std::string(kSchema)};
    const e2e::TRun run = e2e::RunKestrix(FDir, args);
    // A nonzero exit code fails the test with the process output and the run's log file.
    ASSERT_EQ(run.Code, 0) << run.Output << "\n" << kxtest::ReadFile(FDir + "/run.log");
  }

  kxtest::MysqlServer FServer;
  std::string FDir;
};

TEST_F(XlsExportE2e, EveryKindOfValueReadByXlrdAndLibreOffice) {
  const std::string file = FDir + "/kinds.xls";
  Run(TableSession("kinds", file));
  // ReaderTexts gives, for each reader, how it shows the text that readers render differently: the
  // note with CR LF and tab (Lines) and the name with a control character (Control).
  for (const auto& r : kxexcel::ReaderTexts()) {
    if (std::string(r.Reader) == "openpyxl") continue;  // it reads no XLS
    const std::vector<TSheet> want = {
        {"kinds",
         {{S("id"), S("big"), S("dbl"), S("dec3"), S("made"), S("name"), S("note")},
          {N(1), S("9007199254740993"), N(1.5), N(1234.5), S("2024-03-05 14:07:09"),
           S("Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"), S(r.Lines)},
          {N(2), N(123456789012345.0), N(-0.25), N(-0.001), S("1999-12-31 23:59:59"), S(r.Control), S("_x0041_")},
          {N(3), None(), None(), None(), S(""), S(""), S("")}}}};
    EXPECT_EQ(kxexcel::CheckWorkbook(r.Reader, file, want), "") << r.Reader;
  }
}

TEST_F(XlsExportE2e, SeventyThousandRecordsRollOverIntoTwoSheets) {
  const std::string file = FDir + "/big.xls";
  Run(TableSession("big", file));
  TSheet first{"big", {{S("id"), S("name")}}}, second{"big_2", {{S("id"), S("name")}}};
  // Row 0 of each sheet is the header, so the first sheet takes records 1 to 65535 (65,536 rows in
  // all) and big_2 takes the other 4,465.
  for (int i = 1; i <= 70000; ++i)
    (i <= 65535 ? first : second).Rows.push_back({N(i), S("name " + std::to_string(i))});
  // The second sheet is added before the last one.
  EXPECT_EQ(kxexcel::CheckWorkbook("xlrd", file, {second, first}), "");
}

}  // namespace
