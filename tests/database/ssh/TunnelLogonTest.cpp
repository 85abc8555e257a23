// Logons through the SSH tunnel: the sandbox sshd as gateway, the sandbox
// MariaDB behind it on the gateway's loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/UMysqlDBLogonOption.h"
#include "database/USSHConnection.h"
#include "foundation/UFileUtil.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"

namespace {

// Holds 127.0.0.1:port open as a listener; invalid when it was taken already.
struct Holder {
  int Fd = -1;
  explicit Holder(int port) {
    Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;  // a closed tunnel leaves TIME_WAIT entries on its port
    ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(Fd, 1) != 0) {
      ::close(Fd);
      Fd = -1;
    }
  }
  ~Holder() {
    if (Fd >= 0) ::close(Fd);
  }
};

class TunnelTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    const char* host = std::getenv("KESTRIX_TEST_SSH_HOST");
    const char* port = std::getenv("KESTRIX_TEST_SSH_PORT");
    const char* user = std::getenv("KESTRIX_TEST_SSH_USER");
    const char* password = std::getenv("KESTRIX_TEST_SSH_PASSWORD");
    if (!host || !port || !user || !password) GTEST_SKIP() << "KESTRIX_TEST_SSH_* not set: start scripts/ssh-sandbox";
    FServer = *s;
    FSshHost = host;
    FSshPort = port;
    FSshUser = user;
    FSshPassword = password;
    // Each test's own local end: test programs running at the same time
    // would otherwise all start at the same default port.
    FLocalPort = kxtest::FreeLocalPort();
    ASSERT_GT(FLocalPort, 0);
    FFile = kxtest::NewTempDir() + "/session.uld";
    TIniFile ini(FFile);
    ini.WriteString("SourceDB", "Server", "db.internal");  // replaced by the tunnel's end
    ini.WriteString("SourceDB", "Port", std::to_string(FServer.port));
    ini.WriteString("SourceDB", "Username", FServer.user);
    ini.WriteString("SourceDB", "Password", FServer.password);
    ini.WriteString("SourceDB", "Database", "mysql");
    ini.WriteString("SourceDB", "UseSSH", "1");
    ini.WriteString("SourceDB", "SSHHost", FSshHost);
    ini.WriteString("SourceDB", "SSHPort", FSshPort);
    ini.WriteString("SourceDB", "SSHUserName", FSshUser);
    ini.WriteString("SourceDB", "SSHPassword", FSshPassword);
  }

  // A logon from the session section; a windowed run accepts unknown keys.
  bool Logon(TDBLogon& logon, bool windowed, std::string* question = nullptr) {
    if (windowed)
      logon.GetTunnel()->OnConfirmServerKey = [question](const std::string& q) {
        if (question) *question = q;
        return true;
      };
    else
      logon.GetTunnel()->OnConfirmServerKey = nullptr;
    return logon.LogonFromIni(FFile, "SourceDB");
  }

  static std::string ExpectFailure(TDBLogon& logon, const std::string& file) {
    try {
      logon.LogonFromIni(file, "SourceDB");
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no failure";
  }

  kxtest::MysqlServer FServer;
  std::string FSshHost, FSshPort, FSshUser, FSshPassword, FFile;
  int FLocalPort = 0;
};

bool Listening(int port) {
  std::string out;
  kxtest::RunCommand("ss -ltnH 'sport = :" + std::to_string(port) + "'", &out);
  return !out.empty();
}

}  // namespace

