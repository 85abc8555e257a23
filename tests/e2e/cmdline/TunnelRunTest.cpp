// A session that logs on through an SSH tunnel, run by the Kestrix executable
// without a display, as cron or a timer runs it: the gateway's host key that
// the user's OpenSSH knows is trusted; a changed one is refused before
// anything is written. Links that stall sit between the run and the gateway
// (link_relay.py), and a read-only home holds the user's known hosts.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/e2e/cmdline/E2eSupport.h"
#include "tests/e2e/cmdline/TunnelSupport.h"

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

// The sandbox gateway and server, the demo folder, and sessions that log on
// through the gateway or a relay before it.
class TunnelRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    auto gateway = e2e::TestSshGateway();
    if (!gateway) GTEST_SKIP() << "KESTRIX_TEST_SSH_* not set: start scripts/ssh-sandbox";
    FServer = *s;
    FGateway = *gateway;
    e2e::LoadDemo();
    FDir = e2e::DemoFolder();
    FSshDir = std::string(std::getenv("HOME")) + "/.ssh";
    std::filesystem::create_directories(FSshDir);
    std::filesystem::create_directories(FDir + "/export");
  }

  // A session of the statement into export/<target> that logs on through
  // the gateway at sshPort.
  std::string QuerySession(const std::string& name, const std::string& sql, const std::string& target,
                           const std::string& sshPort) {
    return e2e::WriteQuerySession(FDir, name, sql, target, FServer, FGateway, sshPort);
  }

  kxtest::MysqlServer FServer;
  e2e::TSshGateway FGateway;
  std::string FDir, FSshDir;
};

// A link that stops passing data but stays open ends the run within the
// server-alive bound (here one second: three requests unanswered for a
// second each, so four seconds of silence), non-zero, with the sentence that
// says so on stderr and in the run's log and the target as it was; a
// statement that keeps the link silent longer than the bound finishes.
TEST_F(TunnelRunTest, AStalledLinkEndsTheRunWhileASilentStatementFinishes) {
  const struct {
    const char* what;
    std::string relay, sql;
    bool stalls;
    int lines;  // of the target, its header too
  } cases[] = {
      {"stalled after 1 MB", "stall 1000000", "SELECT seq, REPEAT('x', 90) AS pad FROM seq_1_to_200000", true, 0},
      {"a silent statement", "crawl 8192 0.25", "SELECT SLEEP(6) AS slept", false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::TLinkRelay relay(FGateway, c.relay);
    ASSERT_FALSE(relay.Port().empty());
    kxtest::WriteFile(FSshDir + "/known_hosts", e2e::GatewayKnownHostsLine(FGateway, relay.Port()) + "\n");
    const std::string target = FDir + "/export/link.csv";
    kxtest::WriteFile(target, "kept\n");
    const std::string session = QuerySession("link.ulq", c.sql, "link.csv", relay.Port());
    ::unlink((FDir + "/link.log").c_str());
    // The bound of a run that hangs is the test's, not the program's: 124.
    const auto run = e2e::RunKestrix(FDir, {"session=" + session, "logfile=link.log"},
                                     "KESTRIX_SSH_ALIVE_INTERVAL=1 timeout 120 ");
    const std::string log = kxtest::ReadFile(FDir + "/link.log");
    if (c.stalls) {
      EXPECT_NE(0, run.Code) << run.Output;
      EXPECT_NE(124, run.Code) << run.Output;
      const std::string stall = "The SSH tunnel through " + FGateway.Host + ":" + relay.Port() +
                                " stopped answering: nothing came back for 4 seconds, so the database connection "
                                "through it was closed.";
      EXPECT_TRUE(ContainsStr(run.Output, stall)) << run.Output;
      EXPECT_TRUE(ContainsStr(log, stall)) << log;
      EXPECT_EQ("kept\n", kxtest::ReadFile(target));
      std::vector<std::string> left;
      for (const auto& e : std::filesystem::directory_iterator(FDir + "/export"))
        if (e.path().filename().string().rfind("link", 0) == 0) left.push_back(e.path().filename().string());
      EXPECT_EQ(std::vector<std::string>{"link.csv"}, left);
    } else {
      EXPECT_EQ(0, run.Code) << run.Output;
      const std::string text = kxtest::ReadFile(target);
      EXPECT_EQ(c.lines, std::count(text.begin(), text.end(), '\n')) << text.substr(0, 200);
      EXPECT_FALSE(ContainsStr(run.Output + log, "stopped answering")) << run.Output;
    }
  }
  ::unlink((FSshDir + "/known_hosts").c_str());
}

// A gateway that stops answering during the password logon: the logon
// fails saying so, with the time it waited, on stderr and in the log.
TEST_F(TunnelRunTest, ALogonThatStallsSaysSo) {
  e2e::TLinkRelay relay(FGateway, "stall-logon");
  ASSERT_FALSE(relay.Port().empty());
  kxtest::WriteFile(FSshDir + "/known_hosts", e2e::GatewayKnownHostsLine(FGateway, relay.Port()) + "\n");
  const std::string session = QuerySession("logon.ulq", "SELECT 1 AS one", "logon.csv", relay.Port());
  const auto run = e2e::RunKestrix(FDir, {"session=" + session, "logfile=logon.log"}, "timeout 120 ");
  EXPECT_EQ(1, run.Code) << run.Output;
  const std::string said = "At SSH connect: SSH logon of " + FGateway.User + " at " + FGateway.Host +
                           " failed: the SSH server stopped answering: nothing came back for 15 seconds.";
  EXPECT_TRUE(ContainsStr(run.Output, said)) << run.Output;
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(FDir + "/logon.log"), said)) << kxtest::ReadFile(FDir + "/logon.log");
  EXPECT_FALSE(kxtest::FileExists(FDir + "/export/logon.csv"));
  ::unlink((FSshDir + "/known_hosts").c_str());
}

