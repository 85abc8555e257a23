// Session files of every kind, workspaces and batch files run by the Kestrix
// executable: the lines of their log and their exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "database/UDBObjectFactory.h"
#include "engine/ULogonBatchOptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/e2e/cmdline/E2eSupport.h"

using e2e::LogLines;
using e2e::RunKestrix;

namespace {

class SessionRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (kxtest::TestMysql()) e2e::LoadDemo();
  }
};

std::vector<std::string> Args(const std::vector<std::string>& first, const kxtest::MysqlServer& server) {
  auto args = first;
  for (const auto& a : e2e::Logon(server)) args.push_back(a);
  return args;
}

// The log lines with each elapsed time written as 00:00:00.
std::vector<std::string> Lines(const std::string& logFile) {
  static const std::regex elapsed(R"(    Elapsed: \d\d:\d\d:\d\d)");
  auto lines = LogLines(logFile);
  for (auto& line : lines) line = std::regex_replace(line, elapsed, "    Elapsed: 00:00:00");
  return lines;
}

// The lines one item adds to the log.
std::vector<std::string> Item(const std::string& from, const std::string& file, int records) {
  return {"[info]\tSourceOptions.PrepareConvert", from, "To File: " + file,
          std::to_string(records) + " records    Elapsed: 00:00:00"};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

TEST_F(SessionRun, EachSessionKindLogsItsRunAndSucceeds) {
  KX_REQUIRE_MYSQL(server);
  const std::string dir = e2e::DemoFolder();
  const std::string out = "export/";
  const std::string totals_sql = "SELECT c.id, c.name, COUNT(o.id) AS orders, COALESCE(SUM(o.total), 0) AS spent";
  const struct {
    std::string session;
    std::vector<std::string> lines;
  } cases[] = {
      {"demo/sessions/customers_csv.uld", Join({{"Start Convert"},
                                                Item("From Table: kestrix_demo.customers", out + "customers.csv", 8),
                                                {"Total Convert Records: 8", "End Convert"}})},
      {"demo/sessions/customer_totals_csv.ulq",
       Join({{"Start Convert", "[info]\tSourceOptions.PrepareConvert", "From Query: " + totals_sql,
              "FROM customers c LEFT JOIN orders o ON o.customer_id = c.id", "GROUP BY c.id, c.name", "ORDER BY c.id",
              "To File: " + out + "customer_totals.csv", "8 records    Elapsed: 00:00:00"},
             {"Total Convert Records: 8", "End Convert"}})},
      {"demo/sessions/sales_csv.uls", Join({{"Start Convert"},
                                            Item("From Table: kestrix_demo.sales_2023", out + "sales.csv", 4),
                                            Item("From Table: kestrix_demo.sales_2024", out + "sales.csv", 3),
                                            {"Total Convert Records: 7", "End Convert", "Total 2 tables",
                                             "Converted 2 tables", "Succeeded 2 tables", "Failed (partly) 0 tables"}})},
      {"demo/sessions/shop_csv.ula",
       Join({{"Start Convert"},
             Item("From Table: kestrix_demo.customers", out + "shop/customers.csv", 8),
             Item("From Table: kestrix_demo.orders", out + "shop/orders.csv", 6),
             Item("From Table: kestrix_demo.order_items", out + "shop/order_items.csv", 7),
             {"Total Convert Records: 21", "End Convert", "Total 3 tables", "Converted 3 tables", "Succeeded 3 tables",
              "Failed (partly) 0 tables"}})},
  };
  for (const auto& c : cases) {
    const std::string log = dir + "/" + ExtractFileName(c.session) + ".log";
    const auto run = RunKestrix(dir, Args({"session=" + c.session, "logfile=" + log}, server));
    EXPECT_EQ(0, run.Code) << c.session << run.Output;
    auto expected = c.lines;
    expected.insert(expected.begin(), "[info]\t" + c.session);
    EXPECT_EQ(expected, Lines(log)) << c.session;
  }
}

// A run with parameters, here without any display, never loads the windows
// of the program or Qt, nor the SSH and HTTP libraries (and the TLS and
// Kerberos libraries behind them) when it opens no tunnel and sends no request.
TEST_F(SessionRun, ARunWithParametersLoadsNoWindowLibrary) {
  KX_REQUIRE_MYSQL(server);
  const std::string dir = e2e::DemoFolder();
  const auto run = RunKestrix(dir, Args({"session=demo/sessions/customers_csv.uld", "logfile=run.log"}, server),
                              "LD_DEBUG=libs ");
  EXPECT_EQ(0, run.Code);
  EXPECT_NE(std::string::npos, run.Output.find("libmariadb"));  // the loader's report is there
  EXPECT_EQ(std::string::npos, run.Output.find("libQt6"));
  EXPECT_EQ(std::string::npos, run.Output.find("kestrix-gui"));
  for (const char* library : {"libssh", "libcurl", "libgnutls", "libgssapi", "libnettle"})
    EXPECT_EQ(std::string::npos, run.Output.find(library)) << library;
  EXPECT_TRUE(kxtest::FileExists(dir + "/export/customers.csv"));
}

TEST_F(SessionRun, WorkspaceRunsEveryLineAndReportsTheMissingOne) {
  KX_REQUIRE_MYSQL(server);
  const std::string dir = e2e::DemoFolder();
  // Written on another system: CR LF line ends; blank lines name no session.
  kxtest::WriteFile(
      dir + "/two.txt",
      "demo/sessions/orders_json.uld\r\n\r\nmissing.uld\r\n  \t\r\ndemo/sessions/order_items_txt.uld\r\n\r\n");
  const auto run = RunKestrix(dir, Args({"WorkSpace=two.txt", "logfile=ws.log"}, server));
  EXPECT_EQ(2, run.Code) << run.Output;
  const auto expected = Join(
      {{"[info]\ttwo.txt", "[info]\tdemo/sessions/orders_json.uld", "Start Convert"},
       Item("From Table: kestrix_demo.orders", "export/orders.json", 6),
       {"Total Convert Records: 6", "End Convert", "[error]\tsession file: missing.uld not exists.",
        "[info]\tdemo/sessions/order_items_txt.uld", "Start Convert"},
       Item("From Table: kestrix_demo.order_items", "export/order_items.txt", 7),
       {"Total Convert Records: 7", "End Convert"}});
  EXPECT_EQ(expected, Lines(dir + "/ws.log"));
}

// A write of the target that fails (here: the file size limit, as a full
// disk fails it) stops the item at once with one message naming the target
// and the reason: no row is counted as refused, no file of refused rows
// grows, and no target is made.
TEST_F(SessionRun, AWriteErrorOfTheTargetStopsTheItemAtOnce) {
  KX_REQUIRE_MYSQL(server);
  const std::string dir = e2e::DemoFolder();
  const auto run = RunKestrix(dir, Args({"session=demo/sessions/events_csv.uld", "logfile=bad.log"}, server),
                              "trap '' XFSZ; ulimit -f 64; ");
  EXPECT_EQ(2, run.Code) << run.Output;
  const std::string message = "Cannot write file \"export/events.csv\". File too large";
  const auto lines = Lines(dir + "/bad.log");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(
      (std::vector<std::string>{"Convert Failed", "ConvertSessionExecutor.Convert GridDataConverter.Execute Exception",
                                message, "Total Convert Records: 0", "End Convert"}),
      std::vector<std::string>(lines.end() - 5, lines.end()));
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), message));
  EXPECT_EQ(run.Output, "Kestrix: In GridDataConverter.Execute, " + message + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/export/events.csv"));
  EXPECT_FALSE(std::filesystem::exists(kxtest::TempRoot() + "/documents/Kestrix/events_bad.csv"));
}

