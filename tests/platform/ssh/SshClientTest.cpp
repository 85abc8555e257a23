// The SSH client against the sandbox sshd (scripts/ssh-sandbox).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ssh/KnownHosts.h"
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

namespace {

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

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// OpenSSH's own client as the judge: whether "ssh -o StrictHostKeyChecking=yes"
// logs on with these known-hosts files (no configuration file, no other).
bool OpenSshAccepts(const SshServer& srv, const std::string& userFiles, const std::string& globalFiles) {
  std::string out;
  const int status = kxtest::RunCommand(
      "SSHPASS=" + Quote(srv.password) +
          " sshpass -e ssh -F /dev/null -o StrictHostKeyChecking=yes -o UpdateHostKeys=no -o CheckHostIP=no"
          " -o PubkeyAuthentication=no -o PreferredAuthentications=password -o ConnectTimeout=10"
          " -o UserKnownHostsFile=" +
          Quote(userFiles) + " -o GlobalKnownHostsFile=" + Quote(globalFiles) + " -p " + std::to_string(srv.port) +
          " " + srv.user + "@" + srv.host + " true",
      &out);
  return status == 0;
}

constexpr const char* kOtherEd25519 =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBsTBLJp4e0TcJ2aGeTQyUdSmDa3a7FqLAVl5Sx3nWx+";
constexpr const char* kOtherRsa =
    "ssh-rsa "
    "AAAAB3NzaC1yc2EAAAADAQABAAAAgQC9PMHfTcAPxAR5khJM4Lg5Udy78GVnXLH3+phtVDYq7vhBnEojA9tzJkuRUoMe8qG8NEEEU9lB4QAxugdDnY+"
    "of26NwecQfIgVBW3+lGkTAnZbrDCj8TnMDGbgc+xnjLspvUSrYZ0IGwA794gtiMlX/hPpiViUtnHOYPAOMznmtw==";

// The refusal's kind: "" (connected), "changed", "revoked", "not trusted".
std::string Verdict(const std::string& refusal) {
  if (refusal.empty()) return "";
  for (const char* kind : {"has changed", "is marked revoked", "is not trusted"})
    if (refusal.find(kind) != std::string::npos) return kind;
  return refusal;
}

}  // namespace

