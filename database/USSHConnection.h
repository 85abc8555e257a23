#pragma once
// The SSH tunnel of a database logon: an SSH session to a gateway host and a
// forwarding from a free port of 127.0.0.1 to the database port on the
// gateway's own loopback. The connection then talks to 127.0.0.1:LocalPort.
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/ssh/SshClient.h"

class TSSHConnection : public TObject {
public:
  TSSHConnection();
  ~TSSHConnection() override;

  std::string Host;  // the SSH gateway
  int Port = 0;      // its SSH port
  std::string UserName;
  std::string Authentication = "Password";
  std::string Password;
  int LocalPort = 4217;  // the local end; keeps the last port used
  int DestPort = 0;      // the database port on the gateway, set before each connect

  // Called before the client connects, after the settings are applied.
  std::function<void(TSSHConnection&)> OnBeforeConnect;
  // Asks the user about a server key that neither the key store nor the
  // known-hosts files OpenSSH reads by default ($HOME/.ssh/known_hosts and
  // known_hosts2, SystemKnownHostsFiles) hold (the window sets it). The text
  // is the question to show; true accepts the key, which is then stored.
  // Without a handler (a command-line run) the key is refused, and the
  // refusal says how to accept it with OpenSSH. A changed key (the files
  // name the host with other keys only) and a revoked one are always
  // refused; see TSshClient for the whole rule.
  std::function<bool(const std::string& question)> OnConfirmServerKey;

  // The system's known-hosts files, read after the user's; the ones OpenSSH
  // reads by default unless a test names its own.
  std::vector<std::string> SystemKnownHostsFiles;

  // The folder of the host-key store; the per-user "Kestrix" application data
  // folder when empty.
  std::string KeyStorageFolder;
  std::string KeyStorageFile() const;

  // Raises Exception with the reason when the session or the forwarding fails.
  void Connect();
  void Disconnect();
  bool IsChannelConnected() const;
  // The sentence that said the tunnel's link stalled since it connected;
  // empty while it answers.
  std::string StallMessage() const { return FClient.StallMessage(); }

private:
  void BeforeConnect();
  bool ServerKeyValidate(const TSshHostKey& key);

  TSshClient FClient;
};
