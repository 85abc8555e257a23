#include "database/UBlobUnloadOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/CompanionFiles.h"
#include "platform/rtl/FolderWalk.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

struct TLobFileRun {
  // The row subfolders opened, by path.
  std::map<std::string, std::shared_ptr<const TTargetFolder>> Folders;
  // The files written, by device and inode, with the value each holds (its
  // writer, the item's folder, the row and the column).
  std::map<std::pair<dev_t, ino_t>, std::string> Made;
  // The folders told to the files of a target (TCompanionFiles::NoteFolder).
  std::set<std::tuple<dev_t, ino_t, const TCompanionFiles*>> Noted;
};

std::shared_ptr<TLobFileRun> NewLobFileRun() { return std::make_shared<TLobFileRun>(); }

namespace {

std::string Digits8(long long n) {
  std::string digits = std::to_string(n);
  return digits.size() < 8 ? std::string(8 - digits.size(), '0') + digits : digits;
}

std::string RootFolder(const std::string& root) {
  std::string r = root;
  for (char& c : r)
    if (c == '\\') c = '/';
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

[[noreturn]] void RefuseFolder(const std::string& path, const std::string& reason) {
  throw EFCreateError("Cannot create folder \"" + path + "\". " + reason);
}

// A folder opened for the names in it, as the folder of its files ("<path>/x").
std::shared_ptr<const TTargetFolder> Held(int fd, const std::string& path) {
  return std::make_shared<const TTargetFolder>(fd, path + "/x");
}

// The root, made in the folder above it when missing (one level; `made`
// tells whether it was): the way to it is walked as FolderWalk.h tells, so
// another user's link on it (or at the root's own name) in a shared folder
// is not followed. `above` receives the folder above it.
std::shared_ptr<const TTargetFolder> OpenRoot(const std::string& root, bool& made,
                                              std::shared_ptr<const TTargetFolder>& above) {
  if (root.empty()) throw EInOutError("Can not create folder \"\"", ENOENT);
  const std::size_t slash = root.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : root.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? root : root.substr(slash + 1);
  std::string refused;
  const int up = OpenFolderGuarded(AT_FDCWD, "", parent, &refused);
  if (up < 0) {
    const int err = errno;
    if (err == EACCES && !refused.empty()) RefuseFolder(root, refused);
    throw EInOutError("Can not create folder \"" + root + "\"", err);
  }
  above = std::make_shared<const TTargetFolder>(up, root);
  std::vector<TMadeFolder> madeFolders;
  const int fd = OpenFolderGuarded(up, parent, name, &refused, true, 0777, &madeFolders);
  if (fd < 0) {
    const int err = errno;
    if (err == EACCES && !refused.empty()) RefuseFolder(root, refused);
    throw EInOutError("Can not create folder \"" + root + "\"", err);
  }
  made = !madeFolders.empty();
  return Held(fd, root);
}

// A folder the unload makes itself in the folder `in` (opened before), made
// when missing (`made` tells whether it was): a link at its name is not
// followed, and another user's folder where the sticky bit holds them (as
// another user's file there) is not taken. Answers the folder opened, and
// in `st` what fstat tells of it.
std::shared_ptr<const TTargetFolder> MakeOwnFolder(const TTargetFolder& in, const std::string& path, bool& made,
                                                   struct stat& st) {
  const std::string name = ExtractFileName(path);
  made = ::mkdirat(in.Handle(), name.c_str(), 0777) == 0;
  if (!made && errno != EEXIST) throw EInOutError("Can not create folder \"" + path + "\"", errno);
  if (::fstatat(in.Handle(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    throw EInOutError("Can not create folder \"" + path + "\"", errno);
  if (!S_ISDIR(st.st_mode)) RefuseFolder(path, "It is " + FileKindName(st.st_mode) + ", not a folder.");
  if (struct stat folder; st.st_uid != ::geteuid() && ::fstat(in.Handle(), &folder) == 0 &&
                          (folder.st_mode & S_ISVTX) &&
                          (::geteuid() == 0 ? (folder.st_mode & S_IWOTH) != 0 : folder.st_uid != ::geteuid()))
    RefuseFolder(path, "It belongs to another user (uid " + std::to_string(st.st_uid) + ").");
  const int fd = ::openat(in.Handle(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw EInOutError("Can not create folder \"" + path + "\"", errno);
  struct stat now;
  // Only the very folder checked is written in.
  if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    ::close(fd);
    throw EFolderMoved(FolderMovedText(path + "/x"));
  }
  return Held(fd, path);
}

[[noreturn]] void RefuseFile(const std::string& path, const std::string& reason) {
  throw EFCreateError("Cannot create file \"" + path + "\". " + reason);
}

}  // namespace

std::vector<std::string> LobFileNameParts(const std::vector<std::string>& names) {
  std::vector<std::string> parts;
  std::vector<bool> own;
  for (const std::string& name : names) {
    std::string part = SafeLobFileNamePart(name);
    if (part == ".") part = "_";
    own.push_back(!name.empty() && part == name);
    parts.push_back(std::move(part));
  }
  return UniqueNames(parts, {}, own);
}

std::string SafeLobFileNamePart(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
  for (size_t p = out.find(".."); p != std::string::npos; p = out.find("..", p)) out.replace(p, 2, "__");
  return out;
}

void TBlobUnloadOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TLobConvertOptions::SaveToFile(fileName, section);
  TIniFile ini(fileName);
  ini.WriteBool(section, "ToSeparateFile", ToSeparateFile);
  ini.WriteString(section, "FolderRoot", FolderRoot);
  ini.WriteInteger(section, "FolderFileCount", FolderFileCount);
}

void TBlobUnloadOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TLobConvertOptions::LoadFromFile(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  ToSeparateFile = ini.ReadBool(section, "ToSeparateFile", false);
  FolderRoot = ini.ReadString(section, "FolderRoot", "");
  // 0 stands for 1000, as the option page shows it.
  FolderFileCount = ReadIntegerInRange(ini, section, "FolderFileCount", 1000, 0, INT32_MAX);
}

bool TBlobUnloadOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TBlobUnloadOptions>(other);
  return ToSeparateFile == o.ToSeparateFile && FolderRoot == o.FolderRoot && FolderFileCount == o.FolderFileCount &&
         TLobConvertOptions::SameAs(other);
}

void TBlobUnloadOptions::Assign(TLobConvertOptions* other) {
  TLobConvertOptions::Assign(other);
  if (auto* o = dynamic_cast<TBlobUnloadOptions*>(other)) {
    ToSeparateFile = o->ToSeparateFile;
    FolderRoot = o->FolderRoot;
    FolderFileCount = o->FolderFileCount;
  }
}

std::string TBlobUnloadOptions::GetLobFilePath(int rowIndex) const {
  const int perFolder = FolderFileCount >= 1 ? FolderFileCount : 1000;
  return RootFolder(FolderRoot) + "/" + (ItemFolder.empty() ? std::string() : ItemFolder + "/") +
         Digits8(rowIndex / perFolder) + "/" + Digits8(rowIndex);
}

std::string TBlobUnloadOptions::WriteLobFile(int rowIndex, const std::string& column, std::string_view bytes) {
  if (!Run) Run = std::make_shared<TLobFileRun>();
  const int perFolder = FolderFileCount >= 1 ? FolderFileCount : 1000;
  const std::string root = RootFolder(FolderRoot);
  const std::string base = root + "/" + (ItemFolder.empty() ? std::string() : ItemFolder + "/");
  const std::string folderPath = base + Digits8(rowIndex / perFolder);
  std::shared_ptr<const TTargetFolder>& folder = Run->Folders[folderPath];
  struct stat folderState {};
  if (!folder || !folder->AtItsPath() ||
      (Companions && (::fstat(folder->Handle(), &folderState) != 0 ||
                      !Run->Noted.count({folderState.st_dev, folderState.st_ino, Companions.get()})))) {
    folder.reset();
    // The root is the user's, as a target's folder is; what is made below it
    // is the unload's own. The folders made go again when the files staged
    // for the target do.
    bool madeRoot = false, madeItem = false, madeRow = false;
    std::shared_ptr<const TTargetFolder> aboveRoot;
    const std::shared_ptr<const TTargetFolder> rootFolder = OpenRoot(root, madeRoot, aboveRoot);
    std::shared_ptr<const TTargetFolder> itemFolder = rootFolder;
    struct stat itemState {
    }, checked{};
    if (!ItemFolder.empty()) itemFolder = MakeOwnFolder(*rootFolder, root + "/" + ItemFolder, madeItem, itemState);
    auto opened = MakeOwnFolder(*itemFolder, folderPath, madeRow, checked);
    if (Companions) {
      // A folder made goes again in the folder above it as opened, wherever
      // that is by then.
      const auto note = [&](const std::string& path, const struct stat& state, bool made,
                            std::shared_ptr<const TTargetFolder> above,
                            std::shared_ptr<const TTargetFolder> in = nullptr) {
        if (Run->Noted.insert({state.st_dev, state.st_ino, Companions.get()}).second)
          Companions->NoteFolder(path, state, made, std::move(in), std::move(above));
      };
      // The files of the run placed with an earlier target are its own, and
      // so are those placed with this one, once they are.
      Companions->SetOwnFile([run = Run](const struct stat& at) {
        return run->Made.count({at.st_dev, at.st_ino}) > 0;
      });
      Companions->SetOnPlaced([run = Run](const struct stat& file, const std::string& tag) {
        run->Made[{file.st_dev, file.st_ino}] = tag;
      });
      struct stat rootState {};
      if (::fstat(rootFolder->Handle(), &rootState) == 0) note(root, rootState, madeRoot, aboveRoot);
      if (!ItemFolder.empty()) note(root + "/" + ItemFolder, itemState, madeItem, rootFolder);
      note(folderPath, checked, madeRow, itemFolder, opened);
    }
    folder = std::move(opened);
  }
  const std::string stem = Digits8(rowIndex) + "." + column;
  // The value, as the writer of the item (these options) tells it from the others.
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(this)) + '\n' + ItemFolder + '\n' +
                            std::to_string(rowIndex) + '\n' + column;
  std::string name;
  struct stat st;
  bool exists = false, same = false;
  if (Companions && ::fstat(folder->Handle(), &folderState) != 0) RefuseFile(folderPath, SysErrorMessage(errno));
  for (int n = 1;; ++n) {
    name = stem + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".blob";
    // A name this run staged a file for is its own: the same value takes it
    // again, another value a name of its own.
    if (const std::string* staged = Companions ? Companions->StagedTag(folderState, name) : nullptr) {
      if (*staged == value) break;
      continue;
    }
    if (::fstatat(folder->Handle(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) RefuseFile(folderPath + "/" + name, SysErrorMessage(errno));
      break;
    }
    // A file of this run is never written over by another value: that takes
    // a name of its own. The same value read again replaces its own file.
    const auto made = Run->Made.find({st.st_dev, st.st_ino});
    if (made == Run->Made.end() || made->second == value) {
      exists = true;
      same = made != Run->Made.end();
      break;
    }
  }
  const std::string path = folderPath + "/" + name;
  if (exists && !same) {
    // As a target: only a regular file is replaced, one that a new file can
    // replace, and it is kept as "<name>.bak" in a place that takes it.
    if (!S_ISREG(st.st_mode)) RefuseFile(path, NotRegularFileText(FileKindName(st.st_mode)));
    if (const std::string reason = TargetReplaceErrorText(*folder, path); !reason.empty()) RefuseFile(path, reason);
    struct stat bak;
    if (::fstatat(folder->Handle(), (name + ".bak").c_str(), &bak, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(bak.st_mode))
        throw EFCreateError(BackupFailureText(path, NotRegularFileText(FileKindName(bak.st_mode))));
      if (bak.st_uid != ::geteuid())
        throw EFCreateError(
            BackupFailureText(path, "It belongs to another user (uid " + std::to_string(bak.st_uid) + ")."));
    } else if (errno == ENAMETOOLONG) {
      throw EFCreateError(BackupFailureText(path, SysErrorMessage(errno)));
    }
  }
  try {
    auto file = std::make_unique<TAtomicFile>(path, 0666, false, folder);
    file->Write(bytes.data(), bytes.size());
    struct stat made;
    if (::fstat(file->Handle(), &made) != 0) RefuseFile(path, SysErrorMessage(errno));
    if (Companions) {
      // Complete on disk now; it takes its name with the target.
      Companions->Stage(std::move(file), made, value);
      return path;
    }
    file->CommitWithBackup([&](const struct stat& at) {
      const auto own = Run->Made.find({at.st_dev, at.st_ino});
      return own != Run->Made.end() && own->second == value;
    });
    if (same) Run->Made.erase({st.st_dev, st.st_ino});  // replaced: gone
    Run->Made[{made.st_dev, made.st_ino}] = value;
  } catch (const EFolderMoved&) {
    throw;
  } catch (const EInOutError& e) {
    RefuseFile(path, SysErrorMessage(e.ErrorCode));
  }
  return path;
}
