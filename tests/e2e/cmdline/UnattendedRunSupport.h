#pragma once
// A schema of its own on the sandbox server, a folder of its own, session
// files written there and Kestrix runs over them: the base of the tests of
// unattended runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/StrUtils.h"
#include "tests/e2e/cmdline/E2eSupport.h"
#include "tests/platform/db/DbTestSupport.h"

namespace e2e {

class TUnattendedRun : public ::testing::Test {
protected:
  void SetUp() override {
    auto server = kxtest::TestMysql();
    if (!server) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FServer = *server;
    FSchema = kxtest::TestSchemaName("kx_un");
    FConn = kxtest::SandboxConnection(FServer);
    FConn->Open();
    kxtest::FreshSchema(*FConn, FSchema);
    FConn->ExecSQL("USE `" + FSchema + "`");
    FDir = kxtest::NewTempDir();
  }

  // "`schema`.`name`"
  std::string Qualified(const std::string& name) const { return "`" + FSchema + "`.`" + name + "`"; }

  // A session file in the test folder: a table (or, with sql, a query) into
  // the destination file, the keys of extra added.
  std::string Session(const std::string& file, const std::string& table, const std::string& destFile,
                      const std::string& extra = "", const std::string& sql = "") const {
    const bool query = !sql.empty();
    std::string text = "[Unload]\r\nConvertType=" + std::string(query ? "Query" : "Table") +
                       "ToSelectFile\r\nSourceType=" + (query ? "Query" : "Table") + "\r\n";
    if (!Contains(extra, "DestType=")) text += "DestType=Csv\r\n";
    text += "SourceSchema=" + FSchema + "\r\n";
    text += query ? "Sql=" + sql + "\r\n" : "SourceTable=" + table + "\r\n";
    text += "DestFile=" + destFile + "\r\n";
    if (!Contains(extra, "Encoding=")) text += "Encoding=UTF-8\r\n";
    text += "DestDelimiter=,\r\nDestQuotedBy=\"\r\nDestQuotedNumber=0\r\nDestHeader=-1\r\nErrorsToAllow=50\r\n" + extra;
    kxtest::WriteFile(FDir + "/" + file, text);
    return file;
  }

  std::vector<std::string> Logon() const {
    return {"mysql_server=" + FServer.host, "mysql_port=" + std::to_string(FServer.port),
            "mysql_username=" + FServer.user, "mysql_password=" + FServer.password, "mysql_database=" + FSchema};
  }

  e2e::TRun Run(std::vector<std::string> arguments, bool logon = true) const {
    if (logon)
      for (const auto& a : Logon()) arguments.push_back(a);
    return e2e::RunKestrix(FDir, arguments);
  }

  // An XLSX workbook in the test folder, as xlsxwriter makes it: a worksheet
  // holding a header and one row, then a chart sheet.
  void MakeChartWorkbook(const std::string& file, const std::string& sheet, const std::string& chartSheet) const {
    kxtest::WriteFile(FDir + "/charts.py",
                      "import sys, xlsxwriter\n"
                      "wb = xlsxwriter.Workbook(sys.argv[1])\n"
                      "ws = wb.add_worksheet(sys.argv[2])\n"
                      "ws.write_row(0, 0, ['id', 'v'])\n"
                      "ws.write_row(1, 0, [1, 'a'])\n"
                      "chart = wb.add_chart({'type': 'column'})\n"
                      "chart.add_series({'values': [sys.argv[2], 1, 0, 1, 0]})\n"
                      "wb.add_chartsheet(sys.argv[3]).set_chart(chart)\n"
                      "wb.close()\n");
    std::string output;
    const int code = kxtest::RunCommand(
        "cd '" + FDir + "' && /usr/bin/python3 charts.py '" + file + "' '" + sheet + "' '" + chartSheet + "' 2>&1",
        &output);
    ASSERT_EQ(0, code) << output;
    std::remove((FDir + "/charts.py").c_str());
  }

  // The lines of a delimited file (CR LF ends).
  std::vector<std::string> FileLines(const std::string& file) const {
    std::vector<std::string> lines;
    const std::string text = kxtest::ReadFile(FDir + "/" + file);
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  // A server of the test's own (scripts/mariadb-sandbox in a folder of the
  // test's), for settings no test may change on the shared one: FServer and
  // FConn then speak to it, in a fresh FSchema. env stands before the start
  // ("TZ=Europe/Berlin "); the zones named are loaded from the system's zone
  // files. TearDown stops it.
  void StartOwnServer(const std::string& env = "", const std::vector<std::string>& zones = {}) {
    FOwnServerDir = kxtest::NewTempDir("server");
    std::string output;
    ASSERT_EQ(0, kxtest::RunCommand(env + OwnServer("start"), &output)) << output;
    FServer.port = std::stoi(kxtest::ReadFile(FOwnServerDir + "/port"));
    if (!zones.empty()) {
      std::string load = "{ true";
      for (const auto& zone : zones)
        load += " && mariadb-tzinfo-to-sql " + e2e::ShellQuote("/usr/share/zoneinfo/" + zone) + " " +
                e2e::ShellQuote(zone);
      load += "; } | mariadb --no-defaults -uroot --socket=" + e2e::ShellQuote(FOwnServerDir + "/mysqld.sock") +
              " mysql 2>&1";
      ASSERT_EQ(0, kxtest::RunCommand(load, &output)) << output;
    }
    FConn = kxtest::SandboxConnection(FServer);
    FConn->Open();
    kxtest::FreshSchema(*FConn, FSchema);
    FConn->ExecSQL("USE `" + FSchema + "`");
  }

  void TearDown() override {
    if (FOwnServerDir.empty()) return;
    FConn.reset();
    kxtest::RunCommand(OwnServer("stop"));
  }

  std::string OwnServer(const std::string& command) const {
    return e2e::ShellQuote(std::string(KX_SOURCE_DIR) + "/scripts/mariadb-sandbox") + " " + command + " " +
           e2e::ShellQuote(FOwnServerDir);
  }

  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  // True when the output has a line "Kestrix: ..." that ends with the message.
  static bool ToldOnStderr(const std::string& output, const std::string& message) {
    for (size_t at = output.find(message + "\n"); at != std::string::npos; at = output.find(message + "\n", at + 1)) {
      const size_t start = output.rfind('\n', at) == std::string::npos ? 0 : output.rfind('\n', at) + 1;
      if (StartsStr("Kestrix: ", output.substr(start))) return true;
    }
    return false;
  }

  kxtest::MysqlServer FServer;
  std::string FSchema;
  std::unique_ptr<TUniConnection> FConn;
  std::string FDir;
  std::string FOwnServerDir;
};

}  // namespace e2e
