// The demo workspace exports every demo session; each file, read back by an
// independent parser, holds the rows `mariadb --batch` gives for the same
// table or query.
#include <gtest/gtest.h>

#include "tests/e2e/cmdline/E2eSupport.h"

TEST(DemoExport, EveryFileMatchesTheServer) {
  KX_REQUIRE_MYSQL(server);
  e2e::LoadDemo();
  const std::string dir = e2e::DemoFolder();
  auto arguments = e2e::Logon(server);
  arguments.insert(arguments.begin(), {"workspace=demo/demo.workspace", "logfile=demo.log"});
  const auto run = e2e::RunKestrix(dir, arguments);
  ASSERT_EQ(0, run.Code) << run.Output << kxtest::ReadFile(dir + "/demo.log");

  std::string output;
  const int code = kxtest::RunCommand("/usr/bin/python3 " +
                                          e2e::ShellQuote(KX_SOURCE_DIR "/tests/e2e/cmdline/check_demo_exports.py") +
                                          " " + e2e::ShellQuote(dir + "/export"),
                                      &output);
  EXPECT_EQ(0, code) << output;
  std::cout << output;
}