// A home that cannot be written, without the program's data folder, still
// runs through the tunnel: the user's known hosts are read, no folder is
// made, and the store that cannot be written costs one line.
TEST_F(TunnelRunTest, AReadOnlyHomeRunsThroughTheTunnel) {
  if (::geteuid() != 0) GTEST_SKIP() << "a read-only home is mounted as root";
  const std::string home = kxtest::NewTempDir("home");
  if (::mount("kestrix-ro-home", home.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
  struct TUnmount {
    std::string Path;
    ~TUnmount() { ::umount2(Path.c_str(), MNT_DETACH); }
  } unmount{home};
  std::filesystem::create_directories(home + "/.ssh");
  kxtest::WriteFile(home + "/.ssh/known_hosts", e2e::GatewayKnownHostsLine(FGateway, FGateway.Port) + "\n");
  ASSERT_EQ(0, ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr))
      << std::strerror(errno);
  const std::string env = "HOME=" + home + " XDG_CONFIG_HOME=" + home + "/.config XDG_DATA_HOME=" + home +
                          "/.local/share XDG_DOCUMENTS_DIR=" + home + "/Documents ";
  const std::string session = QuerySession("home.ulq", "SELECT 6 * 7 AS answer", "home.csv", FGateway.Port);
  const auto run = e2e::RunKestrix(FDir, {"session=" + session, "logfile=home.log"}, env);
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ("answer\r\n42\r\n", kxtest::ReadFile(FDir + "/export/home.csv"));
  EXPECT_EQ(1, std::count(run.Output.begin(), run.Output.end(), '\n')) << run.Output;
  EXPECT_TRUE(ContainsStr(run.Output, "The settings were not stored")) << run.Output;
  EXPECT_FALSE(std::filesystem::exists(home + "/.local"));
}

// Root's run with another user's HOME (as sudo keeps it): the gateway's key
// in that user's ~/.ssh/known_hosts and in their store lends root's run no
// trust (root's own home is read, as OpenSSH reads it): the unknown key is
// refused, and nothing is made in that home.
TEST_F(TunnelRunTest, AnotherUsersKnownHostsLendNoTrust) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a home to another user needs root";
  constexpr uid_t kOther = 4244;
  const std::string home = kxtest::NewTempDir("theirs");
  std::filesystem::create_directories(home + "/.ssh");
  std::filesystem::create_directories(home + "/.local/share/Kestrix");
  const std::string line = e2e::GatewayKnownHostsLine(FGateway, FGateway.Port) + "\n";
  kxtest::WriteFile(home + "/.ssh/known_hosts", line);
  kxtest::WriteFile(home + "/.local/share/Kestrix/ssh_known_hosts", line);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    ASSERT_EQ(0, ::lchown(entry.path().c_str(), kOther, kOther));
  ASSERT_EQ(0, ::chown(home.c_str(), kOther, kOther));
  const std::vector<std::string> before = kxtest::FilesUnder(home);
  const std::string env = "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR HOME=" + home + " ";
  const std::string session = QuerySession("theirs.ulq", "SELECT 6 * 7 AS answer", "theirs.csv", FGateway.Port);
  const auto run = e2e::RunKestrix(FDir, {"session=" + session, "logfile=theirs.log"}, env);
  EXPECT_EQ(1, run.Code) << run.Output;
  EXPECT_FALSE(kxtest::FileExists(FDir + "/export/theirs.csv")) << run.Output;
  EXPECT_EQ(kxtest::FilesUnder(home), before);
  EXPECT_EQ(line, kxtest::ReadFile(home + "/.ssh/known_hosts"));
}

}  // namespace
