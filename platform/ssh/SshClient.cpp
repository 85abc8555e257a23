#include "platform/ssh/SshClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <libssh/libssh.h>
#include <libssh/server.h>  // ssh_send_keepalive, which a client sends too

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SharedLibrary.h"

namespace {

// libssh is opened on the first tunnel, so a run without one never loads it
// (nor the Kerberos and crypto libraries it pulls in).
#define KX_LIBSSH_FUNCTIONS(X) \
  X(ssh_channel_close) \
  X(ssh_channel_free) \
  X(ssh_channel_is_closed) \
  X(ssh_channel_is_eof) \
  X(ssh_channel_is_open) \
  X(ssh_channel_new) \
  X(ssh_channel_open_forward) \
  X(ssh_channel_poll) \
  X(ssh_channel_read_nonblocking) \
  X(ssh_channel_send_eof) \
  X(ssh_channel_write) \
  X(ssh_clean_pubkey_hash) \
  X(ssh_connect) \
  X(ssh_disconnect) \
  X(ssh_free) \
  X(ssh_get_error) \
  X(ssh_get_fd) \
  X(ssh_get_fingerprint_hash) \
  X(ssh_get_publickey_hash) \
  X(ssh_get_server_publickey) \
  X(ssh_key_free) \
  X(ssh_key_type) \
  X(ssh_key_type_to_char) \
  X(ssh_new) \
  X(ssh_options_set) \
  X(ssh_pki_export_pubkey_base64) \
  X(ssh_send_keepalive) \
  X(ssh_session_is_known_server) \
  X(ssh_set_blocking) \
  X(ssh_set_counters) \
  X(ssh_string_free_char) \
  X(ssh_userauth_password)

struct TLibSsh {
#define KX_FIELD(f) decltype(&::f) f = nullptr;
  KX_LIBSSH_FUNCTIONS(KX_FIELD)
#undef KX_FIELD
  std::string Error;
};

const TLibSsh& LibSsh() {
  static const TLibSsh lib = [] {
    TLibSsh l;
#define KX_SYMBOL(f) TLibrarySymbol{#f, &l.f},
    l.Error = LoadSharedLibrary(KX_LIBSSH_SONAME, {KX_LIBSSH_FUNCTIONS(KX_SYMBOL)});
#undef KX_SYMBOL
    return l;
  }();
  if (!lib.Error.empty()) throw ESshError("The SSH library cannot be loaded: " + lib.Error);
  return lib;
}

}  // namespace

struct TSshClient::Session {
  ssh_session S = nullptr;
  bool Connected = false;
  ~Session() {
    if (S) {
      if (Connected) LibSsh().ssh_disconnect(S);
      LibSsh().ssh_free(S);
    }
  }
};

// ---- key store ----

std::optional<TSshHostKey> TSshHostKeyStore::Find(const std::string& name) const {
  std::ifstream in(FFileName);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    TSshHostKey key;
    if (!(fields >> key.Name >> key.KeyType >> key.Base64)) continue;
    if (key.Name == name) return key;
  }
  return std::nullopt;
}

void TSshHostKeyStore::Store(const TSshHostKey& key) {
  std::vector<std::string> lines;
  {
    std::ifstream in(FFileName);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string name;
      if (fields >> name && name == key.Name) continue;
      if (!line.empty()) lines.push_back(line);
    }
  }
  lines.push_back(key.Name + " " + key.KeyType + " " + key.Base64);
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  // A temporary file of its own per writer, so that two processes storing keys
  // at once never write into one file; the store is never half written.
  std::unique_ptr<TAtomicFile> file;
  const std::string folder = ExtractFileDir(FFileName);
  if (!folder.empty() && !DirectoryExists(folder) && !ForceDirectories(folder))
    throw ESshError("Cannot write the host key file \"" + FFileName +
                    "\": its folder cannot be made: " + std::strerror(errno));
  try {
    file = std::make_unique<TAtomicFile>(FFileName, 0600, true);
  } catch (const EInOutError& e) {
    throw ESshError("Cannot write the host key file \"" + FFileName + "\": " + std::strerror(e.ErrorCode));
  }
  try {
    file->Write(text.data(), text.size());
    file->Commit();
  } catch (const EInOutError&) {
    throw ESshError("Cannot write the host key file \"" + FFileName + "\"");
  }
}

