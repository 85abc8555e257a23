// The SSH client against the sandbox sshd (scripts/ssh-sandbox).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ssh/SshClient.h"
#include "tests/support/TestEnv.h"

namespace {

struct SshServer {
  std::string host, user, password;
  int port = 0;
};

std::optional<SshServer> TestSsh() {
  const char* host = std::getenv("KESTRIX_TEST_SSH_HOST");
  const char* port = std::getenv("KESTRIX_TEST_SSH_PORT");
  const char* user = std::getenv("KESTRIX_TEST_SSH_USER");
  const char* password = std::getenv("KESTRIX_TEST_SSH_PASSWORD");
  if (!host || !port || !user || !password) return std::nullopt;
  return SshServer{host, user, password, std::atoi(port)};
}

#define KX_REQUIRE_SSH(var) \
  auto var##_opt = TestSsh(); \
  if (!var##_opt) GTEST_SKIP() << "KESTRIX_TEST_SSH_* not set: start scripts/ssh-sandbox"; \
  const auto& var = *var##_opt

void Prepare(TSshClient& c, const SshServer& s, const std::string& store) {
  c.HostName = s.host;
  c.Port = s.port;
  c.User = s.user;
  c.Password = s.password;
  c.KeyStore.SetFileName(store);
}

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

int ConnectTo(const char* ip, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, ip, &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TEST(SshClient, HostKeyTrust) {
  KX_REQUIRE_SSH(srv);
  const std::string store = kxtest::NewTempDir() + "/known_hosts";
  {  // unknown key, nobody to ask: refused, nothing stored
    TSshClient c;
    Prepare(c, srv, store);
    try {
      c.Connect();
      FAIL() << "unknown key accepted";
    } catch (const ESshError& e) {
      EXPECT_NE(std::string(e.what()).find("is not trusted"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(kxtest::FileExists(store));
  }
  TSshHostKey seen;
  {  // accepted: stored with mode 0600
    TSshClient c;
    Prepare(c, srv, store);
    c.OnUnknownServerKey = [&](const TSshHostKey& k) {
      seen = k;
      return true;
    };
    c.Connect();
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(seen.KeyType, "ssh-ed25519");
    EXPECT_EQ(seen.Bits, 256);
    EXPECT_EQ(seen.Fingerprint.rfind("SHA256:", 0), 0u);
    EXPECT_EQ(seen.Name, "[" + srv.host + "]:" + std::to_string(srv.port));
    struct stat st {};
    ASSERT_EQ(::stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
  }
  {  // known now: no question asked
    TSshClient c;
    Prepare(c, srv, store);
    bool asked = false;
    c.OnUnknownServerKey = [&](const TSshHostKey&) { return asked = true; };
    c.Connect();
    EXPECT_FALSE(asked);
  }
  {  // a different key under the same name: refused even when a handler would accept
    TSshHostKey other = seen;
    other.Base64 = "AAAAC3NzaC1lZDI1NTE5AAAAIBsTBLJp4e0TcJ2aGeTQyUdSmDa3a7FqLAVl5Sx3nWx+";
    TSshHostKeyStore(store).Store(other);
    TSshClient c;
    Prepare(c, srv, store);
    c.OnUnknownServerKey = [](const TSshHostKey&) { return true; };
    try {
      c.Connect();
      FAIL() << "changed key accepted";
    } catch (const ESshError& e) {
      EXPECT_NE(std::string(e.what()).find("has changed"), std::string::npos) << e.what();
    }
  }
}

// The server's key as OpenSSH records it: "[host]:port type key" from ssh-keyscan.
std::string KeyscanLine(const SshServer& srv) {
  std::string out;
  kxtest::RunCommand("ssh-keyscan -p " + std::to_string(srv.port) + " -t ed25519 " + srv.host + " 2>/dev/null", &out);
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty() && line[0] != '#') return line;  // not its comment on the server's version
  return "";
}

// Keys that OpenSSH's known-hosts files hold for the host and port are trusted
// as well as the store's, without a question and without being stored; a key
// of the server's type that differs, there or in the store, is a changed key.
TEST(SshClient, OpenSshKnownHostsAreTrustedToo) {
  KX_REQUIRE_SSH(srv);
  const std::string line = KeyscanLine(srv);
  const std::string name = "[" + srv.host + "]:" + std::to_string(srv.port);
  ASSERT_EQ(line.rfind(name + " ssh-ed25519 ", 0), 0u) << line;
  const std::string otherKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBsTBLJp4e0TcJ2aGeTQyUdSmDa3a7FqLAVl5Sx3nWx+";
  const std::string rsaKey = "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAAAgQDKx";
  const struct {
    const char* name;
    std::string user, global, store;  // the files' lines ("" : no file)
    bool hashed;
    const char* outcome;  // "" connects; else a part of the refusal
    const char* file;     // the file the refusal names ("user", "store")
  } cases[] = {
      {"the user's file", line, "", "", false, "", ""},
      {"a hashed name", line, "", "", true, "", ""},
      {"the system's file", "", line, "", false, "", ""},
      {"the host without its port", srv.host + " " + line.substr(line.find(' ') + 1), "", "", false, "is not trusted",
       ""},
      {"another host", "db.example.org " + line.substr(line.find(' ') + 1), "", "", false, "is not trusted", ""},
      {"another key of the type", name + " " + otherKey, "", "", false, "has changed", "user"},
      {"changed in the user's file, stored here", name + " " + otherKey, "",
       name + " " + line.substr(line.find(' ') + 1), false, "has changed", "user"},
      {"known there, changed in the store", line, "", name + " " + otherKey, false, "has changed", "store"},
      {"known there, a key of another type in the store", line, "", name + " " + rsaKey, false, "", ""},
      {"a key of another type in the store only", "", "", name + " " + rsaKey, false, "has changed", "store"},
  };
  for (const auto& c : cases) {
    const std::string dir = kxtest::NewTempDir();
    const std::string user = dir + "/known_hosts", global = dir + "/ssh_known_hosts", store = dir + "/store";
    if (!c.user.empty()) kxtest::WriteFile(user, "# a comment\n\n" + c.user + "\n");
    if (c.hashed) {
      ASSERT_EQ(0, kxtest::RunCommand("ssh-keygen -q -H -f '" + user + "' >/dev/null 2>&1")) << c.name;
      ASSERT_EQ(kxtest::ReadFile(user).find(srv.host), std::string::npos) << kxtest::ReadFile(user);
    }
    if (!c.global.empty()) kxtest::WriteFile(global, c.global + "\n");
    if (!c.store.empty()) kxtest::WriteFile(store, c.store + "\n");
    const std::string storeBefore = c.store.empty() ? "" : kxtest::ReadFile(store);
    TSshClient client;
    Prepare(client, srv, store);
    client.UserKnownHostsFile = user;
    client.GlobalKnownHostsFile = global;
    bool asked = false;
    client.OnUnknownServerKey = [&](const TSshHostKey&) {
      asked = true;
      return false;
    };
    std::string refusal;
    try {
      client.Connect();
    } catch (const ESshError& e) {
      refusal = e.what();
    }
    if (std::string(c.outcome).empty()) {
      EXPECT_EQ("", refusal) << c.name;
      EXPECT_TRUE(client.Connected()) << c.name;
      EXPECT_FALSE(asked) << c.name;
    } else {
      EXPECT_NE(refusal.find(c.outcome), std::string::npos) << c.name << ": " << refusal;
      EXPECT_FALSE(client.Connected()) << c.name;
      EXPECT_EQ(std::string(c.outcome) == "is not trusted", asked) << c.name << ": only an unknown key is asked about";
      const std::string named = std::string(c.file) == "user" ? user : std::string(c.file) == "store" ? store : "";
      if (!named.empty()) {
        EXPECT_NE(refusal.find("\"" + named + "\""), std::string::npos) << refusal;
      }
    }
    // The program's store is never written from OpenSSH's files.
    EXPECT_EQ(storeBefore, kxtest::FileExists(store) ? kxtest::ReadFile(store) : "") << c.name;
  }
}

// Writers of one store at once (two windows, a scheduled run) never write into
// one temporary file: every store succeeds and the file stays whole.
TEST(SshClient, KeyStoreWritersAtOnceKeepTheFileWhole) {
  const std::string dir = kxtest::NewTempDir();
  const std::string store = dir + "/known_hosts";
  std::vector<std::thread> writers;
  std::vector<std::string> failures(6);
  for (int w = 0; w < 6; ++w)
    writers.emplace_back([&, w] {
      try {
        for (int i = 0; i < 30; ++i) {
          TSshHostKey key;
          key.Name = "host" + std::to_string(w) + "-" + std::to_string(i);
          key.KeyType = "ssh-ed25519";
          key.Base64 = std::string(68, static_cast<char>('A' + w));
          TSshHostKeyStore(store).Store(key);
        }
      } catch (const ESshError& e) {
        failures[w] = e.what();
      }
    });
  for (auto& t : writers) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  std::istringstream lines(kxtest::ReadFile(store));
  std::string line, name, type, key, extra;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    EXPECT_TRUE(fields >> name >> type >> key && !(fields >> extra) && key.size() == 68) << line;
  }
  std::string listing;
  kxtest::RunCommand("ls -A '" + dir + "'", &listing);
  EXPECT_EQ(listing, "known_hosts\n");
}

TEST(SshClient, WrongPasswordFails) {
  KX_REQUIRE_SSH(srv);
  TSshClient c;
  Prepare(c, srv, kxtest::NewTempDir() + "/known_hosts");
  c.Password = "not-the-password";
  c.OnUnknownServerKey = [](const TSshHostKey&) { return true; };
  EXPECT_THROW(c.Connect(), ESshError);
  EXPECT_FALSE(c.Connected());
}

TEST(SshClient, ForwardsOnLoopbackOnly) {
  KX_REQUIRE_SSH(srv);
  TSshClient c;
  Prepare(c, srv, kxtest::NewTempDir() + "/known_hosts");
  c.OnUnknownServerKey = [](const TSshHostKey&) { return true; };
  c.Connect();
  const int local = FreePort();
  // The forwarded destination is the sshd itself, seen from the gateway: its
  // banner comes back through the channel.
  c.StartForwarding(local, "127.0.0.1", srv.port);
  for (int round = 0; round < 2; ++round) {  // two clients, one after the other
    int fd = ConnectTo("127.0.0.1", local);
    ASSERT_GE(fd, 0);
    char buf[64] = {};
    ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, 8), "SSH-2.0-");
    ::close(fd);
  }
  std::string out;
  kxtest::RunCommand("ss -ltnH 'sport = :" + std::to_string(local) + "'", &out);
  EXPECT_NE(out.find("127.0.0.1:" + std::to_string(local)), std::string::npos) << out;
  EXPECT_EQ(out.find("0.0.0.0:" + std::to_string(local)), std::string::npos) << out;

  c.StopForwarding();
  EXPECT_LT(ConnectTo("127.0.0.1", local), 0);
  c.Disconnect();
  EXPECT_FALSE(c.Connected());
}