TEST_F(TunnelTest, HostKeyTrustAcrossLogons) {
  TDBObjectFactory f("Mysql");
  TDBLogon& logon = *f.GetDBLogon();
  logon.GetTunnel()->LocalPort = FLocalPort;
  // Command-line run, key never seen: refused, nothing stored.
  std::string m = ExpectFailure(logon, FFile);
  EXPECT_EQ(m.rfind("Can not via ini login database mysql. At SSH connect: The host key of", 0), 0u) << m;
  EXPECT_NE(m.find("is not trusted"), std::string::npos) << m;
  EXPECT_FALSE(logon.IsConnected());
  const std::string store = logon.GetTunnel()->KeyStorageFile();
  EXPECT_FALSE(kxtest::FileExists(store));

  // Windowed run: asked with the fingerprint, accepted, stored.
  std::string question;
  ASSERT_TRUE(Logon(logon, true, &question));
  EXPECT_EQ(question.rfind("The authenticity of server can not be verified.\r\n"
                           "Fingerprint for the key received from server: SHA256:",
                           0),
            0u)
      << question;
  EXPECT_NE(question.find(".\r\nKey length: 256 bits.\r\nAre you sure you want to continue connecting?"),
            std::string::npos)
      << question;
  EXPECT_EQ(store.rfind(GetAppDataSubFolder("Kestrix"), 0), 0u) << store;
  logon.Disconnect();

  // Command-line run again: the stored key is used, no question.
  ASSERT_TRUE(Logon(logon, false));
  logon.Disconnect();

  // The server presents another key under that name: refused even in a windowed run.
  std::string text = kxtest::ReadFile(store);
  const auto last = text.rfind(' ');
  ASSERT_NE(last, std::string::npos);
  text = text.substr(0, last + 1) + "AAAAC3NzaC1lZDI1NTE5AAAAIBsTBLJp4e0TcJ2aGeTQyUdSmDa3a7FqLAVl5Sx3nWx+\n";
  kxtest::WriteFile(store, text);
  logon.GetTunnel()->OnConfirmServerKey = [](const std::string&) { return true; };
  m = ExpectFailure(logon, FFile);
  EXPECT_NE(m.find("has changed"), std::string::npos) << m;
  EXPECT_FALSE(logon.IsConnected());
  ::unlink(store.c_str());  // the other tests of this process start from an empty store
}

TEST_F(TunnelTest, QueryThroughTunnelOnLoopbackAndPortSearch) {
  TDBObjectFactory f("Mysql");
  TDBLogon& logon = *f.GetDBLogon();
  TSSHConnection& tunnel = *logon.GetTunnel();
  tunnel.LocalPort = FLocalPort;
  // The search from the test's own port past three that are taken.
  std::vector<std::unique_ptr<Holder>> held;
  for (int p = FLocalPort; p <= FLocalPort + 2; ++p) held.push_back(std::make_unique<Holder>(p));
  int expected = FLocalPort + 3;
  while (IsPortListening(expected)) ++expected;

  ASSERT_TRUE(Logon(logon, true));
  EXPECT_EQ(tunnel.LocalPort, expected);
  EXPECT_TRUE(tunnel.IsChannelConnected());
  EXPECT_EQ(f.GetConnection()->Server, "127.0.0.1");
  EXPECT_EQ(f.GetConnection()->Port, expected);
  EXPECT_EQ(f.GetConnection()->QueryFirstValue("select count(*) from mysql.user where user = '" + FServer.user + "'"),
            "2");
  EXPECT_EQ(logon.GetConnectionDescription(),
            "SSH " + FServer.user + "@" + FSshHost + ":" + std::to_string(FServer.port) + ":mysql");
  // Read back, the option tells the database port, not the tunnel's end.
  logon.GetLogonOption()->ReadFromConnection(f.GetConnection(), &tunnel);
  EXPECT_TRUE(logon.GetLogonOption()->UseSSH);
  EXPECT_EQ(static_cast<TMysqlDBLogonOption*>(logon.GetLogonOption())->Port, std::to_string(FServer.port));

  std::string out;
  kxtest::RunCommand("ss -ltnH 'sport = :" + std::to_string(expected) + "'", &out);
  EXPECT_NE(out.find("127.0.0.1:" + std::to_string(expected)), std::string::npos) << out;
  for (const char* any : {"0.0.0.0:", "*:", "[::]:"})
    EXPECT_EQ(out.find(any + std::to_string(expected)), std::string::npos) << out;

  // Disconnect closes the connection and the listener; the next logon reuses the port.
  logon.Disconnect();
  EXPECT_FALSE(logon.IsConnected());
  EXPECT_FALSE(tunnel.IsChannelConnected());
  EXPECT_FALSE(Listening(expected));
  ASSERT_TRUE(Logon(logon, true));
  EXPECT_EQ(tunnel.LocalPort, expected);
  logon.Disconnect();

  // No port free in 20 tries.
  held.clear();
  std::vector<std::unique_ptr<Holder>> top;
  for (int p = 65530; p <= 65535; ++p) top.push_back(std::make_unique<Holder>(p));
  tunnel.LocalPort = 65530;
  const std::string m = ExpectFailure(logon, FFile);
  EXPECT_EQ(m,
            "Can not via ini login database mysql. At SSH connect: Can not use SSH tunneling: bing listen port error.");
  EXPECT_FALSE(tunnel.IsChannelConnected());
}

