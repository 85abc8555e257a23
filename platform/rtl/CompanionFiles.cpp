#include "platform/rtl/CompanionFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <utility>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/AtomicFileSteps.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"

namespace {

constexpr std::string_view kJournalSuffix = ".kxjnl";
constexpr std::string_view kCopySuffix = ".kxcpy";
constexpr std::string_view kJournalHead = "KXJNL 1\n";

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int LstatAt(int dir, const std::string& name, struct stat& st) {
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

// A text field of a journal line: its length, ":", its bytes.
std::string Field(const std::string& text) { return " " + std::to_string(text.size()) + ":" + text; }
std::string Number(unsigned long long n) { return " " + std::to_string(n); }

// Reads the fields of a journal written by the functions above.
class TJournalReader {
public:
  explicit TJournalReader(std::string_view text) : FText(text) {}
  bool AtEnd() const { return FPos >= FText.size(); }
  // The tag of the next line ('D', 'E', 'P', 'C'); 0 at the end.
  char Tag() {
    if (AtEnd()) return 0;
    return FText[FPos++];
  }
  bool Number(unsigned long long& n) {
    if (!Space()) return false;
    const char* end = FText.data() + FText.size();
    const auto [at, ec] = std::from_chars(FText.data() + FPos, end, n);
    if (ec != std::errc()) return false;
    FPos = static_cast<std::size_t>(at - FText.data());
    return true;
  }
  bool Text(std::string& text) {
    unsigned long long size = 0;
    if (!Number(size) || FPos >= FText.size() || FText[FPos] != ':' || FText.size() - FPos - 1 < size) return false;
    text.assign(FText.substr(FPos + 1, static_cast<std::size_t>(size)));
    FPos += 1 + static_cast<std::size_t>(size);
    return true;
  }
  // The end of a line.
  bool LineEnd() {
    if (FPos >= FText.size() || FText[FPos] != '\n') return false;
    ++FPos;
    return true;
  }

private:
  bool Space() {
    if (FPos >= FText.size() || FText[FPos] != ' ') return false;
    ++FPos;
    return true;
  }
  std::string_view FText;
  std::size_t FPos = 0;
};

// One file of a journal, as the next run reads it.
struct TJournalEntry {
  std::size_t Folder = 0;
  struct stat New {};
  bool HadName = false, HadBak = false;
  std::string Name, KeptName, KeptBak;
};

// Puts back, in the folder `dir`, the name and the backup of one file as they
// were before the run: the copies of what they held take them again; a file
// the run placed where nothing was goes (`placed`, what it is).
void PutBackEntry(int dir, const std::string& name, bool hadName, bool hadBak, const std::string& keptName,
                  const std::string& keptBak, dev_t placedDev, ino_t placedIno) {
  using namespace AtomicSteps;
  const std::string bak = name + ".bak";
  struct stat st;
  if (hadName) {
    // The copies were all made before anything took a name: no copy, nothing placed.
    if (!keptName.empty() && LstatAt(dir, keptName, st) == 0) RenameAt(dir, keptName, name);
  } else if (LstatAt(dir, name, st) == 0 && st.st_dev == placedDev && st.st_ino == placedIno) {
    UnlinkAt(dir, name);
  }
  if (hadBak) {
    if (!keptBak.empty() && LstatAt(dir, keptBak, st) == 0) RenameAt(dir, keptBak, bak);
  } else if (hadName) {
    // The backup the placement made of the earlier file goes.
    struct stat was, kept;
    if (LstatAt(dir, bak, kept) == 0 && LstatAt(dir, name, was) == 0 && SameContent(dir, bak, kept, name, was))
      UnlinkAt(dir, bak);
  }
}

// Removes a folder the run made, while it is the one made and holds nothing.
void RemoveMadeFolder(const std::string& path, dev_t dev, ino_t ino) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dev && st.st_ino == ino)
    ::rmdir(path.c_str());
}

// The same in the folder `dir` (as opened), by its name there.
void RemoveMadeFolderIn(int dir, const std::string& name, dev_t dev, ino_t ino) {
  struct stat st;
  if (!name.empty() && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
      st.st_dev == dev && st.st_ino == ino)
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

[[noreturn]] void RaiseCreate(const std::string& file, int code) {
  throw EInOutError("Cannot create file \"" + file + "\". " + SysErrorMessage(code), code);
}

}  // namespace

