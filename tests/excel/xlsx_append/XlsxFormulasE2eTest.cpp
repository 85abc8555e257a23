// Through `Kestrix session=...` against the MariaDB sandbox: the formulas of
// an existing ".xlsx" workbook whose rows a run changes give the new rows'
// results to LibreOffice and openpyxl. Slow: LibreOffice saves and reads
// every workbook.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/cmdline/E2eSupport.h"
#include "tests/excel/support/ExcelTestSupport.h"
#include "tests/platform/db/DbTestSupport.h"

using kxexcel::N;
using kxexcel::S;
using kxexcel::TSheet;

namespace {

const char kSchema[] = "kx_xlsx_formulas";

class XlsxFormulasE2e : public ::testing::Test {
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
  }

  // Exports the table "news" into the sheet "Data" of the workbook.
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

  kxtest::MysqlServer FServer;
  std::string FDir;
};

}  // namespace

// A workbook whose rows a run changes shows its formulas' results for the
// rows it now holds: "=SUM(Data!A:A)" on another sheet, in a workbook saved by
// openpyxl and in one saved by LibreOffice (which keeps the old total as the
// cell's result), after an Append and after a Replace of "Data". LibreOffice
// with its default settings (which work nothing out again on opening) shows
// the new total; openpyxl sees the workbook marked to be worked out when it
// is opened, and no old result in the cell.
TEST_F(XlsxFormulasE2e, FormulasOfAChangedWorkbookGiveTheNewRowsResults) {
  const std::string made = FDir + "/made";
  kxtest::WriteFile(FDir + "/formulas.py", R"py(import openpyxl, subprocess, sys, zipfile
out = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
for row in (("id", "name"), (101, "old 1"), (102, "old 2"), (103, "old 3")):
    ws.append(row)
wb.create_sheet("Calc")["A1"] = "=SUM(Data!A:A)"
wb.save(out + "/openpyxl.xlsx")
subprocess.run(["soffice", "-env:UserInstallation=file://" + out + "/profile", "--headless", "--convert-to", "xlsx",
                "--outdir", out + "/lo", out + "/openpyxl.xlsx"], check=True, capture_output=True, timeout=300)
# LibreOffice's copy keeps the total as the cell's result, and no mark.
calc = openpyxl.load_workbook(out + "/lo/openpyxl.xlsx", data_only=True)
assert calc["Calc"]["A1"].value == 306
with zipfile.ZipFile(out + "/lo/openpyxl.xlsx") as z:
    assert b"fullCalcOnLoad" not in z.read("xl/workbook.xml")
)py");
  // The mark as the workbook part has it (openpyxl takes a calcPr without
  // one as marked) and the cell's result as openpyxl reads it.
  kxtest::WriteFile(FDir + "/marked.py", R"py(import openpyxl, re, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    calc = re.findall(rb"<calcPr[^>]*>", z.read("xl/workbook.xml"))
wb = openpyxl.load_workbook(sys.argv[1], data_only=True)
print(len(calc), b'fullCalcOnLoad="1"' in calc[0], wb.calculation.fullCalcOnLoad, wb["Calc"]["A1"].value)
)py");
  std::string out;
  ASSERT_EQ(0, kxtest::RunCommand(
                   "mkdir -p '" + made + "' && /usr/bin/python3 '" + FDir + "/formulas.py' '" + made + "' 2>&1", &out))
      << out;
  const std::vector<std::vector<kxexcel::TCell>> old = {
      {S("id"), S("name")}, {N(101), S("old 1")}, {N(102), S("old 2")}, {N(103), S("old 3")}};
  const std::vector<std::vector<kxexcel::TCell>> added = {{N(201), S("new one")}, {N(202), S("new \xC3\xA9")}};
  for (const char* saved : {"openpyxl.xlsx", "lo/openpyxl.xlsx"}) {
    for (const std::string mode : {"Append", "Replace"}) {
      SCOPED_TRACE(std::string(saved) + " " + mode);
      const std::string book = FDir + "/calc.xlsx";
      kxtest::WriteFile(book, kxtest::ReadFile(made + "/" + saved));
      const e2e::TRun run = RunInto(book, mode);
      ASSERT_EQ(0, run.Code) << run.Output;
      TSheet data = {"Data", mode == "Append" ? old : std::vector<std::vector<kxexcel::TCell>>{{S("id"), S("name")}}};
      data.Rows.insert(data.Rows.end(), added.begin(), added.end());
      const TSheet calc = {"Calc", {{N(mode == "Append" ? 709 : 403)}}};
      EXPECT_EQ(kxexcel::CheckWorkbook("libreoffice", book, {data, calc}), "");
      ASSERT_EQ(0, kxtest::RunCommand("/usr/bin/python3 '" + FDir + "/marked.py' '" + book + "' 2>&1", &out)) << out;
      EXPECT_EQ("1 True True None\n", out);
      std::remove(book.c_str());
      std::remove((book + ".bak").c_str());
    }
  }
}
