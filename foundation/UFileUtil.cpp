#include "foundation/UFileUtil.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/UStringUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FolderWalk.h"
#include "platform/rtl/SpecialFolders.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

extern char** environ;

void WriteTextFile(const std::string& text, const std::string& fileName) {
  if (fileName.empty()) return;
  WriteFileAtomic(fileName, text + "\r\n");
}

std::string TryCreateFile(const std::string& fileName) {
  if (fileName.empty()) return SysErrorMessage(ENOENT);
  if (fileName.find('\0') != std::string::npos) return NulFileNameText();
  struct stat st;
  if (::stat(fileName.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return SysErrorMessage(EISDIR);
    if (!S_ISREG(st.st_mode)) return NotRegularFileText(FileKindName(st.st_mode));
    if (::access(fileName.c_str(), W_OK) != 0) return SysErrorMessage(errno);
  } else if (errno == ENAMETOOLONG) {
    return SysErrorMessage(errno);
  }
  // Before any file is made beside it: one that could not go again (an
  // append-only folder) is never made.
  if (std::string reason = TargetReplaceErrorText(fileName); !reason.empty()) return reason;
  // A file of a name of its own, made beside the file and removed at once,
  // shows that the folder takes new files, as a new or a replaced file needs.
  static std::atomic<unsigned> counter{0};
  const std::string folder = ExtractFileDir(fileName);
  // Named as a temporary file of the target is, so it fits wherever the name fits.
  const std::string probe = (folder.empty() ? std::string() : folder + "/") + "." +
                            AtomicTempStem(ExtractFileName(fileName)) + "." + std::to_string(::getpid()) + "." +
                            std::to_string(counter++) + ".probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return SysErrorMessage(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return "";
}

namespace {

// Why the missing folders of a target (the folder part, and the target's name
// in it) could not be made, as far as can be told without making them: 0 when
// they can; ENOTDIR when a file stands on the way; EEXIST for a link that
// leads nowhere; ENAMETOOLONG for a name longer than the nearest existing
// folder's file system takes; else why that folder takes no new entry
// (EACCES, EROFS, EPERM for an immutable one).
int MissingFoldersError(const std::string& folder, const std::string& name) {
  std::string existing = folder;
  std::vector<std::string> missing = {name};
  struct stat st;
  while (::stat(existing.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    if (::lstat(existing.c_str(), &st) == 0) return EEXIST;
    const auto slash = existing.find_last_of('/');
    missing.push_back(existing.substr(slash == std::string::npos ? 0 : slash + 1));
    existing = slash == std::string::npos ? "." : slash == 0 ? "/" : existing.substr(0, slash);
  }
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  const long longest = ::pathconf(existing.c_str(), _PC_NAME_MAX);
  for (const std::string& part : missing)
    if (longest > 0 && part.size() > static_cast<size_t>(longest)) return ENAMETOOLONG;
  if (::faccessat(AT_FDCWD, existing.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

}  // namespace

namespace {

// The checks of a target's name that need no folder: a NUL byte, a name that
// names a folder.
void CheckCreateFileName(const std::string& fileName) {
  // The message shows the NUL as a log does: a text cut at it would name another file.
  if (fileName.find('\0') != std::string::npos)
    throw EFCreateError("Cannot create file \"" + ReplaceAll(fileName, std::string(1, '\0'), "\\x00") + "\". " +
                        NulFileNameText());
  // A name that ends in "/" (or in "." or "..") names a folder, whatever is there.
  const std::string name = ExtractFileName(fileName);
  if (name.empty() || name == "." || name == "..")
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(EISDIR));
}

}  // namespace

void CheckCreateFile(const std::shared_ptr<const TTargetFolder>& folder, const std::string& fileName) {
  CheckCreateFileName(fileName);
  auto fail = [&](int error) {
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(error));
  };
  const std::string name = ExtractFileName(fileName);
  struct stat st;
  if (::fstatat(folder->Handle(), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) fail(EISDIR);
  // Only a regular file is replaced: a device, FIFO or socket of the name is
  // left alone, and a link is not taken for the file it points to.
  if (::fstatat(folder->Handle(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + NotRegularFileText(FileKindName(st.st_mode)));
  // A file that the new one could not replace (immutable, or another user's
  // in a shared folder with the sticky bit), or a folder where no file can
  // take another's name (append-only), fails the run before it starts, and
  // before a file is made beside it that could not go again.
  if (const std::string reason = TargetReplaceErrorText(*folder, fileName); !reason.empty())
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + reason);
  // A temporary file beside the target, removed again: the target itself is
  // neither created nor truncated.
  try {
    TAtomicFile probe(fileName, 0600, false, folder);
    probe.Abort();
  } catch (const EFolderMoved&) {
    throw;
  } catch (const EInOutError& e) {
    fail(e.ErrorCode);
  }
}

void CheckCreateFile(const std::string& fileName) {
  CheckCreateFileName(fileName);
  const std::string name = ExtractFileName(fileName);
  const std::string folder = ExtractFileDir(fileName);
  // Another user's link on the way in a shared folder is not followed, also
  // where it leads to nothing yet (a folder would be made through it).
  if (const std::string refused = FolderLinkRefusal(folder); !refused.empty())
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + refused);
  if (!folder.empty() && !DirectoryExists(folder)) {
    // Nothing is made here: the writer makes the folders when it writes, so a
    // run refused later (another check, another item) leaves none behind.
    if (const int error = MissingFoldersError(folder, name); error != 0)
      throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(error));
    return;  // nothing there yet to replace, to keep or to take for a link
  }
  std::shared_ptr<const TTargetFolder> opened;
  try {
    opened = std::make_shared<const TTargetFolder>(fileName);
  } catch (const EInOutError& e) {
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + FolderFailureText(e));
  }
  CheckCreateFile(opened, fileName);
}

namespace {
// The name with the letter case of its ASCII letters swapped; empty when it
// has none.
std::string SwappedCase(const std::string& name) {
  std::string swapped = name;
  bool letters = false;
  for (char& c : swapped)
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      letters = true;
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      letters = true;
    }
  return letters ? swapped : std::string();
}

// True when the system finds names in the folder whatever their letter case
// (FAT, exFAT, NTFS, an SMB share, a folder with case folding on, a FUSE file
// system that folds): an entry of the folder (or the folder itself, in its
// parent) is looked up under its name in the other case. A folder where no
// such name can be tried counts as keeping the cases apart.
bool FoldsLetterCase(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  bool folds = false, told = false;
  const auto probe = [&](int at, const std::string& name) {
    const std::string swapped = SwappedCase(name);
    if (swapped.empty()) return;
    struct stat original, other;
    if (::fstatat(at, name.c_str(), &original, AT_SYMLINK_NOFOLLOW) != 0) return;
    told = true;
    folds = ::fstatat(at, swapped.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0 && other.st_dev == original.st_dev &&
            other.st_ino == original.st_ino;
  };
  if (DIR* entries = ::fdopendir(::dup(dir))) {
    for (int tried = 0; !told && tried < 64;) {
      const dirent* entry = ::readdir(entries);
      if (!entry) break;
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      ++tried;
      probe(dir, name);
    }
    ::closedir(entries);
  }
  ::close(dir);
  if (!told && folder != "/") {
    const auto slash = folder.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
    if (const int up = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); up >= 0) {
      probe(up, folder.substr(slash + 1));
      ::close(up);
    }
  }
  return folds;
}
}  // namespace

TFileIdentity FileIdentity(const std::string& fileName) {
  // Made absolute without resolving anything: ".." after a link is the
  // system's to resolve, as it does when the file is opened.
  std::string path = fileName;
  if (path.empty() || path[0] != '/') path = GetCurrentDir() + "/" + path;
  std::string rest;
  for (;;) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      if (rest.empty()) return {st.st_dev, st.st_ino, {}};
      // Missing folders are made as plain folders: "." and ".." among them
      // are resolved by the names alone, and what that leaves is looked up
      // again (it may lead to an existing file, or above the folder).
      std::string below = std::filesystem::path(rest.substr(1)).lexically_normal().generic_string();
      while (below.size() > 1 && below.back() == '/') below.pop_back();
      if (below != rest.substr(1)) return FileIdentity(path + "/" + below);
      // Where the folder folds letter case, "Mixed.csv" and "mixed.csv" still
      // to be made are one file.
      if (FoldsLetterCase(path)) below = AnsiLowerCase(below);
      return {st.st_dev, st.st_ino, below};
    }
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || path == "/") return {0, 0, path + rest};
    rest = path.substr(slash) + rest;
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return FileIdentity(a) == FileIdentity(b);
}