bool IsCompanionJournalName(const std::string& name, int* pid) {
  std::string_view n = name;
  if (n.size() <= kJournalSuffix.size() || n.front() != '.' || !EndsStr(std::string(kJournalSuffix), name))
    return false;
  n.remove_suffix(kJournalSuffix.size());
  // ".<target>.<pid>.<n>": the last two parts are numbers.
  const std::size_t counterDot = n.rfind('.');
  if (counterDot == std::string_view::npos || counterDot + 1 == n.size()) return false;
  const std::size_t pidDot = n.rfind('.', counterDot - 1);
  if (pidDot == std::string_view::npos || pidDot < 2 || pidDot + 1 == counterDot) return false;
  for (std::size_t i = pidDot + 1; i < n.size(); ++i)
    if (i != counterDot && (n[i] < '0' || n[i] > '9')) return false;
  unsigned long process = 0;
  if (std::from_chars(n.data() + pidDot + 1, n.data() + counterDot, process).ec != std::errc() || process == 0 ||
      process > 0x7fffffffUL)
    return false;
  if (pid) *pid = static_cast<int>(process);
  return true;
}

TCompanionFiles::~TCompanionFiles() { Undo(); }

void TCompanionFiles::SetTarget(std::shared_ptr<const TTargetFolder> folder, const std::string& target) {
  FFolder = std::move(folder);
  FTarget = target;
}

void TCompanionFiles::OpenJournal() {
  if (FJournalFd >= 0) return;
  if (!FFolder)
    throw EInOutError("Cannot create file \"" + FTarget + "\". I/O error " + std::to_string(EINVAL), EINVAL);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = AtomicSteps::NewTempName(ExtractFileName(FTarget), kJournalSuffix);
    const int fd = AtomicSteps::CreateAt(FFolder->Handle(), name, 0600);
    if (fd >= 0) {
      FJournalFd = fd;
      FJournal = std::move(name);
      Append(std::string(kJournalHead));
      return;
    }
    if (errno != EEXIST) RaiseCreate(FTarget, errno);
  }
  RaiseCreate(FTarget, EEXIST);
}

void TCompanionFiles::Append(const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(FJournalFd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseCreate(FTarget, errno);
    done += static_cast<std::size_t>(n);
  }
}

void TCompanionFiles::DropJournal() noexcept {
  if (FJournalFd >= 0) ::close(FJournalFd);
  FJournalFd = -1;
  if (!FJournal.empty() && FFolder) AtomicSteps::UnlinkAt(FFolder->Handle(), FJournal);
  FJournal.clear();
}

void TCompanionFiles::NoteFolder(const std::string& path, const struct stat& st, bool made,
                                 std::shared_ptr<const TTargetFolder> opened,
                                 std::shared_ptr<const TTargetFolder> above) {
  OpenJournal();
  const std::string whole = !path.empty() && path[0] == '/' ? path : GetCurrentDir() + "/" + path;
  Append(std::string("D") + Number(made ? 1 : 0) + Number(st.st_dev) + Number(st.st_ino) + Field(whole) + "\n");
  FFolders.push_back({whole, st.st_dev, st.st_ino, made, std::move(opened), std::move(above)});
}

std::size_t TCompanionFiles::FolderOf(const struct stat& st) const {
  for (std::size_t i = FFolders.size(); i-- > 0;)
    if (FFolders[i].Dev == st.st_dev && FFolders[i].Ino == st.st_ino && FFolders[i].Opened) return i;
  return FFolders.size();
}

void TCompanionFiles::Stage(std::unique_ptr<TAtomicFile> file, const struct stat& made, const std::string& tag) {
  struct stat folder;
  if (::fstat(file->Folder().Handle(), &folder) != 0) RaiseCreate(file->Target(), errno);
  const std::size_t at = FolderOf(folder);
  if (at == FFolders.size()) RaiseCreate(file->Target(), EINVAL);  // a folder never told
  const std::string name = ExtractFileName(file->Target());
  // Whole on disk from here; the entry keeps its names only.
  std::string temp = file->Detach();
  file.reset();
  const auto key = std::make_pair(at, name);
  if (const auto found = FIndex.find(key); found != FIndex.end()) {
    // The same name again: the later file is the one that takes it.
    TEntry& entry = FStaged[found->second];
    AtomicSteps::UnlinkAt(FFolders[at].Opened->Handle(), entry.Temp);
    entry.Temp = std::move(temp);
    entry.Dev = made.st_dev;
    entry.Ino = made.st_ino;
    entry.Tag = tag;
    return;
  }
  TEntry entry;
  entry.Folder = at;
  entry.Name = name;
  entry.Temp = std::move(temp);
  entry.Dev = made.st_dev;
  entry.Ino = made.st_ino;
  entry.Tag = tag;
  FIndex.emplace(key, FStaged.size());
  FStaged.push_back(std::move(entry));
}

