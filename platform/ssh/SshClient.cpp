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
#include "platform/rtl/SpecialFolders.h"
#include "platform/ssh/KnownHosts.h"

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
  // The program's own folder: made, and written in, only among the user's own folders.
  if (const std::string other = folder.empty() ? std::string() : OtherUsersFolderText(folder); !other.empty())
    throw ESshError("Cannot write the host key file \"" + FFileName + "\": " + other);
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
  return KnownHostsName(HostName, Port);
}

bool TSshClient::Connected() const { return FSession && FSession->Connected; }

std::string TSshClient::StallMessage() const {
  std::lock_guard<std::mutex> guard(FStallLock);
  return FStallMessage;
}

void TSshClient::SetStalled(const std::string& message) {
  {
    std::lock_guard<std::mutex> guard(FStallLock);
    FStallMessage = message;
  }
  FStalled = !message.empty();
}

namespace {

// The key's length in bits, read from its public blob.
int KeyBits(const std::string& type, const std::string& base64) {
  if (type == "ssh-ed25519") return 256;
  if (type == "ssh-ed448") return 456;
  if (type.rfind("ecdsa-sha2-nistp", 0) == 0) return std::atoi(type.c_str() + 16);
  // RSA/DSA: string type, then mpints; the bit length of the modulus (RSA:
  // second mpint) or of p (DSA: first mpint).
  const std::string blob = DecodeBase64(base64);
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

// The lines of one file of host keys.
struct TKeyFile {
  std::string Name;
  std::vector<TKnownHostsLine> Lines;
};

// What the files say of a host: OpenSSH's files, the user's first, then the
// program's store.
struct TKnownKeys {
  std::vector<TKeyFile> OpenSsh;
  TKeyFile Store;

  // The plain keys of the host, in the files' order.
  template <class F>
  void ForEachHostKey(F f) const {
    for (const auto& file : OpenSsh)
      for (const auto& line : file.Lines)
        if (line.NamesHost && line.Marker.empty()) f(file, line);
    for (const auto& line : Store.Lines)
      if (line.NamesHost && line.Marker.empty()) f(Store, line);
  }
  // The first file that lists the key after "@revoked", for any host; empty when none.
  std::string RevokedIn(const std::string& blob) const {
    for (const auto* file : Files())
      for (const auto& line : file->Lines)
        if (line.Marker == "@revoked" && line.Blob == blob) return file->Name;
    return {};
  }
  std::vector<const TKeyFile*> Files() const {
    std::vector<const TKeyFile*> files;
    for (const auto& file : OpenSsh) files.push_back(&file);
    files.push_back(&Store);
    return files;
  }
};

TKnownKeys ReadKnownKeys(const std::vector<std::string>& openSshFiles, const std::string& store,
                         const std::string& name) {
  TKnownKeys known;
  for (const auto& file : openSshFiles)
    if (!file.empty()) known.OpenSsh.push_back({file, ReadKnownHostsFile(file, name)});
  known.Store = {store, store.empty() ? std::vector<TKnownHostsLine>{} : ReadKnownHostsFile(store, name)};
  return known;
}

// The host key algorithms OpenSSH asks for by default, in its order of
// preference, without those libssh leaves out by default (SHA-1 RSA, DSA)
// and the certificates.
constexpr const char* kDefaultHostKeyAlgorithms[] = {"ssh-ed25519",
                                                     "ecdsa-sha2-nistp256",
                                                     "ecdsa-sha2-nistp384",
                                                     "ecdsa-sha2-nistp521",
                                                     "sk-ssh-ed25519@openssh.com",
                                                     "sk-ecdsa-sha2-nistp256@openssh.com",
                                                     "rsa-sha2-512",
                                                     "rsa-sha2-256"};

// The host key algorithms to offer, as OpenSSH offers them: those of the keys
// the files hold for the host first, then the others, each part in OpenSSH's
// order of preference whatever the order of the lines (so that a server with
// several keys shows the one OpenSSH would be shown); empty when the files
// hold none.
std::string HostKeyAlgorithms(const TKnownKeys& known) {
  std::vector<std::string> held;
  known.ForEachHostKey([&](const TKeyFile&, const TKnownHostsLine& line) {
    if (!known.RevokedIn(line.Blob).empty()) return;
    if (line.KeyType == "ssh-rsa") {
      held.push_back("rsa-sha2-512");
      held.push_back("rsa-sha2-256");
    } else {
      held.push_back(line.KeyType);
    }
  });
  std::string first, rest;
  for (const char* algorithm : kDefaultHostKeyAlgorithms) {
    std::string& part = std::find(held.begin(), held.end(), algorithm) != held.end() ? first : rest;
    part += (part.empty() ? "" : ",") + std::string(algorithm);
  }
  if (first.empty()) return {};
  return rest.empty() ? first : first + "," + rest;
}

// The verdict on the server's key (see TSshClient::OnUnknownServerKey).
void CheckServerKey(TSshClient& client, const TSshHostKey& key, const TKnownKeys& known) {
  const std::string blob = DecodeBase64(key.Base64);
  if (const std::string file = known.RevokedIn(blob); !file.empty())
    throw ESshError("The host key of " + key.Name + " (" + key.Fingerprint + ") is marked revoked in \"" + file +
                    "\"; refused.");
  auto changed = [&](const std::string& file) {
    return ESshError("The host key of " + key.Name + " has changed (received " + key.Fingerprint +
                     "); refused. Remove the old key from \"" + file +
                     "\" only when the change is known to be genuine.");
  };
  // OpenSSH's word: a line for the host with the key trusts it; lines for
  // the host with other keys only say that it changed.
  bool openSshKnows = false;
  std::string openSshChanged;
  // The store's: the key, another of its type, one of another type.
  bool stored = false;
  std::string storeChanged, storeOtherType;
  known.ForEachHostKey([&](const TKeyFile& file, const TKnownHostsLine& line) {
    const bool same = line.Blob == blob;
    if (&file != &known.Store) {
      if (same)
        openSshKnows = true;
      else if (openSshChanged.empty())
        openSshChanged = file.Name;
    } else if (same) {
      stored = true;
    } else if (line.KeyType == key.KeyType) {
      storeChanged = file.Name;
    } else {
      storeOtherType = file.Name;
    }
  });
  if (!openSshKnows && !openSshChanged.empty()) throw changed(openSshChanged);
  if (stored) return;
  if (!storeChanged.empty()) throw changed(storeChanged);
  if (openSshKnows) return;
  if (!storeOtherType.empty()) throw changed(storeOtherType);
  if (!client.OnUnknownServerKey || !client.OnUnknownServerKey(key))
    throw ESshError("The host key of " + key.Name + " (" + key.Fingerprint + ") is not trusted; refused");
  try {
    client.KeyStore.Store(key);
  } catch (const ESshError& e) {
    if (!client.OnKeyNotStored) throw;
    client.OnKeyNotStored(e.Message());
  }
}

// Whole seconds since then.
long long SecondsSince(std::chrono::steady_clock::time_point then) {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - then).count();
}

}  // namespace