// Known-hosts layouts in the four files OpenSSH reads by default (the user's
// known_hosts and known_hosts2, the system's ssh_known_hosts and
// ssh_known_hosts2), each read by the client and by OpenSSH's own ssh with
// StrictHostKeyChecking=yes: the client accepts a key only where ssh accepts
// it, and refuses the rows marked stricter on purpose.
TEST(SshClient, KnownHostsLayoutsAsOpenSshJudgesThem) {
  KX_REQUIRE_SSH(srv);
  const std::string line = KeyscanLine(srv);
  const std::string name = "[" + srv.host + "]:" + std::to_string(srv.port);
  ASSERT_EQ(line.rfind(name + " ssh-ed25519 ", 0), 0u) << line;
  const std::string key = line.substr(name.size() + 1);  // "ssh-ed25519 AAAA..."
  const std::string other = kOtherEd25519, rsa = kOtherRsa;
  const std::string port = std::to_string(srv.port);
  const std::string notHere = "*,!" + srv.host + ",!" + name;
  enum { User, User2, System, System2 };
  const struct {
    const char* what;
    std::vector<std::string> files;  // known_hosts, known_hosts2, ssh_known_hosts, ssh_known_hosts2
    bool hashUser;                   // the user's known_hosts hashed by ssh-keygen -H
    const char* verdict;             // of the client: "" connects, else the kind of refusal
    bool openSsh;                    // ssh logs on
  } rows[] = {
      {"the key under [host]:port", {name + " " + key}, false, "", true},
      {"a negated pattern, another key under [host]:port",
       {notHere + " " + key + "\n" + name + " " + other},
       false,
       "has changed",
       false},
      {"a negated pattern alone", {notHere + " " + key}, false, "is not trusted", false},
      {"the negations first", {"!" + name + ",!" + srv.host + ",* " + key}, false, "is not trusted", false},
      {"a negation of another host", {"*,!db.example.org " + key}, false, "", true},
      {"a wildcard for every host", {"* " + key}, false, "", true},
      {"wildcards in host and port",
       {"[" + srv.host.substr(0, srv.host.size() - 1) + "?]:" + port.substr(0, 2) + "* " + key},
       false,
       "",
       true},
      {"a list naming it second", {"db.example.org," + name + " " + key}, false, "", true},
      {"another port", {"[" + srv.host + "]:1 " + key}, false, "is not trusted", false},
      {"another host", {"db.example.org " + key}, false, "is not trusted", false},
      // ssh falls back to the bare name for a port that is not 22; the client does not.
      {"the host without its port (stricter)", {srv.host + " " + key}, false, "is not trusted", true},
      {"a hashed name", {name + " " + key}, true, "", true},
      {"a hashed name with another key", {name + " " + other}, true, "has changed", false},
      {"a hashed name of another host", {"db.example.org " + key}, true, "is not trusted", false},
      {"another key of another type", {name + " " + rsa}, false, "has changed", false},
      {"another key beside the key", {name + " " + other + "\n" + name + " " + key}, false, "", true},
      {"a line with CR LF", {name + " " + key + "\r"}, false, "", true},
      {"a key whose type the line misnames",
       {name + " ssh-rsa " + key.substr(key.find(' ') + 1)},
       false,
       "is not trusted",
       false},
      {"an unknown marker", {"@trusted " + name + " " + key}, false, "is not trusted", false},
      {"a certificate authority only", {"@cert-authority " + name + " " + key}, false, "is not trusted", false},
      {"a certificate authority and another key",
       {"@cert-authority " + name + " " + key + "\n" + name + " " + other},
       false,
       "has changed",
       false},
      {"revoked, then trusted",
       {"@revoked " + name + " " + key + "\n" + name + " " + key},
       false,
       "is marked revoked",
       false},
      {"another key revoked", {"@revoked * " + other + "\n" + name + " " + key}, false, "", true},
      // ssh revokes a key only for the hosts the line names; the client for any host.
      {"revoked for other hosts only (stricter)",
       {"@revoked " + notHere + " " + key + "\n" + name + " " + key},
       false,
       "is marked revoked",
       true},
      {"known_hosts2 alone", {"", name + " " + key}, false, "", true},
      {"known_hosts2 with another key", {"", name + " " + other}, false, "has changed", false},
      {"revoked in known_hosts2", {name + " " + key, "@revoked * " + key}, false, "is marked revoked", false},
      {"the system's ssh_known_hosts", {"", "", name + " " + key}, false, "", true},
      {"the system's ssh_known_hosts2", {"", "", "", name + " " + key}, false, "", true},
      {"revoked in ssh_known_hosts2",
       {name + " " + key, "", "", "@revoked " + name + " " + key},
       false,
       "is marked revoked",
       false},
      {"another key in the user's file, the key in the system's",
       {name + " " + other, "", name + " " + key},
       false,
       "",
       true},
      {"a negated pattern in the system's file, another key in known_hosts2",
       {"", name + " " + other, notHere + " " + key},
       false,
       "has changed",
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string dir = kxtest::NewTempDir();
    const std::string files[] = {dir + "/known_hosts", dir + "/known_hosts2", dir + "/ssh_known_hosts",
                                 dir + "/ssh_known_hosts2"};
    for (size_t i = 0; i < row.files.size(); ++i)
      if (!row.files[i].empty()) kxtest::WriteFile(files[i], "# a comment\n\n" + row.files[i] + "\n");
    if (row.hashUser) {
      ASSERT_EQ(0, kxtest::RunCommand("ssh-keygen -q -H -f '" + files[User] + "' >/dev/null 2>&1"));
      ASSERT_EQ(kxtest::ReadFile(files[User]).find(srv.host), std::string::npos) << kxtest::ReadFile(files[User]);
    }
    TSshClient client;
    Prepare(client, srv, dir + "/store");
    client.UserKnownHostsFiles = {files[User], files[User2]};
    client.GlobalKnownHostsFiles = {files[System], files[System2]};
    std::string refusal;
    try {
      client.Connect();
    } catch (const ESshError& e) {
      refusal = e.what();
    }
    EXPECT_EQ(row.verdict, Verdict(refusal)) << refusal;
    const bool judged = OpenSshAccepts(srv, files[User] + " " + files[User2], files[System] + " " + files[System2]);
    EXPECT_EQ(row.openSsh, judged);
    if (refusal.empty()) {
      EXPECT_TRUE(judged) << "accepted where OpenSSH refuses";
    }
    EXPECT_FALSE(kxtest::FileExists(dir + "/store")) << "OpenSSH's files are never copied into the store";
  }
}

// The program's own store beside OpenSSH's files: its key is trusted
// without a question; another key of the key's type in either place is a
// changed key, named with its file; a key of another type in the store is
// one too unless OpenSSH's files trust the key.
TEST(SshClient, TheStoreBesideOpenSshsFiles) {
  KX_REQUIRE_SSH(srv);
  const std::string line = KeyscanLine(srv);
  const std::string name = "[" + srv.host + "]:" + std::to_string(srv.port);
  ASSERT_EQ(line.rfind(name + " ssh-ed25519 ", 0), 0u) << line;
  const std::string key = line.substr(name.size() + 1);
  const struct {
    const char* name;
    std::string user, store;  // the files' lines ("" : no file)
    const char* outcome;      // "" connects; else a part of the refusal
    const char* file;         // the file the refusal names ("user", "store")
  } cases[] = {
      {"the store's key", "", name + " " + key, "", ""},
      {"changed in the user's file, stored here", name + " " + kOtherEd25519, name + " " + key, "has changed", "user"},
      {"known there, changed in the store", line, name + " " + kOtherEd25519, "has changed", "store"},
      {"known there, a key of another type in the store", line, name + " " + kOtherRsa, "", ""},
      {"a key of another type in the store only", "", name + " " + kOtherRsa, "has changed", "store"},
      {"revoked in the store", line, name + " " + key + "\n@revoked * " + key, "is marked revoked", "store"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = kxtest::NewTempDir();
    const std::string user = dir + "/known_hosts", store = dir + "/store";
    if (!c.user.empty()) kxtest::WriteFile(user, c.user + "\n");
    kxtest::WriteFile(store, c.store + "\n");
    const std::string storeBefore = kxtest::ReadFile(store);
    TSshClient client;
    Prepare(client, srv, store);
    client.UserKnownHostsFiles = {user};
    bool asked = false;
    client.OnUnknownServerKey = [&](const TSshHostKey&) { return asked = true; };
    std::string refusal;
    try {
      client.Connect();
    } catch (const ESshError& e) {
      refusal = e.what();
    }
    EXPECT_FALSE(asked) << "only an unknown key is asked about";
    if (std::string(c.outcome).empty()) {
      EXPECT_EQ("", refusal);
      EXPECT_TRUE(client.Connected());
    } else {
      EXPECT_NE(refusal.find(c.outcome), std::string::npos) << refusal;
      EXPECT_NE(refusal.find("\"" + std::string(std::string(c.file) == "user" ? user : store) + "\""),
                std::string::npos)
          << refusal;
      EXPECT_FALSE(client.Connected());
    }
    EXPECT_EQ(storeBefore, kxtest::ReadFile(store));
  }
}

// A server with two host keys shows the one the files know: its type is
// asked for first, as OpenSSH asks for it.
TEST(SshClient, AServerWithTwoKeysShowsTheKnownOne) {
  KX_REQUIRE_SSH(srv);
  const char* sandbox = std::getenv("KESTRIX_TEST_SSH_DIR");
  if (!sandbox) GTEST_SKIP() << "KESTRIX_TEST_SSH_DIR not set";
  // A second server of the sandbox's settings with ECDSA and RSA keys besides its Ed25519 one.
  const std::string dir = kxtest::NewTempDir();
  ASSERT_EQ(0, kxtest::RunCommand("ssh-keygen -q -t ecdsa -N '' -f " + dir +
                                  "/host_ecdsa && ssh-keygen -q -t ed25519 "
                                  "-N '' -f " +
                                  dir + "/host_ed25519 && ssh-keygen -q -t rsa -b 2048 -N '' -f " + dir + "/host_rsa"));
  const int port = kxtest::FreeLocalPort();
  std::string config;
  std::istringstream base(kxtest::ReadFile(std::string(sandbox) + "/sshd_config"));
  for (std::string l; std::getline(base, l);) {
    if (l.rfind("Port ", 0) == 0 || l.rfind("HostKey ", 0) == 0 || l.rfind("PidFile ", 0) == 0) continue;
    config += l + "\n";
  }
  config += "Port " + std::to_string(port) + "\nHostKey " + dir + "/host_ed25519\nHostKey " + dir +
            "/host_ecdsa\nHostKey " + dir + "/host_rsa\nPidFile " + dir + "/sshd.pid\n";
  kxtest::WriteFile(dir + "/sshd_config", config);
  ASSERT_EQ(0, kxtest::RunCommand("/usr/sbin/sshd -f " + dir + "/sshd_config -E " + dir + "/sshd.log"));
  struct TStop {
    std::string Pid;
    ~TStop() { kxtest::RunCommand("kill $(cat '" + Pid + "')"); }
  } stop{dir + "/sshd.pid"};
  SshServer second = srv;
  second.port = port;
  std::string ecdsa;
  for (int i = 0; i < 100 && ecdsa.empty(); ++i) {
    kxtest::RunCommand(
        "ssh-keyscan -p " + std::to_string(port) + " -t ecdsa " + srv.host + " 2>/dev/null | grep -v '^#'", &ecdsa);
    if (ecdsa.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(ecdsa.find("ecdsa-sha2-nistp256"), std::string::npos) << ecdsa;
  const std::string user = dir + "/known_hosts";
  kxtest::WriteFile(user, ecdsa);
  TSshClient client;
  Prepare(client, second, dir + "/store");
  client.UserKnownHostsFiles = {user};
  EXPECT_NO_THROW(client.Connect());
  EXPECT_TRUE(client.Connected());
  EXPECT_TRUE(OpenSshAccepts(second, user, "/dev/null"));

  // The key types are asked in OpenSSH's order of preference, whatever the
  // order of the lines and the files: the server's real ECDSA or RSA key
  // beside another Ed25519 key shows the Ed25519 key, which has changed;
  // beside another RSA key the ECDSA key shows, and is known.
  const std::string name = "[" + srv.host + "]:" + std::to_string(port) + " ";
  const auto scan = [&](const char* type) {
    std::string out;
    kxtest::RunCommand(
        "ssh-keyscan -p " + std::to_string(port) + " -t " + type + " " + srv.host + " 2>/dev/null | grep -v '^#'",
        &out);
    return name + out.substr(out.find(' ') + 1, out.find_last_not_of("\n") - out.find(' '));
  };
  const std::string ec = scan("ecdsa"), rsa = scan("rsa"), ed = scan("ed25519");
  ASSERT_NE(rsa.find("ssh-rsa "), std::string::npos) << rsa;
  const std::string otherEd = name + kOtherEd25519, otherRsa = name + kOtherRsa;
  const struct {
    std::string user, system;
    bool accepted;  // as ssh judges it
  } layouts[] = {
      {ec + "\n" + otherEd, "", false},
      {otherEd + "\n" + ec, "", false},
      {ec, otherEd, false},
      {otherEd, ec, false},
      {ec + "\n" + otherRsa, "", true},
      {otherRsa + "\n" + ec, "", true},
      {rsa + "\n" + otherEd, "", false},
      {otherEd, rsa, false},
      {rsa + "\n" + ec, "", true},
      {otherRsa, ed, true},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.user + " | " + layout.system);
    const std::string files = kxtest::NewTempDir();
    kxtest::WriteFile(files + "/known_hosts", layout.user + "\n");
    kxtest::WriteFile(files + "/ssh_known_hosts", layout.system + "\n");
    EXPECT_EQ(OpenSshAccepts(second, files + "/known_hosts", files + "/ssh_known_hosts"), layout.accepted);
    TSshClient judged;
    Prepare(judged, second, files + "/store");
    judged.UserKnownHostsFiles = {files + "/known_hosts"};
    judged.GlobalKnownHostsFiles = {files + "/ssh_known_hosts"};
    std::string refusal;
    try {
      judged.Connect();
    } catch (const ESshError& e) {
      refusal = e.what();
    }
    EXPECT_EQ(refusal.empty(), layout.accepted) << refusal;
  }
}

// Host fields as OpenSSH reads them, where the sandbox's address cannot show it.
TEST(KnownHosts, HostFields) {
  const std::string salt(20, '\x5a');
  const struct {
    std::string field, host;
    bool names;
  } cases[] = {
      {"DB.Example.ORG", "db.example.org", true},
      {"db.example.org", "DB.EXAMPLE.ORG", true},
      {"db?.example.org", "db1.example.org", true},
      {"db?.example.org", "db12.example.org", false},
      {"*.example.org,!secret.example.org", "secret.example.org", false},
      {"*.example.org,!secret.example.org", "public.example.org", true},
      {",db.example.org,", "db.example.org", true},
      {"!db.example.org", "db.example.org", false},
      {"**", "", true},
      {std::string(1023, '*') + ",db.example.org", "db.example.org", false},  // a pattern OpenSSH gives up on
      {HashedKnownHostsName("db.example.org", salt), "db.example.org", true},
      {HashedKnownHostsName("db.example.org", salt), "DB.example.org", true},
      {HashedKnownHostsName("db.example.org", salt) + ",db.example.org", "db.example.org", false},
      {HashedKnownHostsName("db.example.org", salt.substr(1)), "db.example.org", false},  // salt not of SHA-1's size
      {"|2|" + HashedKnownHostsName("db.example.org", salt).substr(3), "db.example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.names, KnownHostsFieldNamesHost(c.field, c.host)) << c.field << " " << c.host;
  // What "ssh-keygen -H" writes is read back.
  const std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/known_hosts", "db.example.org " + std::string(kOtherEd25519) + "\n");
  ASSERT_EQ(0, kxtest::RunCommand("ssh-keygen -q -H -f " + dir + "/known_hosts >/dev/null 2>&1"));
  const auto lines = ReadKnownHostsFile(dir + "/known_hosts", "db.example.org");
  ASSERT_EQ(1u, lines.size()) << kxtest::ReadFile(dir + "/known_hosts");
  EXPECT_TRUE(lines[0].NamesHost);
  EXPECT_EQ("ssh-ed25519", lines[0].KeyType);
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

// A forwarding whose link stops passing data (a relay before the gateway
// that stalls after 1 MB) while a connection through it reads: with an
// interval of one second, three requests go unanswered for a second each, so
// after four seconds of silence the link counts as stalled. The handler is
// told so once, with that duration; the connection is closed and new ones
// are refused. The thread that forwards never waits on the link meanwhile.
TEST(SshClient, AForwardingWhoseLinkStallsSaysSoAndClosesItsConnections) {
  KX_REQUIRE_SSH(srv);
  // A source of 8 MB on this machine, reached through the tunnel.
  const int sourceFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(sourceFd, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, ::listen(sourceFd, 4));
  socklen_t length = sizeof a;
  ::getsockname(sourceFd, reinterpret_cast<sockaddr*>(&a), &length);
  std::thread source([sourceFd] {
    const int c = ::accept(sourceFd, nullptr, nullptr);
    const timeval patience{10, 0};  // the gateway's end may never take the rest
    ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    const std::string block(65536, 'x');
    for (int i = 0; i < 128 && ::send(c, block.data(), block.size(), MSG_NOSIGNAL) > 0; ++i) {
    }
    ::close(c);
  });
  const std::string dir = kxtest::NewTempDir();
  std::string pid;
  kxtest::RunCommand("/usr/bin/python3 " KX_LINK_RELAY_PY " " + dir + "/port " + srv.host + " " +
                         std::to_string(srv.port) + " stall 1000000 >/dev/null 2>&1 & echo $!",
                     &pid);
  for (int i = 0; i < 500 && !kxtest::FileExists(dir + "/port"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  struct TKill {
    std::string Pid;
    ~TKill() { kxtest::RunCommand("kill -9 " + Pid); }
  } kill{pid};
  SshServer relayed = srv;
  relayed.port = std::atoi(kxtest::ReadFile(dir + "/port").c_str());
  ASSERT_GT(relayed.port, 0);
  TSshClient c;
  Prepare(c, relayed, dir + "/known_hosts");
  c.OnUnknownServerKey = [](const TSshHostKey&) { return true; };
  c.AliveIntervalSeconds = 1;
  std::vector<std::string> said;
  c.OnLinkStalled = [&](const std::string& message) { said.push_back(message); };
  c.Connect();
  const int local = FreePort();
  c.StartForwarding(local, "127.0.0.1", ntohs(a.sin_port));
  const int fd = ConnectTo("127.0.0.1", local);
  ASSERT_GE(fd, 0);
  const auto start = std::chrono::steady_clock::now();
  char buffer[65536];
  size_t received = 0;
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) received += static_cast<size_t>(n);
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(fd);
  EXPECT_LT(received, 1000000u);
  EXPECT_GE(took, std::chrono::seconds(4));
  EXPECT_LT(took, std::chrono::seconds(8));
  EXPECT_TRUE(c.Stalled());
  const std::string sentence = "The SSH tunnel through " + srv.host + ":" + std::to_string(relayed.port) +
                               " stopped answering: nothing came back for 4 seconds, so the database connection "
                               "through it was closed.";
  EXPECT_EQ(std::vector<std::string>{sentence}, said);
  EXPECT_EQ(sentence, c.StallMessage());
  // A new connection is taken and closed at once.
  const int late = ConnectTo("127.0.0.1", local);
  ASSERT_GE(late, 0);
  EXPECT_EQ(0, ::recv(late, buffer, sizeof buffer, 0));
  ::close(late);
  c.Disconnect();
  // The gateway learns that the client left once the relay is gone.
  kxtest::RunCommand("kill -9 " + pid);
  source.join();
  ::close(sourceFd);
}