// ---- client ----

TSshClient::TSshClient() = default;

TSshClient::~TSshClient() { Disconnect(); }

std::string TSshClient::KeyName() const {
  if (!HostKeyAlias.empty()) return HostKeyAlias;
  if (Port == 22 || Port == 0) return HostName;
  return "[" + HostName + "]:" + std::to_string(Port);
}

bool TSshClient::Connected() const { return FSession && FSession->Connected; }

TSshKeyStatus TSshClient::CheckKey(const TSshHostKey& key) const {
  auto stored = KeyStore.Find(key.Name);
  if (!stored) return TSshKeyStatus::Unknown;
  if (stored->KeyType != key.KeyType) return TSshKeyStatus::OtherType;
  return stored->Base64 == key.Base64 ? TSshKeyStatus::Known : TSshKeyStatus::Changed;
}

namespace {

// The key's length in bits, read from its public blob.
int KeyBits(const std::string& type, const std::string& base64) {
  if (type == "ssh-ed25519") return 256;
  if (type == "ssh-ed448") return 456;
  if (type.rfind("ecdsa-sha2-nistp", 0) == 0) return std::atoi(type.c_str() + 16);
  // RSA/DSA: string type, then mpints; the bit length of the modulus (RSA:
  // second mpint) or of p (DSA: first mpint).
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string blob;
  unsigned value = 0;
  int bits = 0;
  for (char c : base64) {
    auto pos = alphabet.find(c);
    if (pos == std::string::npos) break;
    value = (value << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      blob.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  size_t at = 0;
  auto next = [&](std::string& out) {
    if (at + 4 > blob.size()) return false;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(blob[at + i]);
    at += 4;
    if (at + n > blob.size()) return false;
    out = blob.substr(at, n);
    at += n;
    return true;
  };
  std::string field;
  if (!next(field)) return 0;
  const int index = field == "ssh-rsa" ? 2 : 1;
  for (int i = 0; i < index; ++i)
    if (!next(field)) return 0;
  size_t lead = 0;
  while (lead < field.size() && field[lead] == 0) ++lead;
  if (lead == field.size()) return 0;
  int top = 8;
  for (unsigned char b = static_cast<unsigned char>(field[lead]); !(b & 0x80); b <<= 1) --top;
  return static_cast<int>((field.size() - lead - 1) * 8) + top;
}

TSshHostKey ReadServerKey(ssh_session s, const std::string& name) {
  ssh_key key = nullptr;
  if (LibSsh().ssh_get_server_publickey(s, &key) != SSH_OK) throw ESshError("The server sent no host key");
  TSshHostKey result;
  result.Name = name;
  char* b64 = nullptr;
  unsigned char* hash = nullptr;
  size_t hlen = 0;
  if (LibSsh().ssh_pki_export_pubkey_base64(key, &b64) == SSH_OK && b64) {
    result.Base64 = b64;
    LibSsh().ssh_string_free_char(b64);
  }
  if (const char* t = LibSsh().ssh_key_type_to_char(LibSsh().ssh_key_type(key))) result.KeyType = t;
  if (LibSsh().ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hlen) == SSH_OK) {
    if (char* fp = LibSsh().ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hlen)) {
      result.Fingerprint = fp;
      LibSsh().ssh_string_free_char(fp);
    }
    LibSsh().ssh_clean_pubkey_hash(&hash);
  }
  result.Bits = KeyBits(result.KeyType, result.Base64);
  LibSsh().ssh_key_free(key);
  if (result.Base64.empty() || result.KeyType.empty()) throw ESshError("The server's host key cannot be read");
  return result;
}

// A path as an option that libssh expands ("%d" and the like) takes it.
std::string EscapedPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

// What one known-hosts file says of the server's key, as libssh reads it
// (plain and hashed names, "[host]:port" for a port other than 22).
enum ssh_known_hosts_e KnownHostsVerdict(ssh_session s, const std::string& file) {
  // Set once connected, the paths are taken as they are; both name the file,
  // so that the answer is this file's alone.
  if (LibSsh().ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, file.c_str()) != SSH_OK ||
      LibSsh().ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, file.c_str()) != SSH_OK)
    return SSH_KNOWN_HOSTS_ERROR;
  return LibSsh().ssh_session_is_known_server(s);
}