void TSshClient::Connect() {
  Disconnect();
  SetStalled("");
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
  // The files are read here, and libssh reads none of its own: the key
  // types they hold for the host are asked for first.
  std::vector<std::string> openSshFiles = UserKnownHostsFiles;
  openSshFiles.insert(openSshFiles.end(), GlobalKnownHostsFiles.begin(), GlobalKnownHostsFiles.end());
  // The program's own store in another user's folders (their HOME) lends no
  // trust either: it is theirs to them.
  const std::string store = KeyStore.FileName();
  const bool ownStore = store.empty() || OtherUsersFolderText(ExtractFileDir(store)).empty();
  const TKnownKeys known = ReadKnownKeys(openSshFiles, ownStore ? store : std::string(), KeyName());
  LibSsh().ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  LibSsh().ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  if (const std::string algorithms = HostKeyAlgorithms(known); !algorithms.empty())
    LibSsh().ssh_options_set(s, SSH_OPTIONS_HOSTKEYS, algorithms.c_str());
  if (LibSsh().ssh_connect(s) != SSH_OK)
    throw ESshError("Cannot connect to " + HostName + ":" + std::to_string(port) + ": " + LibSsh().ssh_get_error(s));
  session->Connected = true;

  CheckServerKey(*this, ReadServerKey(s, KeyName()), known);

  const auto asked = std::chrono::steady_clock::now();
  const int auth = LibSsh().ssh_userauth_password(s, nullptr, Password.c_str());
  if (auth != SSH_AUTH_SUCCESS) {
    std::string reason = LibSsh().ssh_get_error(s);
    // A blocking logon that is still waiting when its time is up: the server
    // did not answer it.
    if (auth == SSH_AUTH_AGAIN || reason.empty())
      reason = "the SSH server stopped answering: nothing came back for " + std::to_string(SecondsSince(asked)) +
               " seconds.";
    throw ESshError("SSH logon of " + User + " at " + HostName + " failed: " + reason);
  }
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
  SetStalled("");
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

// One forwarded connection: the local client's socket (non-blocking) and its
// channel, with what one side sent that the other could not take yet.
struct Link {
  int Fd = -1;
  ssh_channel Channel = nullptr;
  bool Opening = true;     // the server has not confirmed the channel yet
  bool ClientEof = false;  // the client sent all it will send
  bool EofSent = false;    // and the server was told
  std::string ToServer;    // from the client, beyond the channel's window
  std::string ToClient;    // from the server, beyond what the client's socket took
  short Revents = 0;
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

// Sends what the socket takes without waiting and drops it from the text;
// false when the client is gone.
bool SendSome(int fd, std::string& text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    text.erase(0, static_cast<size_t>(n));
  }
  return true;
}

// Writes what the channel's window takes and drops it from the text; false
// on a failure of the channel.
bool WriteSome(ssh_channel channel, std::string& text) {
  if (text.empty()) return true;
  const int n = LibSsh().ssh_channel_write(channel, text.data(), static_cast<uint32_t>(text.size()));
  if (n < 0) return false;
  text.erase(0, static_cast<size_t>(n));
  return true;
}

// Moves data both ways over an open link; false once it is over.
bool PassData(Link& l, char* buffer, size_t size) {
  // Client to server: what waits for the window first, then more.
  if (!WriteSome(l.Channel, l.ToServer)) return false;
  if (l.ToServer.empty() && !l.ClientEof && (l.Revents & (POLLIN | POLLHUP | POLLERR))) {
    const ssize_t n = ::recv(l.Fd, buffer, size, MSG_DONTWAIT);
    if (n > 0) {
      l.ToServer.assign(buffer, static_cast<size_t>(n));
      if (!WriteSome(l.Channel, l.ToServer)) return false;
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      l.ClientEof = true;
    }
  }
  if (l.ClientEof && l.ToServer.empty() && !l.EofSent) {
    LibSsh().ssh_channel_send_eof(l.Channel);
    l.EofSent = true;
  }
  // Server to client: more is read only once the client took what came.
  if (!SendSome(l.Fd, l.ToClient)) return false;
  while (l.ToClient.empty()) {
    const int avail = LibSsh().ssh_channel_poll(l.Channel, 0);
    if (avail == SSH_EOF || avail == SSH_ERROR) return false;
    if (avail <= 0) break;
    const int n = LibSsh().ssh_channel_read_nonblocking(l.Channel, buffer, static_cast<uint32_t>(size), 0);
    if (n < 0) return false;
    if (n == 0) break;
    l.ToClient.assign(buffer, static_cast<size_t>(n));
    if (!SendSome(l.Fd, l.ToClient)) return false;
  }
  return l.ToClient.empty() ? !LibSsh().ssh_channel_is_eof(l.Channel) && !LibSsh().ssh_channel_is_closed(l.Channel)
                            : true;
}

}  // namespace