const std::string* TCompanionFiles::StagedTag(const struct stat& folder, const std::string& name) const {
  const std::size_t at = FolderOf(folder);
  if (at == FFolders.size()) return nullptr;
  const auto found = FIndex.find(std::make_pair(at, name));
  return found == FIndex.end() ? nullptr : &FStaged[found->second].Tag;
}

void TCompanionFiles::Place(const struct stat& newTarget) {
  if (FStaged.empty()) return;
  // A stop request that would end the process waits for the target's commit
  // (which holds it too) and for the files' part before it.
  TStopSignalHold hold;
  FPlacing = true;
  // What stands at each name and its backup's now, and where their copies go.
  std::string lines;
  for (TEntry& e : FStaged) {
    const int dir = FFolders[e.Folder].Opened->Handle();
    struct stat st;
    e.HadName = LstatAt(dir, e.Name, st) == 0;
    e.HadBak = LstatAt(dir, e.Name + ".bak", st) == 0;
    e.KeptName = e.HadName ? AtomicSteps::NewTempName(e.Name, kCopySuffix) : std::string();
    e.KeptBak = e.HadBak ? AtomicSteps::NewTempName(e.Name + ".bak", kCopySuffix) : std::string();
    lines += std::string("E") + Number(e.Folder) + Number(e.Dev) + Number(e.Ino) + Number(e.HadName ? 1 : 0) +
             Number(e.HadBak ? 1 : 0) + Field(e.Name) + Field(e.KeptName) + Field(e.KeptBak) + "\n";
  }
  // The journal holds all of it, and the target's new file, before any copy
  // is made: a run killed from here on is put right by the next one.
  Append(lines + "P" + Number(newTarget.st_dev) + Number(newTarget.st_ino) + "\n");
  if (::fdatasync(FJournalFd) != 0 && errno != EINVAL && errno != EROFS) RaiseCreate(FTarget, errno);
  for (TEntry& e : FStaged) {
    const TTargetFolder& folder = *FFolders[e.Folder].Opened;
    const int dir = folder.Handle();
    for (const auto& [had, from, to] :
         {std::make_tuple(e.HadName, e.Name, e.KeptName), std::make_tuple(e.HadBak, e.Name + ".bak", e.KeptBak)}) {
      if (!had) continue;
      struct stat st;
      int err = LstatAt(dir, from, st) == 0 ? AtomicSteps::KeepAs(dir, from, st, to) : errno;
      if (err != 0) {
        Undo();
        RaiseCreate(folder.Path() + e.Name, err);
      }
    }
    e.Kept = true;
  }
  for (TEntry& e : FStaged) {
    const std::shared_ptr<const TTargetFolder>& folder = FFolders[e.Folder].Opened;
    const std::string path = folder->Path() + e.Name;
    try {
      // Its temporary name is the entry's to remove until it took its name.
      std::unique_ptr<TAtomicFile> file = TAtomicFile::Resume(folder, path, e.Temp);
      try {
        file->CommitWithBackup(FOwnFile);
      } catch (...) {
        file->Detach();
        throw;
      }
    } catch (const EFolderMoved& x) {
      Undo();
      throw EInOutError(FolderMovedText(path), x.ErrorCode);
    } catch (const EInOutError& x) {
      Undo();
      throw EInOutError(CommitFailureText(path, x.ErrorCode), x.ErrorCode);
    } catch (const Exception& x) {
      Undo();
      throw EInOutError(x.Message(), EIO);
    }
    e.Placed = true;
  }
}

void TCompanionFiles::Confirm() {
  if (!FStaged.empty()) {
    // Written down first: from here the next run keeps the files where they are.
    try {
      Append("C\n");
    } catch (const EInOutError&) {
      // The target's name holding the new file tells the same.
    }
    for (TEntry& e : FStaged) {
      const int dir = FFolders[e.Folder].Opened->Handle();
      for (const std::string& copy : {e.KeptName, e.KeptBak})
        if (!copy.empty()) AtomicSteps::UnlinkAt(dir, copy);
      if (FOnPlaced) {
        struct stat placed {};
        placed.st_dev = e.Dev;
        placed.st_ino = e.Ino;
        FOnPlaced(placed, e.Tag);
      }
    }
  }
  DropJournal();
  FStaged.clear();
  FIndex.clear();
  FFolders.clear();
  FPlacing = false;
}