// A batch file in a folder whose name holds blanks, "$", quotes and a
// backquote runs under /bin/sh, logs on from the session file's "SourceDB"
// section and writes what the direct run writes.
TEST_F(SessionRun, BatchFileRunsLikeTheDirectRun) {
  KX_REQUIRE_MYSQL(server);
  namespace fs = std::filesystem;
  const std::string direct = e2e::DemoFolder();
  auto run = RunKestrix(direct, Args({"session=demo/sessions/customers_xml.uld", "logfile=direct.log"}, server));
  ASSERT_EQ(0, run.Code) << run.Output;

  const std::string dir = kxtest::NewTempDir() + "/my \"batch\" $HOME `x` it's";
  fs::create_directories(dir + "/export");
  const std::string session = dir + "/cust $1.uld";
  std::string text = kxtest::ReadFile(direct + "/demo/sessions/customers_xml.uld");
  text = ReplaceAll(text, "DestFile=export/customers.xml", "DestFile=" + dir + "/export/customers.xml");
  kxtest::WriteFile(session, text);

  auto logon = TDBObjectFactory::CreateDBLogonOption("Mysql");
  TStringList params;
  for (const auto& a : e2e::Logon(server)) params.Add(a);
  logon->LoadFromCmdLine(params);
  logon->SavePassword = true;
  TLogonBatchOptions options;
  options.ExeName = KX_KESTRIX_EXE;
  options.SourceLogonOption = logon.get();
  options.SessionFile = session;
  options.LogFile = dir + "/cust $1.log";
  options.BatchFile = dir + "/cust $1.sh";
  ASSERT_TRUE(options.Validate()) << options.ErrorText;
  options.CreateBatchFile();

  std::string output;
  // From another folder, as a scheduler starts it.
  EXPECT_EQ(0, kxtest::RunCommand("cd / && /bin/sh " + e2e::ShellQuote(options.BatchFile), &output)) << output;
  EXPECT_EQ(kxtest::ReadFile(direct + "/export/customers.xml"), kxtest::ReadFile(dir + "/export/customers.xml"));
  const auto lines = Lines(options.LogFile);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("[info]\t" + session, lines.front());
  EXPECT_EQ("End Convert", lines.back());
  // The saved password is in the session file only in its encrypted form.
  EXPECT_EQ(std::string::npos, kxtest::ReadFile(session).find(server.password));
}