// The first of the files that lists the key after "@revoked", for any host
// (as OpenSSH's known-hosts files mark a key that must never be accepted);
// empty when none does.
std::string RevokedIn(const TSshHostKey& key, std::initializer_list<std::string> files) {
  for (const std::string& file : files) {
    if (file.empty()) continue;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string marker, hosts, type, blob;
      if (!(fields >> marker >> hosts >> type >> blob)) continue;
      std::transform(marker.begin(), marker.end(), marker.begin(), [](unsigned char c) { return std::tolower(c); });
      if (marker == "@revoked" && blob == key.Base64) return file;
    }
  }
  return {};
}

}  // namespace

void TSshClient::Connect() {
  Disconnect();
  auto session = std::make_unique<Session>();
  session->S = LibSsh().ssh_new();
  if (!session->S) throw ESshError("Cannot create an SSH session");
  ssh_session s = session->S;
  long timeout = TimeoutSeconds;
  unsigned int port = static_cast<unsigned int>(Port > 0 ? Port : 22);
  int noConfig = 0;
  LibSsh().ssh_options_set(s, SSH_OPTIONS_HOST, HostName.c_str());
  LibSsh().ssh_options_set(s, SSH_OPTIONS_PORT, &port);
  LibSsh().ssh_options_set(s, SSH_OPTIONS_USER, User.c_str());
  LibSsh().ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
  LibSsh().ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
  int strict = 1;
  LibSsh().ssh_options_set(s, SSH_OPTIONS_STRICTHOSTKEYCHECK, &strict);
  // The known-hosts files also steer which of the server's host keys is asked
  // for: a type they hold is preferred.
  if (!UserKnownHostsFile.empty())
    LibSsh().ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, EscapedPath(UserKnownHostsFile).c_str());
  if (!GlobalKnownHostsFile.empty())
    LibSsh().ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, EscapedPath(GlobalKnownHostsFile).c_str());
  if (LibSsh().ssh_connect(s) != SSH_OK)
    throw ESshError("Cannot connect to " + HostName + ":" + std::to_string(port) + ": " + LibSsh().ssh_get_error(s));
  session->Connected = true;

  TSshHostKey key = ReadServerKey(s, KeyName());
  if (const std::string file = RevokedIn(key, {UserKnownHostsFile, GlobalKnownHostsFile, KeyStore.FileName()});
      !file.empty())
    throw ESshError("The host key of " + key.Name + " (" + key.Fingerprint + ") is marked revoked in \"" + file +
                    "\"; refused.");
  auto changed = [&](const std::string& file) {
    return ESshError("The host key of " + key.Name + " has changed (received " + key.Fingerprint +
                     "); refused. Remove the old key from \"" + file +
                     "\" only when the change is known to be genuine.");
  };
  // OpenSSH's word: a file that holds the key trusts it; one that holds only
  // another key of its type for the host says it changed.
  bool openSshKnows = false;
  std::string openSshChanged;
  for (const std::string& file : {UserKnownHostsFile, GlobalKnownHostsFile}) {
    if (file.empty()) continue;
    const auto verdict = KnownHostsVerdict(s, file);
    if (verdict == SSH_KNOWN_HOSTS_OK)
      openSshKnows = true;
    else if (verdict == SSH_KNOWN_HOSTS_CHANGED && openSshChanged.empty())
      openSshChanged = file;
  }
  if (!openSshKnows && !openSshChanged.empty()) throw changed(openSshChanged);
  switch (CheckKey(key)) {
    case TSshKeyStatus::Known: break;
    case TSshKeyStatus::Changed: throw changed(KeyStore.FileName());
    case TSshKeyStatus::OtherType:
      if (!openSshKnows) throw changed(KeyStore.FileName());
      break;
    case TSshKeyStatus::Unknown:
      if (openSshKnows) break;
      if (!OnUnknownServerKey || !OnUnknownServerKey(key))
        throw ESshError("The host key of " + key.Name + " (" + key.Fingerprint + ") is not trusted; refused");
      try {
        KeyStore.Store(key);
      } catch (const ESshError& e) {
        if (!OnKeyNotStored) throw;
        OnKeyNotStored(e.Message());
      }
      break;
  }

  if (LibSsh().ssh_userauth_password(s, nullptr, Password.c_str()) != SSH_AUTH_SUCCESS)
    throw ESshError("SSH logon of " + User + " at " + HostName + " failed: " + LibSsh().ssh_get_error(s));
  FSession = std::move(session);
}

