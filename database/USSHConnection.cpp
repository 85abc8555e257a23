#include "database/USSHConnection.h"

#include <cstdlib>

#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "platform/rtl/SpecialFolders.h"

namespace {
constexpr int kPortSearchCount = 20;
constexpr const char* kKeyFileName = "ssh_known_hosts";
}  // namespace

TSSHConnection::TSSHConnection() : SystemKnownHostsFiles{"/etc/ssh/ssh_known_hosts", "/etc/ssh/ssh_known_hosts2"} {
  FClient.TimeoutSeconds = 15;
  FClient.OnUnknownServerKey = [this](const TSshHostKey& key) { return ServerKeyValidate(key); };
  // A key the user accepted serves this logon even where it cannot be kept
  // (a read-only home): one line says so.
  FClient.OnKeyNotStored = [](const std::string& message) {
    TLog::Global()->Error("The accepted host key was not stored: " + message);
  };
  FClient.OnLinkStalled = [](const std::string& message) { TLog::Global()->Error(message); };
}

TSSHConnection::~TSSHConnection() { Disconnect(); }

std::string TSSHConnection::KeyStorageFile() const {
  // Only named here: the folder is made when a key is stored, so reading the
  // keys needs none (a read-only home).
  std::string folder = KeyStorageFolder.empty() ? GetAppDataFolder() + "/Kestrix" : KeyStorageFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + kKeyFileName;
}

void TSSHConnection::BeforeConnect() {
  Disconnect();
  if (Authentication != "Password")
    throw Exception("SSH authentication \"" + Authentication + "\" is not supported; use \"Password\"");
  FClient.HostName = Host;
  FClient.Port = Port;
  FClient.User = UserName;
  FClient.Password = Password;
  FClient.KeyStore.SetFileName(KeyStorageFile());
  // The keys the user's OpenSSH knows count too, in the files it reads by
  // default: the user's own (of $HOME, as the user's ssh finds them) and the
  // system's. A $HOME of another user (root's run with that user's HOME)
  // lends no trust: the running user's own home is read, as OpenSSH reads it.
  std::string home = GetHomeFolder();
  if (!home.empty() && !OtherUsersFolderText(home + "/.ssh").empty()) home = GetOwnHomeFolder();
  FClient.UserKnownHostsFiles.clear();
  if (!home.empty()) FClient.UserKnownHostsFiles = {home + "/.ssh/known_hosts", home + "/.ssh/known_hosts2"};
  FClient.GlobalKnownHostsFiles = SystemKnownHostsFiles;
  // The server-alive interval in seconds (three requests in a row that go
  // unanswered for an interval each: the link has stalled): 15 unless
  // KESTRIX_SSH_ALIVE_INTERVAL gives another.
  FClient.AliveIntervalSeconds = 15;
  if (const char* interval = std::getenv("KESTRIX_SSH_ALIVE_INTERVAL")) {
    const int seconds = std::atoi(interval);
    if (seconds > 0) FClient.AliveIntervalSeconds = seconds;
  }
  if (OnBeforeConnect) OnBeforeConnect(*this);
}

bool TSSHConnection::ServerKeyValidate(const TSshHostKey& key) {
  if (!OnConfirmServerKey) {
    // Nobody to ask: say how the key can be checked and accepted without a window.
    const int port = Port > 0 ? Port : 22;
    throw ESshError("The host key of " + key.Name + " (" + key.Fingerprint +
                    ") is not trusted; refused in a command-line run. To accept it without a window, connect once "
                    "with \"ssh -p " +
                    std::to_string(port) + " " + UserName + "@" + Host + "\", check that the fingerprint it shows is " +
                    key.Fingerprint +
                    " and answer yes (OpenSSH then keeps it in ~/.ssh/known_hosts); or log on once from the window.");
  }
  const std::string question =
      "The authenticity of server can not be verified.\r\n"
      "Fingerprint for the key received from server: " +
      key.Fingerprint + ".\r\nKey length: " + std::to_string(key.Bits) +
      " bits.\r\nAre you sure you want to continue connecting?";
  return OnConfirmServerKey(question);
}

void TSSHConnection::Connect() {
  BeforeConnect();
  try {
    FClient.Connect();
  } catch (const ESshError& e) {
    throw Exception(e.what());
  }
  int port = LocalPort;
  int tries = 0;
  while (tries < kPortSearchCount && (port > 65535 || IsPortListening(port))) {
    ++port;
    ++tries;
  }
  if (tries >= kPortSearchCount) {
    FClient.Disconnect();
    throw Exception("Can not use SSH tunneling: bing listen port error.");
  }
  LocalPort = port;
  try {
    // The database is reached on the gateway's own loopback: a MySQL server
    // there commonly listens on nothing else.
    FClient.StartForwarding(LocalPort, "127.0.0.1", DestPort);
  } catch (const ESshError&) {
    FClient.Disconnect();
    throw Exception("Can not use SSH tunneling: bing listen port error.");
  }
}

void TSSHConnection::Disconnect() { FClient.Disconnect(); }

bool TSSHConnection::IsChannelConnected() const { return FClient.Connected() && FClient.Forwarding(); }
