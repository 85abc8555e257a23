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
    c->ExecSQL("create table five_b (id int, name varchar(10))");
    c->ExecSQL("insert into five_b values (6,'f'),(7,'g')");
    c->ExecSQL("create table sheet1 (id int, name varchar(10))");
    c->ExecSQL("insert into sheet1 values (1,'a'),(2,'b')");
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

// A sheet named like a new workbook's first sheet ("Sheet1") in another
// letter case or with a blank, a name of 31 characters and one no sheet can
// have: every row reaches the sheet of the name the session gives (or the
// one the log names), in one-table, query, similar-tables and tables-to-files
// runs, with rollover, and in an append to the workbook written, in XLSX and
// XLS alike.
TEST_F(ExcelExportE2e, EveryRowReachesTheSheetNamedWhateverItsLetterCase) {
  const std::string n31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde";
  struct Name {
    std::string key;      // as the session file holds it
    std::string written;  // the sheet's name
    bool everyKind;       // also in query, similar-tables and tables-to-files runs
  };
  const Name names[] = {{"sheet1", "sheet1", true},  {"SHEET1", "SHEET1", false}, {"\"sheet1 \"", "sheet1 ", false},
                        {"Sheet1", "Sheet1", false}, {n31, n31, false},           {"a/b:c", "a_b_c", true}};
  const auto roll = [](const std::string& base, int n) {
    const std::string suffix = "_" + std::to_string(n);
    return base.substr(0, std::min(base.size(), 31 - suffix.size())) + suffix;
  };
  const auto session = [&](const std::string& file, const std::string& source, const std::string& dest,
                           const std::string& sheet, const std::string& saveType, int limit) {
    kxtest::WriteFile(FDir + "/" + file, "[Unload]\r\n" + source + "SourceSchema=" + kSchema + "\r\n" + dest +
                                             "Encoding=UTF-8\r\nSheetName=" + sheet + "\r\nSaveType=" + saveType +
                                             "\r\nRecordLimit=" + std::to_string(limit) +
                                             "\r\nReplaceExistFile=0\r\nErrorsToAllow=0\r\n");
    return FDir + "/" + file;
  };
  const std::string table = "ConvertType=TableToSelectFile\r\nSourceType=Table\r\nSourceTable=five\r\n";
  const TSheet head = {"", {{S("id"), S("name")}}};
  auto rows = [&](const std::string& name, std::vector<std::pair<int, const char*>> records) {
    TSheet sheet = head;
    sheet.Name = name;
    for (const auto& [id, text] : records) sheet.Rows.push_back({N(id), S(text)});
    return sheet;
  };
  const std::vector<std::pair<int, const char*>> five = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}};
  for (const char* ext : {"xlsx", "xls"}) {
    const std::string reader = std::string(ext) == "xlsx" ? "openpyxl" : "xlrd";
    for (const Name& n : names) {
      SCOPED_TRACE(std::string(ext) + " " + n.written);
      // Five records, three rows a sheet: two sheets of two, one of one.
      const std::vector<TSheet> rolled = {rows(n.written, {five[0], five[1]}),
                                          rows(roll(n.written, 2), {five[2], five[3]}),
                                          rows(roll(n.written, 3), {five[4]})};
      const std::string file = FDir + "/one." + ext;
      std::remove(file.c_str());
      Run(session("one.uld", table, "DestType=Excel\r\nDestFile=" + file + "\r\n", n.key, "Replace", 3));
      EXPECT_EQ(kxexcel::CheckWorkbook(reader, file, rolled), "");
      if (n.written != n.key && n.key[0] != '"') {
        EXPECT_NE(kxtest::ReadFile(FDir + "/run.log")
                      .find("The sheet name \"" + n.key + "\" was written as \"" + n.written + "\""),
                  std::string::npos);
      }
      // An append goes on below the rows of the last sheet, in a sheet of its own once that is full.
      Run(session("more.uld", table, "DestType=Excel\r\nDestFile=" + file + "\r\n", n.key, "Append", 3));
      EXPECT_EQ(kxexcel::CheckWorkbook(
                    reader, file,
                    {rolled[0], rolled[1], rows(roll(n.written, 3), {five[4], five[0]}),
                     rows(roll(n.written, 4), {five[1], five[2]}), rows(roll(n.written, 5), {five[3], five[4]})}),
                "");
      if (!n.everyKind) continue;
      const std::string query = FDir + "/query." + ext, similar = FDir + "/similar." + ext;
      std::remove(query.c_str());
      std::remove(similar.c_str());
      Run(session("query.ulq",
                  "ConvertType=QueryToSelectFile\r\nSourceType=Query\r\nSql=select * from five order by id\r\n",
                  "DestType=Excel\r\nDestFile=" + query + "\r\n", n.key, "Replace", 3));
      EXPECT_EQ(kxexcel::CheckWorkbook(reader, query, rolled), "");
      if (n.written == "a_b_c") {
        EXPECT_EQ(kxexcel::CheckWorkbook("libreoffice", query, rolled), "");
      }
      Run(session("similar.uls",
                  "ConvertType=TableSetToSelectFile\r\nSourceType=TableSet\r\nSelectedItems=five,five_b\r\n",
                  "DestType=Excel\r\nDestFile=" + similar + "\r\n", n.key, "Replace", 0));
      EXPECT_EQ(
          kxexcel::CheckWorkbook(reader, similar,
                                 {rows(n.written, {five[0], five[1], five[2], five[3], five[4], {6, "f"}, {7, "g"}})}),
          "");
    }
    // Tables to files: each workbook's sheet is named after its table, "sheet1" too.
    SCOPED_TRACE(ext);
    const std::string folder = FDir + "/files_" + ext;
    Run(session("files.ula",
                "ConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\nSelectedItems=sheet1,five\r\n",
                "DestType=ExcelSet\r\nDestFolder=" + folder +
                    "\r\nFileType=" + (std::string(ext) == "xlsx" ? "Xlsx (Excel 2007)" : "Xls (Excel)") + "\r\n",
                "", "Replace", 0));
    EXPECT_EQ(kxexcel::CheckWorkbook(reader, folder + "/sheet1." + ext, {rows("sheet1", {{1, "a"}, {2, "b"}})}), "");
    EXPECT_EQ(kxexcel::CheckWorkbook(reader, folder + "/five." + ext, {rows("five", five)}), "");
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
