#include "platform/registry/Registry.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SpecialFolders.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"

namespace {

struct TValue {
  std::string name;
  char type = 's';
  std::string data;  // text, decimal integer text, or raw bytes
};

struct TKey {
  std::string path;
  std::vector<TValue> values;
};

struct TStore {
  std::vector<TKey> keys;

  TKey* Find(const std::string& path) {
    for (auto& k : keys)
      if (AnsiSameText(k.path, path)) return &k;
    return nullptr;
  }
  // Creates the key and its missing parents; returns the key.
  TKey* Create(const std::string& path) {
    if (TKey* k = Find(path)) return k;
    auto parts = Split(path, "\\");
    std::string prefix;
    for (const auto& part : parts) {
      prefix = prefix.empty() ? part : prefix + "\\" + part;
      if (!Find(prefix)) keys.push_back(TKey{prefix, {}});
    }
    return Find(path);
  }
};

std::string EscapeText(const std::string& s, bool isName) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '\r': r += "\\r"; break;
      case '\n': r += "\\n"; break;
      case '=':
        if (isName)
          r += "\\e";
        else
          r += c;
        break;
      case '[':
      case ';':
        if (isName && r.empty()) r += '\\';
        r += c;
        break;
      default: r += c;
    }
  }
  return r;
}

std::string UnescapeText(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      r += s[i];
      continue;
    }
    char n = s[++i];
    switch (n) {
      case 'r': r += '\r'; break;
      case 'n': r += '\n'; break;
      case 'e': r += '='; break;
      default: r += n; break;
    }
  }
  return r;
}

std::string EscapeSection(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '%': r += "%25"; break;
      case ']': r += "%5D"; break;
      case '\r': r += "%0D"; break;
      case '\n': r += "%0A"; break;
      default: r += c;
    }
  }
  return r;
}

std::string UnescapeSection(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int v;
      if (TryStrToInt("$" + std::string(s.substr(i + 1, 2)), v)) {
        r += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    r += s[i];
  }
  return r;
}

std::string ToHex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string r;
  for (unsigned char b : bytes) {
    r += digits[b >> 4];
    r += digits[b & 15];
  }
  return r;
}

std::string FromHex(const std::string& hex) {
  std::string r;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    int v;
    if (TryStrToInt("$" + hex.substr(i, 2), v)) r += static_cast<char>(v);
  }
  return r;
}

TStore Parse(const std::string& text) {
  TStore store;
  TKey* current = nullptr;
  TStringList lines;
  lines.SetText(text);
  for (const auto& line : lines) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      auto close = line.rfind(']');
      std::string path = UnescapeSection(
          std::string_view(line).substr(1, close == std::string::npos ? std::string::npos : close - 1));
      current = store.Find(path);
      if (!current) {
        store.keys.push_back(TKey{path, {}});
        current = &store.keys.back();
      }
      continue;
    }
    if (!current) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string rest = line.substr(eq + 1);
    if (rest.size() < 2 || rest[1] != ':') continue;
    TValue v;
    v.name = UnescapeText(std::string_view(line).substr(0, eq));
    v.type = rest[0];
    v.data = rest[0] == 'b' ? FromHex(rest.substr(2)) : UnescapeText(std::string_view(rest).substr(2));
    bool replaced = false;
    for (auto& old : current->values)
      if (AnsiSameText(old.name, v.name)) {
        old = v;
        replaced = true;
      }
    if (!replaced) current->values.push_back(v);
  }
  return store;
}

std::string Serialize(const TStore& store) {
  std::string out = "; Kestrix per-user settings. Written by the program; edit only while it is not running.\r\n";
  for (const auto& k : store.keys) {
    out += "\r\n[" + EscapeSection(k.path) + "]\r\n";
    for (const auto& v : k.values) {
      out += EscapeText(v.name, true) + "=" + v.type + ":";
      out += v.type == 'b' ? ToHex(v.data) : EscapeText(v.data, false);
      out += "\r\n";
    }
  }
  return out;
}

[[noreturn]] void RefuseStoreName(const std::string& path, const std::string& reason) {
  throw ERegistryException("Cannot open \"" + path + "\". " + reason);
}

