// A session that logs on through an SSH tunnel, run by the Kestrix executable
// without a display, as cron or a timer runs it: the gateway's host key that
// the user's OpenSSH knows is trusted; a changed one is refused before
// anything is written.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/e2e/cmdline/E2eSupport.h"

namespace {

TEST(TunnelRun, TheKeyInTheUsersKnownHostsOpensTheTunnelAndAChangedOneIsRefused) {
  KX_REQUIRE_MYSQL(server);
  const char* host = std::getenv("KESTRIX_TEST_SSH_HOST");
  const char* port = std::getenv("KESTRIX_TEST_SSH_PORT");
  const char* user = std::getenv("KESTRIX_TEST_SSH_USER");
  const char* password = std::getenv("KESTRIX_TEST_SSH_PASSWORD");
  if (!host || !port || !user || !password) GTEST_SKIP() << "KESTRIX_TEST_SSH_* not set: start scripts/ssh-sandbox";
  e2e::LoadDemo();
  const std::string dir = e2e::DemoFolder();
  // The demo session with its logon through the gateway; the database is on
  // the gateway's loopback.
  const std::string session = dir + "/tunnel.uld";
  kxtest::WriteFile(session, kxtest::ReadFile(dir + "/demo/sessions/customers_csv.uld") +
                                 "\r\n[SourceDB]\r\nServer=db.internal\r\nPort=" + std::to_string(server.port) +
                                 "\r\nUsername=" + server.user + "\r\nPassword=" + server.password +
                                 "\r\nDatabase=kestrix_demo\r\nUseSSH=1\r\nSSHHost=" + host + "\r\nSSHPort=" + port +
                                 "\r\nSSHUserName=" + user + "\r\nSSHPassword=" + password + "\r\n");
  // What "ssh -p PORT user@host" records once its user answers yes.
  const std::string sshDir = std::string(std::getenv("HOME")) + "/.ssh";
  ForceDirectories(sshDir);
  const std::string knownHosts = sshDir + "/known_hosts";
  std::string keys;
  ASSERT_EQ(0,
            kxtest::RunCommand(std::string("ssh-keyscan -p ") + port + " -t ed25519 " + host + " 2>/dev/null", &keys));
  kxtest::WriteFile(knownHosts, keys);  // its "#" line is a comment there too
  ASSERT_EQ(0, kxtest::RunCommand("ssh-keygen -q -H -f '" + knownHosts + "' >/dev/null 2>&1"));

  auto run = e2e::RunKestrix(dir, {"session=" + session, "logfile=run.log"});
  EXPECT_EQ(0, run.Code) << run.Output;
  const std::string csv = dir + "/export/customers.csv";
  ASSERT_TRUE(kxtest::FileExists(csv)) << run.Output;
  const std::string exported = kxtest::ReadFile(csv);
  // The same rows as an export over a direct logon.
  const std::string direct = e2e::DemoFolder();
  std::vector<std::string> arguments = {"session=demo/sessions/customers_csv.uld", "logfile=run.log"};
  for (const auto& a : e2e::Logon(server)) arguments.push_back(a);
  ASSERT_EQ(0, e2e::RunKestrix(direct, arguments).Code);
  EXPECT_EQ(kxtest::ReadFile(direct + "/export/customers.csv"), exported);
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(dir + "/run.log"), "8 records"));

  // The gateway's entry now holds another key of that type: refused at the
  // logon, the export left as it was.
  const std::string name = std::string("[") + host + "]:" + port;
  kxtest::WriteFile(knownHosts,
                    name + " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBsTBLJp4e0TcJ2aGeTQyUdSmDa3a7FqLAVl5Sx3nWx+\n");
  run = e2e::RunKestrix(dir, {"session=" + session, "logfile=run.log"});
  EXPECT_EQ(1, run.Code) << run.Output;
  EXPECT_TRUE(ContainsStr(run.Output, "The host key of " + name + " has changed")) << run.Output;
  EXPECT_EQ(exported, kxtest::ReadFile(csv));
  EXPECT_FALSE(kxtest::FileExists(csv + ".bak"));
}

}  // namespace