void TCompanionFiles::Undo() noexcept {
  // The files placed take back what their names held; the copies go; the
  // files not placed go with their temporary names.
  for (TEntry& e : FStaged) {
    const int dir = FFolders[e.Folder].Opened->Handle();
    if (e.Placed)
      PutBackEntry(dir, e.Name, e.HadName, e.HadBak, e.KeptName, e.KeptBak, e.Dev, e.Ino);
    else
      AtomicSteps::UnlinkAt(dir, e.Temp);
    if (e.Kept || FPlacing)
      for (const std::string& copy : {e.KeptName, e.KeptBak})
        if (!copy.empty()) AtomicSteps::UnlinkAt(dir, copy);
  }
  FStaged.clear();
  FIndex.clear();
  // Folders the run made go again, the deepest first, while they hold nothing.
  for (auto it = FFolders.rbegin(); it != FFolders.rend(); ++it) {
    if (!it->Made) continue;
    if (it->Above)
      RemoveMadeFolderIn(it->Above->Handle(), ExtractFileName(it->Path), it->Dev, it->Ino);
    else
      RemoveMadeFolder(it->Path, it->Dev, it->Ino);
  }
  FFolders.clear();
  DropJournal();
  FPlacing = false;
}

bool RecoverCompanionFiles(int dir, const std::string& journal, const std::string& target) {
  int pid = 0;
  if (!IsCompanionJournalName(journal, &pid)) return false;
  const int fd = ::openat(dir, journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!StartsStr(std::string(kJournalHead), text)) return false;  // no journal of this program
  struct TFolderLine {
    bool Made = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
    std::string Path;
    int Fd = -1;
  };
  std::vector<TFolderLine> folders;
  std::vector<TJournalEntry> entries;
  bool placing = false, confirmed = false;
  struct stat newTarget {};
  // A line cut off by the kill ends what is read.
  TJournalReader reader(std::string_view(text).substr(kJournalHead.size()));
  for (bool ok = true; ok && !reader.AtEnd();) {
    unsigned long long a = 0, b = 0, c = 0, d = 0;
    switch (reader.Tag()) {
      case 'D': {
        TFolderLine f;
        ok = reader.Number(a) && reader.Number(b) && reader.Number(c) && reader.Text(f.Path) && reader.LineEnd();
        f.Made = a != 0;
        f.Dev = static_cast<dev_t>(b);
        f.Ino = static_cast<ino_t>(c);
        if (ok) folders.push_back(std::move(f));
        break;
      }
      case 'E': {
        TJournalEntry entry;
        unsigned long long folder = 0;
        ok = reader.Number(folder) && reader.Number(a) && reader.Number(b) && reader.Number(c) && reader.Number(d) &&
             reader.Text(entry.Name) && reader.Text(entry.KeptName) && reader.Text(entry.KeptBak) && reader.LineEnd();
        entry.Folder = static_cast<std::size_t>(folder);
        entry.New.st_dev = static_cast<dev_t>(a);
        entry.New.st_ino = static_cast<ino_t>(b);
        entry.HadName = c != 0;
        entry.HadBak = d != 0;
        if (ok) entries.push_back(std::move(entry));
        break;
      }
      case 'P':
        ok = reader.Number(a) && reader.Number(b) && reader.LineEnd();
        if (ok) {
          placing = true;
          newTarget.st_dev = static_cast<dev_t>(a);
          newTarget.st_ino = static_cast<ino_t>(b);
        }
        break;
      case 'C':
        ok = reader.LineEnd();
        confirmed = ok;
        break;
      default: ok = false;
    }
  }
  // The folders as the journal names them, only where they are the very ones.
  for (TFolderLine& f : folders) {
    f.Fd = ::open(f.Path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (f.Fd >= 0 && (::fstat(f.Fd, &st) != 0 || st.st_dev != f.Dev || st.st_ino != f.Ino)) {
      ::close(f.Fd);
      f.Fd = -1;
    }
  }
  // Where the target's name holds the new file, the run's files stay placed.
  struct stat at;
  const bool kept = placing &&
                    (confirmed || (LstatAt(dir, ExtractFileName(target), at) == 0 && SameFile(at, newTarget)));
  if (placing)
    for (const TJournalEntry& entry : entries) {
      if (entry.Folder >= folders.size() || folders[entry.Folder].Fd < 0) continue;
      const int in = folders[entry.Folder].Fd;
      if (!kept)
        PutBackEntry(in, entry.Name, entry.HadName, entry.HadBak, entry.KeptName, entry.KeptBak, entry.New.st_dev,
                     entry.New.st_ino);
      for (const std::string& copy : {entry.KeptName, entry.KeptBak})
        if (!copy.empty()) AtomicSteps::UnlinkAt(in, copy);
    }
  for (const TFolderLine& f : folders)
    if (f.Fd >= 0) AtomicSteps::RemoveTempFilesOf(f.Fd, pid);
  if (!kept)
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
      if (it->Made) RemoveMadeFolder(it->Path, it->Dev, it->Ino);
  for (const TFolderLine& f : folders)
    if (f.Fd >= 0) ::close(f.Fd);
  return AtomicSteps::UnlinkAt(dir, journal) == 0;
}
