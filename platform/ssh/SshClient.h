#pragma once
// SSH client over libssh: password logon, the check of the server's host key
// against a per-user key store and OpenSSH's known-hosts files, and local port
// forwarding from a loopback listener to a host and port seen from the server.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/rtl/SysUtils.h"

class ESshError : public Exception {
public:
  using Exception::Exception;
};

// A server's public key as received.
struct TSshHostKey {
  std::string Name;         // the name it is stored under
  std::string KeyType;      // "ssh-ed25519", "ssh-rsa", ...
  std::string Base64;       // the public key blob
  std::string Fingerprint;  // "SHA256:..."
  int Bits = 0;
};

// A file of trusted host keys, one "name type base64" line each, kept with
// mode 0600.
class TSshHostKeyStore {
public:
  explicit TSshHostKeyStore(std::string fileName = {}) : FFileName(std::move(fileName)) {}
  void SetFileName(const std::string& fileName) { FFileName = fileName; }
  const std::string& FileName() const { return FFileName; }
  // The key stored under name, if any.
  std::optional<TSshHostKey> Find(const std::string& name) const;
  // Replaces any key stored under the key's name; the file's folder is made
  // then. Raises ESshError when the file cannot be written.
  void Store(const TSshHostKey& key);

private:
  std::string FFileName;
};

// What the key store says of a server's key: the same key, none under its
// name, another key of the same type (Changed) or a key of another type.
enum class TSshKeyStatus { Known, Unknown, Changed, OtherType };

class TSshClient {
public:
  TSshClient();
  ~TSshClient();
  TSshClient(const TSshClient&) = delete;
  TSshClient& operator=(const TSshClient&) = delete;

  std::string HostName;
  int Port = 22;
  std::string User;
  std::string Password;
  std::string HostKeyAlias;  // the store name of the key; host name (with port when not 22) when empty
  int TimeoutSeconds = 15;
  TSshHostKeyStore KeyStore;
  // OpenSSH's known-hosts files (the user's and the system's; not read when
  // empty). A key they hold for the host and port ("[host]:port" when the port
  // is not 22, hashed names too) is trusted as well as one of the store; when
  // they know the host only with another key of the server's key type, the key
  // has changed. They are read, never written.
  std::string UserKnownHostsFile;
  std::string GlobalKnownHostsFile;

  // A key that the store or a known-hosts file lists after "@revoked" (for
  // any host) is refused, wherever else it is listed. Lines with other
  // markers ("@cert-authority") trust no key.
  //
  // Asked only for a key that neither the store nor the known-hosts files
  // hold; true accepts it and stores it. Without a handler an unknown key is
  // refused; a handler may raise ESshError to refuse it with its own reason. A
  // changed key (the store or the known-hosts files hold another key of its
  // type for the host) is always refused, and so is a key whose type differs
  // from the stored key's unless the known-hosts files hold it.
  std::function<bool(const TSshHostKey&)> OnUnknownServerKey;
  // Told why a key accepted through OnUnknownServerKey could not be stored;
  // the logon goes on with it. Without a handler the logon fails instead.
  std::function<void(const std::string& message)> OnKeyNotStored;

  // The server-alive check of a forwarding: when nothing has come from the
  // server for AliveIntervalSeconds while a forwarded connection is open, the
  // server is asked for an answer, again after each further interval; when
  // nothing has come for AliveCountMax intervals, the link counts as stalled:
  // OnLinkStalled gets the sentence that says so (on the forwarding thread),
  // then its forwarded connections are closed and new ones are refused.
  int AliveIntervalSeconds = 15;
  int AliveCountMax = 3;
  std::function<void(const std::string& message)> OnLinkStalled;

  // Raises ESshError with the reason when the logon fails.
  void Connect();
  void Disconnect();
  bool Connected() const;

  // Starts forwarding: a listener on 127.0.0.1:localPort; each accepted client
  // gets a channel to destHost:destPort as seen from the server, pumped by a
  // thread of the client. Raises ESshError when the port cannot be bound.
  void StartForwarding(int localPort, const std::string& destHost, int destPort);
  void StopForwarding();
  bool Forwarding() const { return FPump.joinable(); }
  // True once the forwarding's link stalled (see AliveIntervalSeconds).
  bool Stalled() const { return FStalled; }

  // The store name of the server's key.
  std::string KeyName() const;

private:
  void Pump();
  TSshKeyStatus CheckKey(const TSshHostKey& key) const;

  struct Session;
  std::unique_ptr<Session> FSession;
  int FListenFd = -1;
  std::string FDestHost;
  int FDestPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FStalled{false};
  std::thread FPump;
};