std::string ReadTextFile(const std::string& fileName) {
  TStringList lines;
  lines.LoadFromFile(fileName);
  return lines.Text();
}

namespace {
// The line (from 1) at a byte offset of a text: lines end at LF, CR LF or a lone CR.
int LineAt(std::string_view text, std::size_t offset) {
  int line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
  return line;
}

// What the editor asks before it shows bytes that are no UTF-8 as Windows-1252.
std::string Windows1252Question(const std::string& fileName, std::string_view bytes) {
  std::size_t bad = std::string_view::npos, wide = std::string_view::npos, wideLength = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t pos = 0; pos < bytes.size() && (bad == std::string_view::npos || wideLength == 0);) {
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(data + pos, bytes.size() - pos, cp);
    if (n == 0) {
      if (bad == std::string_view::npos) bad = pos;
      ++pos;
      continue;
    }
    if (n > 1 && wideLength == 0) {
      wide = pos;
      wideLength = n;
    }
    pos += n;
  }
  static const char* const kHex = "0123456789ABCDEF";
  if (bad == std::string_view::npos) bad = 0;  // not reached: the bytes are no UTF-8
  const unsigned char byte = data[bad];
  std::string text = "The file \"" + fileName + "\" is not UTF-8: its byte 0x" + kHex[byte >> 4] + kHex[byte & 15] +
                     " on line " + std::to_string(LineAt(bytes, bad)) + " is no UTF-8 character.";
  if (wideLength > 0) {
    const std::string_view character = bytes.substr(wide, wideLength);
    text += " Read as Windows-1252, its UTF-8 characters show as others: \"" + std::string(character) + "\" on line " +
            std::to_string(LineAt(bytes, wide)) + " as \"" + Cp1252ToUtf8(character) + "\".";
  }
  return text + " Open it read as Windows-1252 (one character a byte, saved in Windows-1252 again)?";
}
}  // namespace