// The one thread that uses the SSH session while forwarding runs: libssh
// sessions are not safe to share between threads. Nothing here waits on the
// link: the session and the clients' sockets are non-blocking, and what one
// side cannot take yet waits in the link.
void TSshClient::Pump() {
  using Clock = std::chrono::steady_clock;
  ssh_session s = FSession->S;
  LibSsh().ssh_set_blocking(s, 0);
  const int sshFd = LibSsh().ssh_get_fd(s);
  const auto interval = std::chrono::seconds(std::max(1, AliveIntervalSeconds));
  const int countMax = std::max(1, AliveCountMax);
  // When something last came from the server (whatever libssh reads counts,
  // whichever call read it), when it is next asked for an answer, and how
  // many of those requests in a row went unanswered.
  auto heard = Clock::now();
  auto nextAsk = heard + interval;
  int unanswered = 0;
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
    for (auto& l : links) {
      short events = 0;
      if (!l.Opening && !l.ClientEof && l.ToServer.empty()) events |= POLLIN;
      if (!l.ToClient.empty()) events |= POLLOUT;
      fds.push_back({l.Fd, events, 0});
    }
    ::poll(fds.data(), fds.size(), 20);
    if (FStop) break;
    for (size_t i = 0; i < links.size(); ++i) links[i].Revents = fds[2 + i].revents;

    if (fds[0].revents & POLLIN) {
      int c = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (c >= 0 && FStalled) {
        ::close(c);  // a stalled link opens no channel (it would wait for ever)
      } else if (c >= 0) {
        Link l;
        l.Fd = c;
        l.Channel = LibSsh().ssh_channel_new(s);
        if (!l.Channel)
          CloseLink(l);
        else
          links.push_back(std::move(l));
      }
    }
    for (auto& l : links) {
      bool open = true;
      if (l.Opening) {
        // Asked once, then looked at again until the server answers.
        const int rc = LibSsh().ssh_channel_open_forward(l.Channel, FDestHost.c_str(), FDestPort, "127.0.0.1", 0);
        if (rc == SSH_OK)
          l.Opening = false;
        else if (rc != SSH_AGAIN)
          open = false;
      }
      if (open && !l.Opening) open = PassData(l, buffer, sizeof buffer);
      if (!open) CloseLink(l);
    }
    std::erase_if(links, [](const Link& l) { return l.Fd < 0; });

    const auto now = Clock::now();
    if (links.empty() || received.in_bytes != receivedBefore) {
      receivedBefore = received.in_bytes;
      heard = now;
      nextAsk = now + interval;
      unanswered = 0;
    }
    // The server-alive check. A link that passes data, however slowly, is
    // heard; so is one that carries nothing for a long query, by the answers
    // to the requests.
    if (links.empty() || FStalled || now < nextAsk) continue;
    if (unanswered >= countMax) {
      const std::string message = "The SSH tunnel through " + HostName + ":" + std::to_string(Port > 0 ? Port : 22) +
                                  " stopped answering: nothing came back for " + std::to_string(SecondsSince(heard)) +
                                  " seconds, so the database connection through it was closed.";
      SetStalled(message);
      // Said before the links close: closing them fails the statement at
      // once, and its failure may end the program before this thread goes on.
      if (OnLinkStalled) OnLinkStalled(message);
      for (auto& l : links) CloseLink(l);
      links.clear();
      continue;
    }
    // libssh holds one request at a time: a call while an answer waits
    // sends nothing, and the call after an answer only takes the answer in.
    // So a second call sends the request whenever the last one was answered.
    LibSsh().ssh_send_keepalive(s);
    LibSsh().ssh_send_keepalive(s);
    ++unanswered;
    nextAsk = now + interval;
  }
  for (auto& l : links) CloseLink(l);
  LibSsh().ssh_set_counters(s, nullptr, nullptr);
}
