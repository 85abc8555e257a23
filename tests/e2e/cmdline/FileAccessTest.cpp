// What a run does to its files, counted from the system calls strace sees: the
// session file is opened once, the log file once, and the per-user store is
// written once at the most (not at all when the run changes nothing in it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "platform/rtl/Classes.h"
#include "tests/e2e/cmdline/E2eSupport.h"

namespace {

struct TFileAccess {
  std::string Trace;  // strace's lines, for the failure message

  // Opens (successful or not) of a file whose name ends with the path.
  int Opens(const std::string& path) const { return Count("openat\\(.*\"([^\"]*/)?" + Escape(path) + "\""); }
  // Files renamed onto the per-user store: by its path, or by its name in its
  // folder (the folder's descriptor shown with its path).
  int StoreWrites() const { return Count("rename(at2?)?\\(.*(\"[^\"]*/Quorvell/|/Quorvell>, \")registry\\.ini\""); }

private:
  static std::string Escape(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  }
  int Count(const std::string& pattern) const {
    const std::regex re(pattern);
    return static_cast<int>(
        std::distance(std::sregex_iterator(Trace.begin(), Trace.end(), re), std::sregex_iterator()));
  }
};

// Runs Kestrix in the folder under strace with the parameters and the logon.
TFileAccess TracedRun(const std::string& dir, std::vector<std::string> arguments, const kxtest::MysqlServer& server) {
  for (const auto& a : e2e::Logon(server)) arguments.push_back(a);
  const auto run = e2e::RunKestrix(dir, arguments,
                                   "strace -f -qq -y -o trace.txt -e trace=openat,rename,renameat,renameat2 ");
  EXPECT_EQ(0, run.Code) << run.Output;
  // The program's own files (not the libraries, devices and system files it reads).
  static const std::regex system(R"(^.*"/(lib|lib64|usr/lib|usr/share|etc|proc|sys)/.*\n?)", std::regex::multiline);
  TFileAccess access{std::regex_replace(kxtest::ReadFile(dir + "/trace.txt"), system, "")};
  std::remove((dir + "/trace.txt").c_str());
  return access;
}

}  // namespace

TEST(FileAccess, ARunOpensItsSessionAndLogOnceAndWritesTheStoreOnceAtMost) {
  KX_REQUIRE_MYSQL(server);
  // strace needs ptrace, which some containers refuse.
  if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace processes here";
  e2e::LoadDemo();
  const std::string dir = e2e::DemoFolder();
  for (const std::string session :
       {"customers_csv.uld", "orders_xlsx.uld", "customer_totals_csv.ulq", "sales_csv.uls", "shop_csv.ula"}) {
    SCOPED_TRACE(session);
    const std::string log = session.substr(0, session.find('.')) + ".log";
    const std::vector<std::string> arguments = {"session=demo/sessions/" + session, "logfile=" + log};
    auto first = TracedRun(dir, arguments, server);
    EXPECT_EQ(first.Opens("demo/sessions/" + session), 1) << first.Trace;
    EXPECT_EQ(first.Opens(log), 1) << first.Trace;
    EXPECT_LE(first.StoreWrites(), 1) << first.Trace;
    // Run again, the session already first among the recent files: nothing to store.
    auto again = TracedRun(dir, arguments, server);
    EXPECT_EQ(again.StoreWrites(), 0) << again.Trace;
    const auto lines = e2e::LogLines(dir + "/" + log);  // every line of both runs landed
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "End Convert"), 2) << kxtest::ReadFile(dir + "/" + log);
  }

  auto workspace = TracedRun(dir, {"workspace=demo/demo.workspace", "logfile=workspace.log"}, server);
  EXPECT_EQ(workspace.Opens("demo/demo.workspace"), 1) << workspace.Trace;
  EXPECT_EQ(workspace.Opens("workspace.log"), 1) << workspace.Trace;
  EXPECT_LE(workspace.StoreWrites(), 1) << workspace.Trace;
  TStringList sessions;
  sessions.SetText(kxtest::ReadFile(dir + "/demo/demo.workspace"));
  ASSERT_GT(sessions.Count(), 1);
  for (int i = 0; i < sessions.Count(); ++i)
    EXPECT_EQ(workspace.Opens(sessions[i]), 1) << sessions[i] << "\n" << workspace.Trace;
}