// A command-line logon (nobody to ask) trusts the key the user's OpenSSH
// knows for the gateway ($HOME/.ssh/known_hosts, as ssh-keyscan writes it),
// refuses a changed one there, and says how to accept an unknown one.
TEST_F(TunnelTest, ACommandLineLogonTrustsTheKeyTheUsersOpenSshKnows) {
  TDBObjectFactory f("Mysql");
  TDBLogon& logon = *f.GetDBLogon();
  logon.GetTunnel()->LocalPort = kxtest::FreeLocalPort();
  const std::string sshDir = std::string(std::getenv("HOME")) + "/.ssh";
  ForceDirectories(sshDir);
  const std::string knownHosts = sshDir + "/known_hosts";
  std::string line;
  ASSERT_EQ(0, kxtest::RunCommand("ssh-keyscan -p " + FSshPort + " -t ed25519 " + FSshHost + " 2>/dev/null", &line));
  kxtest::WriteFile(knownHosts, line);
  const std::string store = logon.GetTunnel()->KeyStorageFile();

  ASSERT_TRUE(Logon(logon, false));
  EXPECT_EQ(f.GetConnection()->QueryFirstValue("select 7 * 6"), "42");
  logon.Disconnect();
  EXPECT_FALSE(kxtest::FileExists(store)) << "the program's own store is not written";

  // Another key of that type for the gateway in the user's file: changed, refused.
  const std::string name = "[" + FSshHost + "]:" + FSshPort;
  kxtest::WriteFile(knownHosts,
                    name + " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBsTBLJp4e0TcJ2aGeTQyUdSmDa3a7FqLAVl5Sx3nWx+\n");
  std::string m = ExpectFailure(logon, FFile);
  EXPECT_NE(m.find("The host key of " + name + " has changed"), std::string::npos) << m;
  EXPECT_NE(m.find("\"" + knownHosts + "\""), std::string::npos) << m;
  EXPECT_FALSE(logon.IsConnected());

  // Known nowhere: the refusal says how to check and accept it with OpenSSH.
  ::unlink(knownHosts.c_str());
  m = ExpectFailure(logon, FFile);
  EXPECT_NE(m.find("is not trusted; refused in a command-line run. To accept it without a window, connect once with "
                   "\"ssh -p " +
                   FSshPort + " " + FSshUser + "@" + FSshHost + "\", check that the fingerprint it shows is SHA256:"),
            std::string::npos)
      << m;
  EXPECT_FALSE(kxtest::FileExists(store));
}

