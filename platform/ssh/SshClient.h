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
#include <vector>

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
// mode 0600. It is read as a known-hosts file (see KnownHosts.h).
class TSshHostKeyStore {
public:
  explicit TSshHostKeyStore(std::string fileName = {}) : FFileName(std::move(fileName)) {}
  void SetFileName(const std::string& fileName) { FFileName = fileName; }
  const std::string& FileName() const { return FFileName; }
  // Replaces any key stored under the key's name; the file's folder is made
  // then. Raises ESshError when the file cannot be written.
  void Store(const TSshHostKey& key);

private:
  std::string FFileName;
};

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
  // OpenSSH's known-hosts files, the user's and the system's (those missing
  // are skipped). They and the store are read as OpenSSH reads its files: a
  // line names the host by the store name of the key (patterns, negations,
  // hashed names; see KnownHosts.h). They are read, never written.
  std::vector<std::string> UserKnownHostsFiles;
  std::vector<std::string> GlobalKnownHostsFiles;

  // The server's key is refused when any of these files lists it after
  // "@revoked" (for any host), wherever else it is listed. A key that a line
  // of OpenSSH's files naming the host holds is trusted; when those lines
  // hold only other keys (of any type), the key has changed and is refused,
  // as OpenSSH refuses it. The store's lines for the host come next: its key
  // is trusted; another key of the same type there is a changed key, and one
  // of another type too unless OpenSSH's files trust the key. Lines with
  // "@cert-authority" trust no key. The key types these files hold for the
  // host are asked of the server first.
  //
  // Asked only for a key that neither the store nor the known-hosts files
  // hold; true accepts it and stores it. Without a handler an unknown key is
  // refused; a handler may raise ESshError to refuse it with its own reason.
  std::function<bool(const TSshHostKey&)> OnUnknownServerKey;
  // Told why a key accepted through OnUnknownServerKey could not be stored;
  // the logon goes on with it. Without a handler the logon fails instead.
  std::function<void(const std::string& message)> OnKeyNotStored;

  // The server-alive check of a forwarding, as OpenSSH's ServerAliveInterval
  // and ServerAliveCountMax: while a forwarded connection is open, the server
  // is asked for an answer whenever AliveIntervalSeconds went by with
  // nothing from it, and again at each further interval (libssh keeps one
  // request outstanding: an unanswered one stands for the later ones).
  // Anything that comes from the server counts as an answer. When
  // AliveCountMax requests in a row went unanswered for an interval each,
  // the link has stalled: OnLinkStalled gets the sentence that says so (on
  // the forwarding thread), then the forwarded connections are closed and
  // new ones refused. The forwarding thread never waits on the link.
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
  // True once the forwarding's link stalled (see AliveIntervalSeconds), and
  // the sentence that said so; false and empty again at the next Connect.
  bool Stalled() const { return FStalled; }
  std::string StallMessage() const;

  // The store name of the server's key.
  std::string KeyName() const;

private:
  void Pump();
  void SetStalled(const std::string& message);

  struct Session;
  std::unique_ptr<Session> FSession;
  int FListenFd = -1;
  std::string FDestHost;
  int FDestPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FStalled{false};
  mutable std::mutex FStallLock;
  std::string FStallMessage;
  std::thread FPump;
};
