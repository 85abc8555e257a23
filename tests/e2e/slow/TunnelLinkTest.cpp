// Links between the program and the SSH gateway that stall, crawl, answer
// later than the server-alive interval or pass what is queued in batches
// (link_relay.py), each run twice at once: through the program's own tunnel,
// and through OpenSSH's forwarding ("ssh -L" with the same ServerAliveInterval
// and ServerAliveCountMax) over a relay of its own. Each ends as OpenSSH's
// forwarding ends it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/rtl/StrUtils.h"
#include "tests/e2e/cmdline/E2eSupport.h"
#include "tests/e2e/cmdline/TunnelSupport.h"

namespace {

bool Listens(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// "ssh -N -L port:127.0.0.1:dbPort" through the relay, with OpenSSH's strict
// host-key check over the known-hosts file; it ends with the object.
class TOpenSshForward {
public:
  TOpenSshForward(const e2e::TSshGateway& gateway, const std::string& relayPort, const std::string& knownHosts,
                  int dbPort, int interval)
      : FPort(kxtest::FreeLocalPort()) {
    std::string pid;
    kxtest::RunCommand("SSHPASS=" + e2e::ShellQuote(gateway.Password) +
                           " sshpass -e ssh -N -F /dev/null -o StrictHostKeyChecking=yes -o UpdateHostKeys=no"
                           " -o GlobalKnownHostsFile=/dev/null -o UserKnownHostsFile=" +
                           e2e::ShellQuote(knownHosts) +
                           " -o PubkeyAuthentication=no -o ExitOnForwardFailure=yes -o ServerAliveInterval=" +
                           std::to_string(interval) + " -o ServerAliveCountMax=3 -L " + std::to_string(FPort) +
                           ":127.0.0.1:" + std::to_string(dbPort) + " -p " + relayPort + " " + gateway.User + "@" +
                           gateway.Host + " >/dev/null 2>&1 & echo $!",
                       &pid);
    FPid = std::atoi(pid.c_str());
  }
  ~TOpenSshForward() {
    if (FPid > 0) ::kill(FPid, SIGKILL);
  }
  // The local port, once it forwards (its logon through a lagging relay takes a while).
  int WaitForPort() const {
    for (int i = 0; i < 600; ++i) {
      if (Listens(FPort)) return FPort;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
  }

private:
  int FPort = 0;
  int FPid = -1;
};

}  // namespace

TEST(TunnelLink, EachLinkEndsAsOpenSshsForwardingEndsIt) {
  KX_REQUIRE_MYSQL(server);
  auto gateway = e2e::TestSshGateway();
  if (!gateway) GTEST_SKIP() << "KESTRIX_TEST_SSH_* not set: start scripts/ssh-sandbox";
  e2e::LoadDemo();
  const std::string dir = e2e::DemoFolder();
  std::filesystem::create_directories(dir + "/export");
  const std::string sshDir = std::string(std::getenv("HOME")) + "/.ssh";
  std::filesystem::create_directories(sshDir);
  const std::string rows = "SELECT seq, REPEAT('x', 90) AS pad FROM seq_1_to_";
  // The interval is one second: three requests that go unanswered for a
  // second each end the link after four seconds of silence.
  const struct {
    const char* what;
    std::string relay, sql;
    int lines;  // of the target, its header too; 0: the run fails
  } cases[] = {
      {"a link that stalls after 1 MB", "stall 1000000", rows + "200000", 0},
      {"a link that crawls", "crawl 8192 0.25", rows + "1000", 1001},
      {"a statement that keeps the link silent", "crawl 65536 0", "SELECT SLEEP(6) AS slept", 2},
      {"answers 1.5 seconds late, a silent statement", "delay 1.5", "SELECT SLEEP(6) AS slept", 2},
      {"what is queued passed every 1.7 seconds, a silent statement", "batch 1.7", "SELECT SLEEP(6) AS slept", 2},
  };
  struct TRunOf {
    std::unique_ptr<e2e::TLinkRelay> Relay;
    std::unique_ptr<TOpenSshForward> Forward;
    std::string Session, Target, Log;
    e2e::TRun Run;
  };
  const size_t n = std::size(cases);
  std::vector<TRunOf> own(n), openSsh(n);
  std::string knownHosts;
  for (size_t i = 0; i < n; ++i) {
    const std::string index = std::to_string(i);
    for (auto* run : {&own[i], &openSsh[i]}) {
      run->Relay = std::make_unique<e2e::TLinkRelay>(*gateway, cases[i].relay);
      ASSERT_FALSE(run->Relay->Port().empty());
      knownHosts += e2e::GatewayKnownHostsLine(*gateway, run->Relay->Port()) + "\n";
    }
  }
  kxtest::WriteFile(sshDir + "/known_hosts", knownHosts);
  for (size_t i = 0; i < n; ++i) {
    const std::string index = std::to_string(i);
    own[i].Target = "own" + index + ".csv";
    own[i].Session = e2e::WriteQuerySession(dir, "own" + index + ".ulq", cases[i].sql, own[i].Target, server, *gateway,
                                            own[i].Relay->Port());
    openSsh[i].Forward = std::make_unique<TOpenSshForward>(*gateway, openSsh[i].Relay->Port(), sshDir + "/known_hosts",
                                                           server.port, 1);
  }
  for (size_t i = 0; i < n; ++i) {
    const int port = openSsh[i].Forward->WaitForPort();
    ASSERT_NE(0, port) << cases[i].what << ": OpenSSH's forwarding did not start";
    openSsh[i].Target = "openssh" + std::to_string(i) + ".csv";
    openSsh[i].Session = e2e::WriteQuerySession(dir, "openssh" + std::to_string(i) + ".ulq", cases[i].sql,
                                                openSsh[i].Target, server, *gateway, "", port);
  }
  // Every run at once: the slowest sets the time.
  std::vector<std::thread> threads;
  for (auto* runs : {&own, &openSsh})
    for (auto& run : *runs) {
      run.Log = run.Session.substr(0, run.Session.size() - 4) + ".log";
      threads.emplace_back([&dir, &run] {
        run.Run = e2e::RunKestrix(dir, {"session=" + run.Session, "logfile=" + run.Log},
                                  "KESTRIX_SSH_ALIVE_INTERVAL=1 timeout 150 ");
      });
    }
  for (auto& t : threads) t.join();

  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].what);
    const bool finishes = cases[i].lines > 0;
    EXPECT_EQ(finishes, openSsh[i].Run.Code == 0) << "OpenSSH's forwarding: " << openSsh[i].Run.Output;
    EXPECT_EQ(finishes, own[i].Run.Code == 0) << own[i].Run.Output;
    EXPECT_NE(124, own[i].Run.Code);
    const std::string log = kxtest::ReadFile(own[i].Log);
    if (finishes) {
      for (const auto* run : {&own[i], &openSsh[i]}) {
        const std::string text = kxtest::ReadFile(dir + "/export/" + run->Target);
        EXPECT_EQ(cases[i].lines, std::count(text.begin(), text.end(), '\n')) << run->Target;
      }
      EXPECT_FALSE(ContainsStr(own[i].Run.Output + log, "stopped answering")) << own[i].Run.Output;
    } else {
      const std::string stall = "The SSH tunnel through " + gateway->Host + ":" + own[i].Relay->Port() +
                                " stopped answering: nothing came back for 4 seconds";
      EXPECT_TRUE(ContainsStr(own[i].Run.Output, stall)) << own[i].Run.Output;
      EXPECT_TRUE(ContainsStr(log, stall)) << log;
      EXPECT_FALSE(kxtest::FileExists(dir + "/export/" + own[i].Target));
    }
  }
  ::unlink((sshDir + "/known_hosts").c_str());
}