// A key marked "@revoked" in any file read (the user's known-hosts file, the
// program's own store) is refused wherever else it is listed, in either order
// and for any host pattern, naming the file; a key listed only after another
// marker ("@cert-authority") is not trusted.
TEST_F(TunnelTest, ARevokedHostKeyIsRefusedNamingTheFile) {
  const std::string sshDir = std::string(std::getenv("HOME")) + "/.ssh";
  ForceDirectories(sshDir);
  const std::string knownHosts = sshDir + "/known_hosts";
  std::string keyLine;
  ASSERT_EQ(0, kxtest::RunCommand(
                   "ssh-keyscan -p " + FSshPort + " -t ed25519 " + FSshHost + " 2>/dev/null | grep -v '^#'", &keyLine));
  keyLine = Trim(keyLine);
  const std::string name = "[" + FSshHost + "]:" + FSshPort;
  const std::string key = keyLine.substr(name.size() + 1);  // "ssh-ed25519 AAAA..."
  ASSERT_EQ(keyLine.rfind(name + " ssh-ed25519 ", 0), 0u) << keyLine;
  const std::string trusted = keyLine + "\n";
  const std::string revoked = "@revoked " + name + " " + key + "\n";
  const std::string revokedAnyHost = "@revoked * " + key + "\n";
  TDBObjectFactory f("Mysql");
  TDBLogon& logon = *f.GetDBLogon();
  logon.GetTunnel()->LocalPort = FLocalPort;
  const std::string store = logon.GetTunnel()->KeyStorageFile();
  const struct {
    const char* what;
    std::string knownHosts, store;
    std::string refusedIn;  // empty: not trusted at all
  } cases[] = {
      {"trusted, then revoked", trusted + revoked, "", knownHosts},
      {"revoked, then trusted", revoked + trusted, "", knownHosts},
      {"revoked for any host", trusted + revokedAnyHost, "", knownHosts},
      {"revoked in known_hosts, kept in the store", revoked, name + " " + key + "\n", knownHosts},
      {"revoked in the store", trusted, name + " " + key + "\n" + revoked, store},
      {"a certificate authority only", "@cert-authority " + name + " " + key + "\n", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kxtest::WriteFile(knownHosts, c.knownHosts);
    ForceDirectories(ExtractFileDir(store));
    if (c.store.empty())
      ::unlink(store.c_str());
    else
      kxtest::WriteFile(store, c.store);
    // A command-line logon: nobody asked; a revoked key is never asked about either.
    logon.GetTunnel()->OnConfirmServerKey = nullptr;
    const std::string m = ExpectFailure(logon, FFile);
    if (c.refusedIn.empty()) {
      EXPECT_NE(m.find("is not trusted"), std::string::npos) << m;
    } else {
      EXPECT_NE(m.find("The host key of " + name + " (SHA256:"), std::string::npos) << m;
      EXPECT_NE(m.find(") is marked revoked in \"" + c.refusedIn + "\"; refused."), std::string::npos) << m;
      // Nor does a window's user get to accept it.
      bool asked = false;
      logon.GetTunnel()->OnConfirmServerKey = [&](const std::string&) { return asked = true; };
      EXPECT_NE(ExpectFailure(logon, FFile).find("is marked revoked"), std::string::npos);
      EXPECT_FALSE(asked);
    }
    EXPECT_FALSE(logon.IsConnected());
    EXPECT_FALSE(logon.GetTunnel()->IsChannelConnected());
  }
  ::unlink(knownHosts.c_str());
  ::unlink(store.c_str());
}

// "UseSSH" takes the truth words of the other switches in any letter case:
// each word that says yes logs on through the tunnel (never directly), each
// that says no means no tunnel, and any other text is refused naming the key
// before anything is connected.
TEST_F(TunnelTest, UseSshTakesTruthWordsAndRefusesOtherText) {
  TDBObjectFactory f("Mysql");
  TDBLogon& logon = *f.GetDBLogon();
  logon.GetTunnel()->LocalPort = FLocalPort;
  const struct {
    const char* value;
    int tunnel;  // 1: through the tunnel, 0: no tunnel, -1: refused
  } cases[] = {
      {"1", 1},     {"-1", 1},   {"true", 1},  {"True", 1},  {"TRUE", 1}, {"yes", 1}, {"Yes", 1},
      {" YES ", 1}, {"0", 0},    {"false", 0}, {"False", 0}, {"no", 0},   {"NO", 0},  {"", 0},
      {"on", -1},   {"off", -1}, {"2", -1},    {"y", -1},    {"1x", -1},  {"t", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("UseSSH=") + c.value);
    TIniFile(FFile).WriteString("SourceDB", "UseSSH", c.value);
    if (c.tunnel == 1) {
      ASSERT_TRUE(Logon(logon, true));
      EXPECT_TRUE(logon.GetTunnel()->IsChannelConnected());
      EXPECT_EQ(f.GetConnection()->Server, "127.0.0.1");
      EXPECT_EQ(f.GetConnection()->QueryFirstValue("select 6 * 7"), "42");
      logon.Disconnect();
      continue;
    }
    auto option = TDBObjectFactory::CreateDBLogonOption("Mysql");
    if (c.tunnel == 0) {
      option->LoadFromIni(FFile, "SourceDB");
      EXPECT_FALSE(option->UseSSH);
      continue;
    }
    const std::string message = std::string("The key \"UseSSH\" of [SourceDB] holds \"") + Trim(c.value) +
                                "\": use True, False, Yes, No, 1, 0 or -1.";
    EXPECT_THROW(
        try { option->LoadFromIni(FFile, "SourceDB"); } catch (const ELogonSettingError& e) {
          EXPECT_EQ(message, e.what());
          throw;
        },
        ELogonSettingError);
    // The logon refuses it before the tunnel or the server is tried.
    EXPECT_THROW(logon.LogonFromIni(FFile, "SourceDB"), ELogonSettingError);
    EXPECT_FALSE(logon.GetTunnel()->IsChannelConnected());
    EXPECT_FALSE(logon.IsConnected());
  }
}

// The logon reads the files OpenSSH reads by default: the user's
// known_hosts and known_hosts2 of $HOME/.ssh and the system's
// ssh_known_hosts and ssh_known_hosts2 (files of the test here), with
// OpenSSH's host patterns in each: a key revoked in any of them is refused
// wherever else it is trusted, and a line whose pattern excludes the
// gateway trusts nothing there.
TEST_F(TunnelTest, TheKnownHostsFilesOpenSshReadsByDefault) {
  EXPECT_EQ((std::vector<std::string>{"/etc/ssh/ssh_known_hosts", "/etc/ssh/ssh_known_hosts2"}),
            TSSHConnection().SystemKnownHostsFiles);
  const std::string sshDir = std::string(std::getenv("HOME")) + "/.ssh";
  ForceDirectories(sshDir);
  const std::string dir = kxtest::NewTempDir("etc");
  const std::string files[] = {sshDir + "/known_hosts", sshDir + "/known_hosts2", dir + "/ssh_known_hosts",
                               dir + "/ssh_known_hosts2"};
  std::string keyLine;
  ASSERT_EQ(0, kxtest::RunCommand(
                   "ssh-keyscan -p " + FSshPort + " -t ed25519 " + FSshHost + " 2>/dev/null | grep -v '^#'", &keyLine));
  keyLine = Trim(keyLine);
  const std::string name = "[" + FSshHost + "]:" + FSshPort;
  ASSERT_EQ(keyLine.rfind(name + " ssh-ed25519 ", 0), 0u) << keyLine;
  const std::string key = keyLine.substr(name.size() + 1);
  const std::string other = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBsTBLJp4e0TcJ2aGeTQyUdSmDa3a7FqLAVl5Sx3nWx+";
  const std::string notHere = "*,!" + FSshHost + ",!" + name;
  TDBObjectFactory f("Mysql");
  TDBLogon& logon = *f.GetDBLogon();
  logon.GetTunnel()->LocalPort = FLocalPort;
  logon.GetTunnel()->SystemKnownHostsFiles = {files[2], files[3]};
  const std::string store = logon.GetTunnel()->KeyStorageFile();
  const struct {
    const char* what;
    std::vector<std::string> files;  // known_hosts, known_hosts2, ssh_known_hosts, ssh_known_hosts2
    std::string store;
    const char* refusal;  // "" logs on; else a part of the refusal (the same in a window, never asked)
    int namedFile;        // the file the refusal names (-1 the store)
  } cases[] = {
      {"known in known_hosts2", {"", keyLine}, "", "", 0},
      {"known in ssh_known_hosts2", {"", "", "", keyLine}, "", "", 0},
      {"revoked in known_hosts2, trusted in known_hosts", {keyLine, "@revoked * " + key}, "", "is marked revoked", 1},
      {"revoked in known_hosts2, kept in the store", {"", "@revoked * " + key}, keyLine, "is marked revoked", 1},
      {"revoked in ssh_known_hosts, trusted in known_hosts",
       {keyLine, "", "@revoked * " + key},
       "",
       "is marked revoked",
       2},
      {"excluded by a negation, another key under [host]:port",
       {notHere + " " + key + "\n" + name + " " + other},
       "",
       "has changed",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < 4; ++i) {
      if (i < c.files.size() && !c.files[i].empty())
        kxtest::WriteFile(files[i], c.files[i] + "\n");
      else
        ::unlink(files[i].c_str());
    }
    if (c.store.empty()) {
      ::unlink(store.c_str());
    } else {
      ForceDirectories(ExtractFileDir(store));
      kxtest::WriteFile(store, c.store + "\n");
    }
    bool asked = false;
    for (bool windowed : {false, true}) {
      if (windowed)
        logon.GetTunnel()->OnConfirmServerKey = [&](const std::string&) { return asked = true; };
      else
        logon.GetTunnel()->OnConfirmServerKey = nullptr;
      const std::string m = ExpectFailure(logon, FFile);
      if (std::string(c.refusal).empty()) {
        EXPECT_EQ("no failure", m);
        EXPECT_EQ(f.GetConnection()->QueryFirstValue("select 6 * 7"), "42");
        logon.Disconnect();
        continue;
      }
      EXPECT_NE(m.find(c.refusal), std::string::npos) << m;
      EXPECT_NE(m.find("\"" + (c.namedFile < 0 ? store : files[c.namedFile]) + "\""), std::string::npos) << m;
      EXPECT_FALSE(logon.IsConnected());
    }
    EXPECT_FALSE(asked);
  }
  // A line whose pattern excludes the gateway alone: the key is unknown,
  // refused in a command-line run and asked about in a window.
  for (const auto& file : files) ::unlink(file.c_str());
  ::unlink(store.c_str());
  kxtest::WriteFile(files[0], notHere + " " + key + "\n");
  logon.GetTunnel()->OnConfirmServerKey = nullptr;
  EXPECT_NE(ExpectFailure(logon, FFile).find("is not trusted; refused in a command-line run"), std::string::npos);
  bool asked = false;
  logon.GetTunnel()->OnConfirmServerKey = [&](const std::string&) { return asked = true; };
  EXPECT_EQ("no failure", ExpectFailure(logon, FFile));
  EXPECT_TRUE(asked);
  logon.Disconnect();
  ::unlink(files[0].c_str());
  ::unlink(store.c_str());
}