// Why an object at a name of the store (lstat, a link not followed) is not
// taken: a link, anything but `wanted` (a folder or a regular file), another
// user's. Empty when it is taken.
std::string StoreNameProblem(const struct stat& st, bool folder) {
  if (S_ISLNK(st.st_mode)) return "It is a symbolic link, which the settings store does not follow.";
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
    return "It is " + FileKindName(st.st_mode) + ", not " + (folder ? "a folder." : "a regular file.");
  if (st.st_uid != ::geteuid()) return "It belongs to another user (uid " + std::to_string(st.st_uid) + ").";
  return {};
}

// The store's folder, opened without following a link at its name (made,
// mode 0700, when missing and `create`): a link, anything but a folder, or
// another user's folder there is refused, saying so. Its mode is set on the
// folder opened. -1 when it is missing and not made.
int OpenStoreFolder(bool create) {
  const std::string dir = ExtractFileDir(TRegistry::StoreFileName());
  // A store in another user's folders (root's run with another user's HOME)
  // is neither made nor written, and read as none: that user's settings are
  // theirs, and what a run would make there would be another user's to them.
  if (const std::string other = OtherUsersFolderText(dir); !other.empty()) {
    if (!create) return -1;
    RefuseStoreName(dir, other);
  }
  if (create) {
    if (!ForceDirectories(ExtractFileDir(dir))) throw ERegistryException("Cannot create \"" + dir + "\"");
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      throw ERegistryException("Cannot create \"" + dir + "\". " + SysErrorMessage(errno));
  }
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    struct stat st;
    if (::lstat(dir.c_str(), &st) == 0) {
      if (const std::string problem = StoreNameProblem(st, true); !problem.empty()) RefuseStoreName(dir, problem);
    }
    // Read, a store that cannot be reached is none, as a missing one.
    if (!create) return -1;
    RefuseStoreName(dir, SysErrorMessage(err));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) st.st_mode = 0;
  if (const std::string problem = StoreNameProblem(st, true); !problem.empty()) {
    ::close(fd);
    RefuseStoreName(dir, problem);
  }
  if (create && (st.st_mode & 07777) != 0700) ::fchmod(fd, 0700);
  return fd;
}

// Opens an entry of the store's folder without following a link: a link,
// anything but a regular file, or another user's file is refused, saying
// so. -1 when it is missing (and not created).
int OpenStoreEntry(int dir, const std::string& name, int flags) {
  const std::string path = ExtractFilePath(TRegistry::StoreFileName()) + name;
  const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (const std::string problem = StoreNameProblem(st, false); !problem.empty()) RefuseStoreName(path, problem);
    } else if (!(flags & O_CREAT)) {
      return -1;
    }
    RefuseStoreName(path, SysErrorMessage(err));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) st.st_mode = 0;
  if (const std::string problem = StoreNameProblem(st, false); !problem.empty()) {
    ::close(fd);
    RefuseStoreName(path, problem);
  }
  return fd;
}