TEditableText ReadEditableTextFile(const std::string& fileName,
                                   const std::function<bool(const std::string& question)>& readAsWindows1252) {
  const std::string bytes = ReadFileBytes(fileName);
  TEditableText read;
  read.Text = DecodeTextBytes(bytes, &read.Encoding);
  auto refuse = [&](const std::string& what) {
    throw EFOpenError("The file \"" + fileName + "\" holds " + what +
                      ", which the editor cannot show, so it was not opened.");
  };
  if (read.Text.find('\0') != std::string::npos) refuse("NUL bytes");
  // What the editor would save must be the file's own bytes again.
  if (EncodeTextBytes(read.Text, read.Encoding) != bytes) refuse("bytes that are no text");
  // Bytes that are no UTF-8 are shown as other characters only when the user
  // agrees to it, told which.
  if (read.Encoding == TTextEncodingKind::Ansi &&
      !(readAsWindows1252 && readAsWindows1252(Windows1252Question(fileName, bytes))))
    throw EAbort("The file \"" + fileName + "\" was not opened.");
  return read;
}

std::string EditableTextBytes(const std::string& text, TTextEncodingKind encoding) {
  std::string bytes = EncodeTextBytes(text, encoding);
  if (encoding != TTextEncodingKind::Ansi || Cp1252ToUtf8(bytes) == text) return bytes;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    NextCodePoint(text, pos);
    const std::string character = text.substr(start, pos - start);
    if (Cp1252ToUtf8(Utf8ToCp1252(character)) != character)
      throw Exception("The text holds \"" + character + "\" on line " + std::to_string(LineAt(text, start)) +
                      ", which Windows-1252 (the encoding its file was read in) cannot hold, so it was not saved.");
  }
  return bytes;
}

std::string ExtractFileNameNoExt(const std::string& path) { return RemoveFileExt(ExtractFileName(path)); }

std::string RemoveFileExt(const std::string& name) {
  std::string ext = ExtractFileExt(ExtractFileName(name));
  if (ext.empty()) return name;
  auto at = name.find(ext);
  return name.substr(0, at) + name.substr(at + ext.size());
}

void CreateDirectories(const std::string& path) {
  TStringList parts;
  SplitToList(path, "/", parts);
  std::string prefix;
  for (int i = 0; i < parts.Count(); ++i) {
    prefix = i == 0 ? parts[0] : prefix + "/" + parts[i];
    if (prefix.empty() || DirectoryExists(prefix)) continue;
    CreateDir(prefix);  // failures are skipped
  }
}

std::string GetAppDataFolder() { return GetAppDataPath(); }
std::string GetMyDocumentsFolder() { return GetDocumentsPath(); }

std::string GetAppDataSubFolder(const std::string& name) {
  std::string folder = GetAppDataFolder() + "/" + name;
  if (const std::string other = OtherUsersFolderText(folder); !other.empty())
    throw Exception("Cannot create \"" + folder + "\". " + other);
  if (!DirectoryExists(folder) && !ForceDirectories(folder)) throw Exception("Cannot create \"" + folder + "\"");
  return IncludeTrailingPathDelimiter(folder);
}

std::string ProposedAppDataSubFolder(const std::string& name) {
  try {
    return GetAppDataSubFolder(name);
  } catch (const Exception&) {
    return IncludeTrailingPathDelimiter(GetAppDataFolder() + "/" + name);
  }
}

std::string ForceOwnFolder(const std::string& folder) {
  if (std::string other = OtherUsersFolderText(folder); !other.empty()) return other;
  if (DirectoryExists(folder)) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (DirectoryExists(folder)) return {};
  return SysErrorMessage(ec ? ec.value() : EACCES);
}

std::string GetExceptionLogFile(const std::string& name) { return GetAppDataSubFolder(name) + "exception.log"; }

std::string RunCommand(const std::vector<std::string>& arguments, const std::string& workingFolder) {
  if (arguments.empty()) return "";
  int pipeFd[2];
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  SetChildSignals(attr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipeFd[1]);
  if (rc != 0) {
    ::close(pipeFd[0]);
    return "";
  }
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFd[0]);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return DecodeTextBytes(out);
}

std::string RunCommand(const std::string& commandLine, const std::string& workingFolder) {
  return RunCommand(std::vector<std::string>{"/bin/sh", "-c", commandLine}, workingFolder);
}

bool IsPortListening(int port) {
  if (port <= 0 || port > 65535) return false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0;
  ::close(fd);
  return taken;
}