void TSshClient::Disconnect() {
  StopForwarding();
  FSession.reset();
}

void TSshClient::StartForwarding(int localPort, const std::string& destHost, int destPort) {
  if (!Connected()) throw ESshError("The SSH client is not connected");
  StopForwarding();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ESshError(std::string("Cannot create a socket: ") + std::strerror(errno));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(localPort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    const int err = errno;
    ::close(fd);
    throw ESshError("Cannot listen on 127.0.0.1:" + std::to_string(localPort) + ": " + std::strerror(err));
  }
  FListenFd = fd;
  FDestHost = destHost;
  FDestPort = destPort;
  FStop = false;
  FStalled = false;
  FPump = std::thread([this] { Pump(); });
}

void TSshClient::StopForwarding() {
  FStop = true;
  if (FPump.joinable()) FPump.join();
  if (FListenFd >= 0) {
    ::close(FListenFd);
    FListenFd = -1;
  }
}

namespace {

struct Link {
  int Fd = -1;
  ssh_channel Channel = nullptr;
  bool ClientEof = false;
};

void CloseLink(Link& l) {
  if (l.Channel) {
    if (LibSsh().ssh_channel_is_open(l.Channel)) LibSsh().ssh_channel_close(l.Channel);
    LibSsh().ssh_channel_free(l.Channel);
    l.Channel = nullptr;
  }
  if (l.Fd >= 0) {
    ::close(l.Fd);
    l.Fd = -1;
  }
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// The one thread that uses the SSH session while forwarding runs: libssh
// sessions are not safe to share between threads.
void TSshClient::Pump() {
  using Clock = std::chrono::steady_clock;
  ssh_session s = FSession->S;
  const int sshFd = LibSsh().ssh_get_fd(s);
  const auto interval = std::chrono::seconds(std::max(1, AliveIntervalSeconds));
  const auto stallAfter = interval * std::max(1, AliveCountMax);
  // When something last came from the server, and when it was last asked for
  // an answer. Whatever libssh reads counts, whichever call read it: the
  // answer to a keepalive is taken in by the channel calls too.
  auto heard = Clock::now();
  auto asked = heard;
  ssh_counter_struct received{};
  LibSsh().ssh_set_counters(s, &received, nullptr);
  uint64_t receivedBefore = 0;
  std::vector<Link> links;
  char buffer[32768];
  while (!FStop) {
    std::vector<pollfd> fds;
    fds.push_back({FListenFd, POLLIN, 0});
    // Without a forwarded connection nothing reads the session: what the
    // server sends then waits for the next one.
    fds.push_back({links.empty() ? -1 : sshFd, POLLIN, 0});
    for (auto& l : links) fds.push_back({l.Fd, static_cast<short>(l.ClientEof ? 0 : POLLIN), 0});
    ::poll(fds.data(), fds.size(), 20);
    if (FStop) break;
    const auto now = Clock::now();
    if (links.empty()) heard = asked = now;

    if (fds[0].revents & POLLIN) {
      int c = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0 && FStalled) {
        ::close(c);  // a stalled link opens no channel (it would wait for ever)
      } else if (c >= 0) {
        Link l;
        l.Fd = c;
        l.Channel = LibSsh().ssh_channel_new(s);
        if (!l.Channel ||
            LibSsh().ssh_channel_open_forward(l.Channel, FDestHost.c_str(), FDestPort, "127.0.0.1", 0) != SSH_OK)
          CloseLink(l);
        else
          links.push_back(l);
      }
    }
    for (size_t i = 0; i < links.size(); ++i) {
      Link& l = links[i];
      bool done = false;
      // A link accepted above was not polled yet: its client is read next time.
      const short revents = 2 + i < fds.size() ? fds[2 + i].revents : 0;
      if (!l.ClientEof && (revents & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t n = ::recv(l.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
          if (LibSsh().ssh_channel_write(l.Channel, buffer, static_cast<uint32_t>(n)) != n) done = true;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          l.ClientEof = true;
          LibSsh().ssh_channel_send_eof(l.Channel);
        }
      }
      while (!done) {
        int avail = LibSsh().ssh_channel_poll(l.Channel, 0);
        if (avail == SSH_EOF || avail == SSH_ERROR) {
          done = true;
          break;
        }
        if (avail <= 0) break;
        int n = LibSsh().ssh_channel_read_nonblocking(l.Channel, buffer, sizeof buffer, 0);
        if (n < 0) {
          done = true;
          break;
        }
        if (n == 0) break;
        if (!SendAll(l.Fd, buffer, static_cast<size_t>(n))) done = true;
      }
      if (!done && (LibSsh().ssh_channel_is_eof(l.Channel) || LibSsh().ssh_channel_is_closed(l.Channel))) done = true;
      if (done) l.ClientEof = true, CloseLink(l);
    }
    std::erase_if(links, [](const Link& l) { return l.Fd < 0; });
    if (received.in_bytes != receivedBefore) {
      receivedBefore = received.in_bytes;
      heard = asked = now;
    }

    // The server-alive check. A link that passes data, however slowly, is
    // heard; so is one that carries nothing for a long query, by the answers
    // to the keepalive requests.
    if (links.empty() || FStalled) continue;
    if (now - heard >= stallAfter) {
      FStalled = true;
      // Said before the links close: closing them fails the statement at
      // once, and its failure may end the program before this thread goes on.
      if (OnLinkStalled)
        OnLinkStalled("The SSH tunnel through " + HostName + ":" + std::to_string(Port > 0 ? Port : 22) +
                      " stopped answering: nothing came back for " +
                      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - heard).count()) +
                      " seconds, so the database connection through it was closed.");
      // Nothing sent from now on may wait for the link (its buffers may be full).
      LibSsh().ssh_set_blocking(s, 0);
      for (auto& l : links) CloseLink(l);
      links.clear();
    } else if (now - asked >= interval) {
      asked = now;
      // Sent without waiting for the answer (a stalled link would keep it
      // for ever); the answer is heard as it comes.
      LibSsh().ssh_set_blocking(s, 0);
      LibSsh().ssh_send_keepalive(s);
      LibSsh().ssh_set_blocking(s, 1);
    }
  }
  for (auto& l : links) CloseLink(l);
  LibSsh().ssh_set_counters(s, nullptr, nullptr);
}