struct TFd {
  int Fd;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

TStore LoadFile() {
  TFd dir{OpenStoreFolder(false)};
  if (dir.Fd < 0) return TStore{};
  TFd file{OpenStoreEntry(dir.Fd, ExtractFileName(TRegistry::StoreFileName()), O_RDONLY)};
  if (file.Fd < 0) return TStore{};
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.Fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw ERegistryException("Cannot read \"" + TRegistry::StoreFileName() + "\". " + SysErrorMessage(errno));
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return Parse(bytes);
}

// Writes the store whole (a temporary file renamed over it) in its folder
// as opened, only over a regular file of the user's own.
void WriteStore(const std::string& bytes) {
  TFd dir{OpenStoreFolder(true)};
  const std::string file = TRegistry::StoreFileName();
  struct stat st;
  if (::fstatat(dir.Fd, ExtractFileName(file).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    if (const std::string problem = StoreNameProblem(st, false); !problem.empty()) RefuseStoreName(file, problem);
  auto folder = std::make_shared<const TTargetFolder>(file);
  struct stat opened, held;
  if (::fstat(folder->Handle(), &opened) != 0 || ::fstat(dir.Fd, &held) != 0 || opened.st_dev != held.st_dev ||
      opened.st_ino != held.st_ino)
    throw ERegistryException("Unable to write to " + file + ": " + FolderMovedText(file));
  try {
    TAtomicFile out(file, 0600, true, folder);
    out.Write(bytes.data(), bytes.size());
    out.Commit();
  } catch (const Exception& e) {
    throw ERegistryException("Unable to write to " + file + ": " + e.Message());
  }
}

// Takes the store's exclusive lock (creating its folder); answers the lock's
// handle, whose closing releases it.
int LockStore() {
  const std::string lockName = TRegistry::StoreFileName() + ".lock";
  TFd dir{OpenStoreFolder(true)};
  const int fd = OpenStoreEntry(dir.Fd, ExtractFileName(lockName), O_RDWR | O_CREAT);
  if (struct stat st; ::fstat(fd, &st) == 0 && (st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
  // Another process holds the lock while it writes the store: waited for in
  // short steps, so a stop request (a signal) is not kept waiting behind it.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EWOULDBLOCK && StopSignal() == 0) {
      Sleep(20);
      continue;
    }
    ::close(fd);
    throw ERegistryException("Cannot lock \"" + lockName + "\". " +
                             (err == EWOULDBLOCK ? "Stopped by " + StopSignalName() + "." : SysErrorMessage(err)));
  }
  return fd;
}

// The batch of this thread: its copy of the store and the changes made to it.
struct TBatchState {
  int Depth = 0;
  bool Loaded = false;
  bool Checked = false;  // the store's folder and lock file can be made
  bool MayFail = false;  // a store that cannot be made fails Commit only
  int LockFd = -1;       // the store's lock, held from the batch's start (TRegistryLockedBatch)
  TStore Store;
  std::vector<std::function<bool(TStore&)>> Changes;
};
thread_local TBatchState gBatch;
// While an update of RegistryUpdate is made again at a batch's Commit: the
// store as it then stands, which its reads and changes act on.
thread_local TStore* gReplay = nullptr;

// The batch's copy of the store, read when first asked for.
TStore& BatchStore() {
  if (!gBatch.Loaded) {
    gBatch.Store = LoadFile();
    gBatch.Loaded = true;
  }
  return gBatch.Store;
}

// The store as it stands (in a batch, as the batch has it).
TStore Load() {
  if (gReplay) return *gReplay;
  return gBatch.Depth > 0 ? BatchStore() : LoadFile();
}

// Under the store's exclusive lock: reads the store, applies the changes and
// writes the result when they changed it. Answers what the last change answered.
bool ApplyUnderLock(const std::vector<std::function<bool(TStore&)>>& changes) {
  auto apply = [&] {
    TStore store = LoadFile();
    const std::string before = Serialize(store);
    bool result = false;
    for (const auto& change : changes) result = change(store);
    std::string after = Serialize(store);
    if (after != before) WriteStore(after);
    return result;
  };
  // A batch that holds the lock already applies them as it is.
  if (gBatch.LockFd >= 0) return apply();
  int fd = LockStore();
  try {
    const bool result = apply();
    ::close(fd);  // releases the lock
    return result;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

// Runs a change under the store's exclusive lock and writes the result; in a
// batch, on the batch's copy, kept for Commit. The change returns false when
// nothing needs writing.
bool Change(std::function<bool(TStore&)> change) {
  if (gReplay) return change(*gReplay);
  if (gBatch.Depth == 0) return ApplyUnderLock({std::move(change)});
  if (!gBatch.Checked) {
    // A store that cannot be made fails the batch's first change, as it
    // fails a change made alone; the lock is not held past the check.
    if (!gBatch.MayFail) ::close(LockStore());
    gBatch.Checked = true;
  }
  const bool result = change(BatchStore());
  if (result) gBatch.Changes.push_back(std::move(change));
  return result;
}

std::string NormalizePath(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.front() == '\\') p.erase(0, 1);
  while (!p.empty() && p.back() == '\\') p.pop_back();
  return p;
}

}  // namespace

TRegistryBatch::TRegistryBatch(bool storeMayFail) : FOutermost(gBatch.Depth == 0) {
  if (FOutermost) gBatch.MayFail = storeMayFail;
  ++gBatch.Depth;
}

TRegistryBatch::~TRegistryBatch() {
  if (--gBatch.Depth == 0) {
    if (gBatch.LockFd >= 0) ::close(gBatch.LockFd);
    gBatch = TBatchState{};
  }
}

TRegistryLockedBatch::TRegistryLockedBatch() {
  if (!IsOutermost()) return;
  gBatch.LockFd = LockStore();
  gBatch.Checked = true;
}

void RegistryUpdate(const std::function<void()>& update) {
  // Made again as part of an update that is itself made again.
  if (gReplay) {
    update();
    return;
  }
  // Alone, or in a batch that holds the lock from its start: the store read
  // is the store as it stands until the update is written.
  if (gBatch.Depth == 0 || gBatch.LockFd >= 0) {
    TRegistryLockedBatch batch;
    update();
    batch.Commit();
    return;
  }
  // In a batch that holds no lock, its copy may be older than the store: the
  // update is made on the copy now (so that the batch reads what it did),
  // and at Commit again, as one change, on the store as it then stands, in
  // place of the values it wrote from the copy.
  const std::size_t before = gBatch.Changes.size();
  update();
  gBatch.Changes.resize(before);
  gBatch.Changes.push_back([update](TStore& store) {
    const std::string was = Serialize(store);
    TStore* const outer = gReplay;
    gReplay = &store;
    try {
      update();
    } catch (...) {
      gReplay = outer;
      throw;
    }
    gReplay = outer;
    return Serialize(store) != was;
  });
}

void TRegistryBatch::Commit() {
  if (!FOutermost || gBatch.Changes.empty()) return;
  // The changes go onto the store as it stands now, so that what another
  // process wrote meanwhile stays.
  ApplyUnderLock(gBatch.Changes);
  gBatch.Changes.clear();
  gBatch.Loaded = false;
}

void TRegistryBatch::Discard() {
  if (gBatch.Depth == 0) return;
  gBatch.Changes.clear();
  gBatch.Loaded = false;
  gBatch.Store = TStore{};
}

std::string TRegistry::StoreFileName() { return GetConfigPath() + "/Quorvell/registry.ini"; }

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  FRootKey = root;
}

std::string TRegistry::Resolve(const std::string& key) const {
  if (!key.empty() && key[0] == '\\') return NormalizePath(key);
  std::string rel = NormalizePath(key);
  if (FCurrentPath.empty()) return rel;
  if (rel.empty()) return FCurrentPath;
  return FCurrentPath + "\\" + rel;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  if (FRootKey != HKEY_CURRENT_USER) return false;
  std::string path = Resolve(key);
  bool exists = path.empty() || Load().Find(path) != nullptr;
  if (!exists) {
    if (!canCreate) return false;
    Change([path](TStore& s) {
      if (s.Find(path)) return false;
      s.Create(path);
      return true;
    });
  }
  FCurrentPath = path;
  FOpen = true;
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  if (!OpenKey(key, false)) return false;
  FReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  FCurrentPath.clear();
  FOpen = false;
  FReadOnly = false;
}

void TRegistry::CheckWritable() const {
  if (FRootKey != HKEY_CURRENT_USER || FReadOnly) throw ERegistryException("Registry key is read-only");
}

bool TRegistry::KeyExists(const std::string& key) {
  if (FRootKey != HKEY_CURRENT_USER) return false;
  std::string path = Resolve(key);
  return path.empty() || Load().Find(path) != nullptr;
}

bool TRegistry::CreateKey(const std::string& key) {
  if (FRootKey != HKEY_CURRENT_USER) return false;
  std::string path = Resolve(key);
  if (path.empty()) return true;
  Change([path](TStore& s) {
    if (s.Find(path)) return false;
    s.Create(path);
    return true;
  });
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  if (FRootKey != HKEY_CURRENT_USER) return false;
  std::string path = Resolve(key);
  if (path.empty()) return false;
  return Change([path](TStore& s) {
    bool found = false;
    std::vector<TKey> kept;
    for (auto& k : s.keys) {
      bool below = AnsiSameText(k.path, path) || (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
                                                  AnsiSameText(k.path.substr(0, path.size()), path));
      if (below)
        found = true;
      else
        kept.push_back(std::move(k));
    }
    s.keys = std::move(kept);
    return found;
  });
}

void TRegistry::GetKeyNames(TStrings& strings) {
  strings.Clear();
  if (FRootKey != HKEY_CURRENT_USER) return;
  TStore s = Load();
  std::string prefix = FCurrentPath.empty() ? "" : FCurrentPath + "\\";
  std::vector<std::string> seen;
  for (const auto& k : s.keys) {
    if (k.path.size() <= prefix.size() || !AnsiSameText(k.path.substr(0, prefix.size()), prefix)) continue;
    std::string rest = k.path.substr(prefix.size());
    std::string child = rest.substr(0, rest.find('\\'));
    bool dup = false;
    for (const auto& n : seen)
      if (AnsiSameText(n, child)) dup = true;
    if (!dup) {
      seen.push_back(child);
      strings.Add(child);
    }
  }
}

bool TRegistry::HasSubKeys() {
  TStringList names;
  GetKeyNames(names);
  return names.Count() > 0;
}

void TRegistry::GetValueNames(TStrings& strings) {
  strings.Clear();
  if (FRootKey != HKEY_CURRENT_USER) return;
  TStore s = Load();
  if (TKey* k = s.Find(FCurrentPath))
    for (const auto& v : k->values) strings.Add(v.name);
}

namespace {
const TValue* FindValue(TStore& s, const std::string& path, const std::string& name) {
  TKey* k = s.Find(path);
  if (!k) return nullptr;
  for (const auto& v : k->values)
    if (AnsiSameText(v.name, name)) return &v;
  return nullptr;
}

void PutValue(const std::string& path, const std::string& name, char type, const std::string& data) {
  Change([path, name, type, data](TStore& s) {
    TKey* k = s.Create(path);
    for (auto& v : k->values)
      if (AnsiSameText(v.name, name)) {
        if (v.type == type && v.data == data) return false;
        v.type = type;
        v.data = data;
        return true;
      }
    k->values.push_back(TValue{name, type, data});
    return true;
  });
}
}  // namespace

bool TRegistry::ValueExists(const std::string& name) {
  if (FRootKey != HKEY_CURRENT_USER) return false;
  TStore s = Load();
  return FindValue(s, FCurrentPath, name) != nullptr;
}

bool TRegistry::DeleteValue(const std::string& name) {
  CheckWritable();
  return Change([path = FCurrentPath, name](TStore& s) {
    TKey* k = s.Find(path);
    if (!k) return false;
    for (auto it = k->values.begin(); it != k->values.end(); ++it)
      if (AnsiSameText(it->name, name)) {
        k->values.erase(it);
        return true;
      }
    return false;
  });
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
  if (FRootKey != HKEY_CURRENT_USER) return rdUnknown;
  TStore s = Load();
  const TValue* v = FindValue(s, FCurrentPath, name);
  if (!v) return rdUnknown;
  switch (v->type) {
    case 's': return rdString;
    case 'x': return rdExpandString;
    case 'i': return rdInteger;
    case 'b': return rdBinary;
    default: return rdUnknown;
  }
}

std::string TRegistry::ReadString(const std::string& name) {
  if (FRootKey != HKEY_CURRENT_USER) return "";
  TStore s = Load();
  const TValue* v = FindValue(s, FCurrentPath, name);
  if (!v) return "";
  if (v->type != 's' && v->type != 'x') throw ERegistryException("Invalid data type for '" + name + "'");
  return v->data;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  CheckWritable();
  PutValue(FCurrentPath, name, 's', value);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  CheckWritable();
  PutValue(FCurrentPath, name, 'x', value);
}

int TRegistry::ReadInteger(const std::string& name) {
  if (FRootKey != HKEY_CURRENT_USER) throw ERegistryException("Failed to get data for '" + name + "'");
  TStore s = Load();
  const TValue* v = FindValue(s, FCurrentPath, name);
  if (!v) throw ERegistryException("Failed to get data for '" + name + "'");
  int result;
  if (v->type != 'i' || !TryStrToInt(v->data, result)) throw ERegistryException("Invalid data type for '" + name + "'");
  return result;
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  CheckWritable();
  PutValue(FCurrentPath, name, 'i', IntToStr(value));
}

std::string TRegistry::ReadBinaryData(const std::string& name) {
  if (FRootKey != HKEY_CURRENT_USER) return "";
  TStore s = Load();
  const TValue* v = FindValue(s, FCurrentPath, name);
  if (!v) return "";
  if (v->type != 'b') throw ERegistryException("Invalid data type for '" + name + "'");
  return v->data;
}

void TRegistry::WriteBinaryData(const std::string& name, const std::string& bytes) {
  CheckWritable();
  PutValue(FCurrentPath, name, 'b', bytes);
}
