#include "platform/rtl/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "platform/rtl/AtomicFileSteps.h"
#include "platform/rtl/CompanionFiles.h"
#include "platform/rtl/FolderWalk.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr std::string_view kTempSuffix = ".kxtmp";
// An older backup moved aside while a commit puts the previous target at the
// backup's name: the clean-up of an ended process puts it back, or removes it
// once the new file has taken the target's place (see RemoveStaleTempFiles).
constexpr std::string_view kAsideSuffix = ".kxold";
static_assert(kAsideSuffix.size() == kTempSuffix.size());

// The longest target name a temporary name holds whole: the dots, a process
// id and a counter (at most ten digits each) and the suffix take the rest.
constexpr std::size_t kMaxStem = NAME_MAX - (1 + 1 + 10 + 1 + 10 + kTempSuffix.size());
// A longer name keeps this many bytes at most, then "~" and 16 hex digits.
constexpr std::size_t kCutStem = kMaxStem - 17;

std::atomic<unsigned> gTempCounter{0};

[[noreturn]] void RaiseIOError(int code) { throw EInOutError("I/O error " + std::to_string(code), code); }

std::function<void(const char*)>& StepHook() {
  static std::function<void(const char*)> hook;
  return hook;
}

void Step(const char* step) {
  if (const auto& hook = StepHook()) hook(step);
}

// The calls that give a file of a folder a name or take one away, each
// named to the hook first. Names are relative to the folder `dir` (AT_FDCWD:
// paths as they are).
int RenameAt(int dir, const std::string& from, const std::string& to, unsigned flags = 0) {
  Step(flags == RENAME_NOREPLACE ? "rename-noreplace" : flags == RENAME_EXCHANGE ? "exchange" : "rename");
  return ::renameat2(dir, from.c_str(), dir, to.c_str(), flags);
}

int LinkAt(int dir, const std::string& from, const std::string& to) {
  Step("link");
  return ::linkat(dir, from.c_str(), dir, to.c_str(), 0);
}

int SymlinkAt(const std::string& text, int dir, const std::string& name) {
  Step("symlink");
  return ::symlinkat(text.c_str(), dir, name.c_str());
}

int UnlinkAt(int dir, const std::string& name) {
  Step("unlink");
  return ::unlinkat(dir, name.c_str(), 0);
}

int CreateAt(int dir, const std::string& name, mode_t mode) {
  Step("create");
  return ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

// lstat of a name in the folder.
int LstatAt(int dir, const std::string& name, struct stat& st) {
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

// Takes the number that ends at `end` (exclusive) and follows a dot; `end`
// then points at that dot.
bool TakeNumberBefore(std::string_view name, std::size_t& end, unsigned long& value) {
  std::size_t start = end;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (start == end || start == 0 || name[start - 1] != '.') return false;
  if (std::from_chars(name.data() + start, name.data() + end, value).ec != std::errc()) return false;
  end = start - 1;
  return true;
}

// The path of a new temporary name of the target (not yet made).
std::string NewTempName(const std::string& target, std::string_view suffix = kTempSuffix) {
  return ExtractFilePath(target) + "." + AtomicTempStem(ExtractFileName(target)) + "." + std::to_string(::getpid()) +
         "." + std::to_string(gTempCounter.fetch_add(1)) + std::string(suffix);
}

// Copies the regular file that `expected` describes (read without following
// a link; ESTALE when the name no longer names that file) to a new file of
// the name. With `exact` the copy is made owner-only and given `mode` once
// complete, else made with `mode` as the umask leaves it. Answers 0 or the
// system's error number (EEXIST when the name is taken); a failed copy is
// removed.
int CopyRegularFile(int dir, const std::string& from, const struct stat& expected, const std::string& to, mode_t mode,
                    bool exact) {
  const int in = ::openat(dir, from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return errno;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != expected.st_dev || st.st_ino != expected.st_ino) {
    ::close(in);
    return ESTALE;
  }
  const int out = CreateAt(dir, to, exact ? 0600 : mode);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return err;
  }
  int err = 0;
  char buf[65536];
  while (err == 0) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && err == 0;) {
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w >= 0)
        done += w;
      else if (errno != EINTR)
        err = errno;
    }
  }
  if (err == 0 && ::fsync(out) != 0 && errno != EINVAL && errno != EROFS) err = errno;
  if (err == 0 && exact && ::fchmod(out, mode) != 0) err = errno;
  if (::close(out) != 0 && err == 0) err = errno;
  ::close(in);
  if (err != 0) UnlinkAt(dir, to);
  return err;
}

// Makes `name` hold what `st` describes of `fileName` (a regular file or a
// symbolic link): a link as a link to the same place (`linkTo`), the user's
// own file as a hard link (a copy where links are impossible), another
// user's file as a copy, never a link. Answers 0 or the system's error number.
int KeepAs(int dir, const std::string& fileName, const struct stat& st, const std::string& linkTo,
           const std::string& name) {
  if (S_ISLNK(st.st_mode)) return SymlinkAt(linkTo, dir, name) == 0 ? 0 : errno;
  if (st.st_uid == ::geteuid()) {
    if (LinkAt(dir, fileName, name) == 0) {
      // What the name held when it was looked at, not what took its place since.
      struct stat now;
      if (LstatAt(dir, name, now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) return 0;
      UnlinkAt(dir, name);
      return ESTALE;
    }
    if (errno == EEXIST || errno == ENOENT) return errno;
    // No hard link here: a copy with the file's own permission bits.
    return CopyRegularFile(dir, fileName, st, name, st.st_mode & 0777, true);
  }
  // The copy of another user's file is no more open than a new file of the
  // user, as the umask leaves it.
  return CopyRegularFile(dir, fileName, st, name, st.st_mode & 0777, false);
}

// Keeps what `st` describes of `fileName` under a new temporary name of
// `target` (the file itself when not given), answered in `kept` (see KeepAs).
// Answers 0 or the system's error number, with nothing made.
int KeepUnderTempName(int dir, const std::string& fileName, const struct stat& st, std::string& kept,
                      const std::string& target = {}) {
  std::string linkTo;
  if (S_ISLNK(st.st_mode)) {
    linkTo.resize(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    const ssize_t n = ::readlinkat(dir, fileName.c_str(), linkTo.data(), linkTo.size());
    if (n < 0) return errno;
    linkTo.resize(static_cast<std::size_t>(n));
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = NewTempName(target.empty() ? fileName : target);
    const int err = KeepAs(dir, fileName, st, linkTo, name);
    if (err == 0) kept = std::move(name);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// Why `bak` cannot take a backup: another user's file is never replaced, and
// only a regular file or a link gives way. 0 when it can.
int BackupPlaceError(int dir, const std::string& bak) {
  struct stat old;
  if (LstatAt(dir, bak, old) != 0) return errno == ENOENT ? 0 : errno;
  if (old.st_uid != ::geteuid()) return EPERM;
  if (S_ISDIR(old.st_mode)) return EISDIR;
  if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return ENOTSUP;
  return 0;
}

[[noreturn]] void RaiseBackupError(const std::string& fileName, int code) {
  throw EFCreateError(BackupFailureText(fileName, SysErrorMessage(code)));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// An error number that says the file system has no such rename.
bool NoSuchRename(int code) { return code == EINVAL || code == ENOSYS || code == ENOTSUP; }

// Renames `from` to `to` only while nothing has that name. Answers 0, EEXIST
// when something has it, or the system's error number. Where the file system
// has no such rename, a hard link (which never replaces either) and the
// removal of `from` do the same; where it has no hard links either, the name
// is looked at just before a plain rename (the best such a file system allows).
int RenameNoReplace(int dir, const std::string& from, const std::string& to) {
  if (RenameAt(dir, from, to, RENAME_NOREPLACE) == 0) return 0;
  if (!NoSuchRename(errno)) return errno;
  if (LinkAt(dir, from, to) == 0) {
    UnlinkAt(dir, from);
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EMLINK) return errno;
  struct stat st;
  if (LstatAt(dir, to, st) == 0) return EEXIST;
  return RenameAt(dir, from, to) == 0 ? 0 : errno;
}

// Keeps what a commit took from the target's name (`out`, which `was`
// describes) as the backup "<target>.bak": the user's own file or link by its
// name, another user's as a copy (a link as a new link) of the user's own,
// the file itself then removed, as the replace would have. Answers 0 or the
// system's error number, with `out` as it was.
int KeepAsBackup(int dir, const std::string& out, const struct stat& was, const std::string& target,
                 const std::string& bak) {
  std::string kept = out;
  if (was.st_uid != ::geteuid())
    if (const int err = KeepUnderTempName(dir, out, was, kept, target); err != 0) return err;
  if (RenameAt(dir, kept, bak) != 0) {
    const int err = errno;
    if (kept != out) UnlinkAt(dir, kept);
    return err;
  }
  if (kept != out) UnlinkAt(dir, out);
  return 0;
}

// A commit's backup of the previous target (see PlaceBackup), in the folder Dir.
struct TBackupStep {
  int Dir = AT_FDCWD;
  std::string Target;
  // What the backup's name holds once the spare has taken it.
  struct stat Spare {};
  bool Placed = false;
  // The older backups moved aside, the latest last.
  std::vector<std::string> Aside;
};

// The older backups give way: the new file is in place.
void DropAside(TBackupStep& step) {
  for (const auto& aside : step.Aside) UnlinkAt(step.Dir, aside);
  step.Aside.clear();
}

// Undoes PlaceBackup: the spare leaves the backup's name, unless something
// took the name since, and the latest older backup takes it again.
void UndoBackup(const std::string& bak, TBackupStep& step) {
  const int dir = step.Dir;
  struct stat now;
  if (step.Placed && LstatAt(dir, bak, now) == 0 && SameFile(now, step.Spare)) UnlinkAt(dir, bak);
  step.Placed = false;
  for (auto it = step.Aside.rbegin(); it != step.Aside.rend(); ++it)
    if (RenameNoReplace(dir, *it, bak) != 0) UnlinkAt(dir, *it);
  step.Aside.clear();
}

// Gives `from` the backup's name while it is free, an older backup moved
// aside to a name of its own (kAsideSuffix) for that. Answers 0 or the
// system's error number, with the older backups moved aside in `step`.
int PlaceAtBackup(const std::string& from, const std::string& bak, TBackupStep& step) {
  int err = EEXIST;
  for (int attempt = 0; err == EEXIST && attempt < 100; ++attempt) {
    err = RenameNoReplace(step.Dir, from, bak);
    if (err != EEXIST) break;
    // Looked at again: the place may have changed hands since it was checked.
    if ((err = BackupPlaceError(step.Dir, bak)) != 0) break;
    const std::string aside = NewTempName(step.Target, kAsideSuffix);
    err = RenameNoReplace(step.Dir, bak, aside);
    if (err == 0) step.Aside.push_back(aside);
    if (err == 0 || err == ENOENT) err = EEXIST;  // the name is free to take now
  }
  return err;
}

// Keeps the previous target that `held` describes at the backup's name
// before the new file takes the target's: a spare of it (see KeepAs; a copy
// of the user's own file where it cannot be linked, so the target's name
// never goes without a file) made under a temporary name takes the backup's
// name, an older backup moved aside for that. So the previous target is at
// every moment at the target's name or the backup's, and the older backup at
// the backup's name or the one it was moved aside to. Answers 0, or the
// system's error number (ESTALE when the target's name holds another file by
// now) with nothing changed.
int PlaceBackup(int dir, const std::string& target, const struct stat& held, const std::string& bak,
                TBackupStep& step) {
  step.Dir = dir;
  step.Target = target;
  std::string spare;
  int err = KeepUnderTempName(dir, target, held, spare);
  if (err != 0) return err;
  struct stat made;
  if (LstatAt(dir, spare, made) != 0) {
    err = errno;
    UnlinkAt(dir, spare);
    return err;
  }
  if ((err = PlaceAtBackup(spare, bak, step)) == 0) {
    step.Spare = made;
    step.Placed = true;
    return 0;
  }
  UnlinkAt(dir, spare);
  UndoBackup(bak, step);
  return err;
}

// Whether the open file is immutable or append-only.
bool Fixed(int fd) {
  int flags = 0;
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Whether the folder (opened at `dir`, perhaps for its names only) is
// immutable or append-only: a file in it is never renamed nor removed, so
// none is replaced either.
bool FolderFixedAt(int dir) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool fixed = Fixed(fd);
  ::close(fd);
  return fixed;
}

// The text of a symbolic link; false when it cannot be read.
bool LinkText(int dir, const std::string& link, std::string& text) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlinkat(dir, link.c_str(), buf, sizeof buf);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) return false;
  text.assign(buf, static_cast<std::size_t>(n));
  return true;
}

// Whether two names hold the same: one file, two links of one text, or two
// regular files of the same bytes (each read without following a link, and
// only while it is what `sa` and `sb` describe).
bool SameContent(int dir, const std::string& a, const struct stat& sa, const std::string& b, const struct stat& sb) {
  if (SameFile(sa, sb)) return true;
  if ((sa.st_mode & S_IFMT) != (sb.st_mode & S_IFMT)) return false;
  if (S_ISLNK(sa.st_mode)) {
    std::string ta, tb;
    return LinkText(dir, a, ta) && LinkText(dir, b, tb) && ta == tb;
  }
  if (!S_ISREG(sa.st_mode) || sa.st_size != sb.st_size) return false;
  const auto open = [dir](const std::string& name, const struct stat& expected) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !SameFile(st, expected))) {
      ::close(fd);
      return -1;
    }
    return fd;
  };
  const int fa = open(a, sa), fb = open(b, sb);
  bool same = fa >= 0 && fb >= 0;
  std::vector<char> ba(65536), bb(65536);
  while (same) {
    const ssize_t na = ::read(fa, ba.data(), ba.size());
    if (na <= 0) {
      same = na == 0 && ::read(fb, bb.data(), 1) == 0;
      break;
    }
    ssize_t nb = 0;
    while (nb < na) {
      const ssize_t n = ::read(fb, bb.data() + nb, static_cast<std::size_t>(na - nb));
      if (n <= 0) break;
      nb += n;
    }
    same = nb == na && std::equal(ba.begin(), ba.begin() + na, bb.begin());
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

// Raises when what `st` describes is no file a commit replaces: a folder
// (EISDIR), a device, FIFO or socket (ENOTSUP).
void CheckReplaceable(const struct stat& st) {
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return;
  RaiseIOError(S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP);
}

// Whether another user's file (`st`) in the folder (`dir` as stat tells it)
// is out of the user's reach: see StickyFolderHolds.
bool StickyHolds(const struct stat& dir, const struct stat& st) {
  if (st.st_uid == ::geteuid() || !(dir.st_mode & S_ISVTX)) return false;
  return ::geteuid() == 0 ? (dir.st_mode & S_IWOTH) != 0 : dir.st_uid != ::geteuid();
}

[[noreturn]] void RaiseFolderMoved(const std::string& target) { throw EFolderMoved(FolderMovedText(target), ESTALE); }

[[noreturn]] void RaiseTargetChanged(const std::string& target) {
  throw ETargetChanged("The file \"" + target + "\" changed after it was read", ESTALE);
}

// The temporary files of the target `name` in the folder `dir` whose process
// no longer runs (see RemoveStaleTempFiles); `path` is the folder's part of
// the paths answered.
std::vector<std::string> RemoveStaleIn(int dir, const std::string& path, const std::string& name) {
  std::vector<std::string> removed;
  // The temporary names of this target: ".<name>.<process id>.<n>.kxtmp",
  // and ".kxold" for an older backup moved aside.
  const std::string prefix = "." + AtomicTempStem(name) + ".";
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return removed;
  DIR* folder = ::fdopendir(listed);
  if (!folder) {
    ::close(listed);
    return removed;
  }
  std::vector<std::string> aside, journals;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string temp = entry->d_name;
    int pid = 0;
    // The journal of the files that were to take effect with the target
    // (CompanionFiles), of a run that ended without putting them right.
    if (StartsStr(prefix, temp) && IsCompanionJournalName(temp, &pid) && pid != ::getpid() &&
        temp.find('.', prefix.size()) != std::string::npos &&
        temp.find('.', temp.find('.', prefix.size()) + 1) == temp.size() - kTempSuffix.size()) {
      struct stat st;
      if ((::kill(pid, 0) != 0 && errno == ESRCH) && LstatAt(dir, temp, st) == 0 && S_ISREG(st.st_mode) &&
          st.st_uid == ::geteuid())
        journals.push_back(temp);
      continue;
    }
    if (!StartsStr(prefix, temp) || !IsAtomicTempName(temp, &pid) || pid == ::getpid()) continue;
    // What follows the target's name is the process id and the counter alone.
    std::string_view rest = std::string_view(temp).substr(prefix.size());
    rest.remove_suffix(kTempSuffix.size());
    if (rest.find_first_not_of("0123456789.") != std::string_view::npos ||
        std::count(rest.begin(), rest.end(), '.') != 1)
      continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still running (or not ours to judge)
    // Only a regular file of the user running this, looked at and removed
    // where it lies (never through a link); an older backup moved aside may
    // be the user's own link.
    const bool isAside = EndsStr(kAsideSuffix, temp);
    struct stat st;
    if (LstatAt(dir, temp, st) != 0 || !(S_ISREG(st.st_mode) || (isAside && S_ISLNK(st.st_mode))) ||
        st.st_uid != ::geteuid())
      continue;
    if (isAside)
      aside.push_back(temp);
    else if (UnlinkAt(dir, temp) == 0)
      removed.push_back(path + temp);
  }
  ::closedir(folder);
  // Those files are put right first: as the target's name holds the new file
  // or not.
  for (const auto& journal : journals)
    if (RecoverCompanionFiles(dir, journal, name)) removed.push_back(path + journal);
  // An older backup moved aside by a commit that was cut off takes the
  // backup's name again while the new file had not taken the target's: the
  // backup's name is free, or holds what the target's does. Once the new file
  // was in place it gives way, as it would have; so does one that is what the
  // target's name holds.
  const std::string bak = name + ".bak";
  for (const auto& file : aside) {
    struct stat st, at, bk;
    if (LstatAt(dir, file, st) != 0) continue;
    const bool hasTarget = LstatAt(dir, name, at) == 0, hasBak = LstatAt(dir, bak, bk) == 0;
    if (!(hasTarget && SameContent(dir, file, st, name, at))) {
      if (!hasBak && RenameNoReplace(dir, file, bak) == 0) continue;
      if (hasBak && hasTarget && SameContent(dir, bak, bk, name, at) && RenameAt(dir, file, bak) == 0) continue;
    }
    if (UnlinkAt(dir, file) == 0) removed.push_back(path + file);
  }
  return removed;
}

}  // namespace

void SetFileStepHook(std::function<void(const char* step)> hook) { StepHook() = std::move(hook); }

namespace AtomicSteps {

int RenameAt(int dir, const std::string& from, const std::string& to) { return ::RenameAt(dir, from, to); }
int UnlinkAt(int dir, const std::string& name) { return ::UnlinkAt(dir, name); }
int CreateAt(int dir, const std::string& name, mode_t mode) { return ::CreateAt(dir, name, mode); }

int KeepAs(int dir, const std::string& name, const struct stat& st, const std::string& as) {
  std::string linkTo;
  if (S_ISLNK(st.st_mode) && !LinkText(dir, name, linkTo)) return errno != 0 ? errno : EIO;
  return ::KeepAs(dir, name, st, linkTo, as);
}

bool SameContent(int dir, const std::string& a, const struct stat& sa, const std::string& b, const struct stat& sb) {
  return ::SameContent(dir, a, sa, b, sb);
}

std::string NewTempName(const std::string& target, std::string_view suffix) { return ::NewTempName(target, suffix); }

void RemoveTempFilesOf(int dir, int pid) {
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* folder = ::fdopendir(listed);
  if (!folder) {
    ::close(listed);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    int of = 0;
    if (IsAtomicTempName(entry->d_name, &of) && of == pid) names.push_back(entry->d_name);
  }
  ::closedir(folder);
  for (const auto& name : names) {
    struct stat st;
    if (LstatAt(dir, name, st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && st.st_uid == ::geteuid())
      ::UnlinkAt(dir, name);
  }
}

}  // namespace AtomicSteps

TTargetFolder::TTargetFolder(const std::string& target) : FPath(ExtractFilePath(target)) {
  if (target.find('\0') != std::string::npos) RaiseIOError(EINVAL);
  // Opened for the names in it only: a folder the user may search but not
  // list is written as well. Another user's link in a shared folder with the
  // sticky bit is not followed on the way (FolderWalk.h).
  std::string refused;
  FFd = OpenFolderGuarded(FPath, &refused);
  if (FFd < 0 && errno == EACCES && !refused.empty()) throw ELinkNotFollowed(refused, EACCES);
  if (FFd < 0) RaiseIOError(errno);
  if (::fstat(FFd, &FOpened) != 0) {
    const int err = errno;
    ::close(FFd);
    RaiseIOError(err);
  }
}

TTargetFolder::TTargetFolder(int fd, const std::string& target) : FFd(fd), FPath(ExtractFilePath(target)) {
  if (::fstat(FFd, &FOpened) != 0) {
    const int err = errno;
    ::close(FFd);
    FFd = -1;
    RaiseIOError(err);
  }
}

TTargetFolder::~TTargetFolder() {
  if (FFd >= 0) ::close(FFd);
}

std::shared_ptr<const TTargetFolder> MakeTargetFolder(const TTargetFolder& above, const std::string& target) {
  above.CheckAtItsPath(target);
  const std::string folder = ExtractFilePath(target);
  const std::string& from = above.Path();
  // The names below the folder opened: what the target's folder part holds
  // after that folder's own part.
  std::string rest = StartsStr(from, folder) ? folder.substr(from.size()) : std::string();
  const auto fail = [&target](int code) -> void {
    throw EInOutError("Cannot create file \"" + target + "\". " + SysErrorMessage(code), code);
  };
  // Each folder made in the one opened above it; a link on the way is
  // walked as FolderWalk.h tells.
  std::string refused;
  const int dir = OpenFolderGuarded(above.Handle(), from, rest, &refused, true);
  if (dir < 0 && errno == EACCES && !refused.empty())
    throw ELinkNotFollowed("Cannot create file \"" + target + "\". " + refused, EACCES);
  if (dir < 0) fail(errno);
  return std::make_shared<const TTargetFolder>(dir, target);
}

std::string TTargetFolder::HandlePath() const { return "/proc/self/fd/" + std::to_string(FFd); }

bool TTargetFolder::AtItsPath() const {
  // A folder that was removed has no link left, whatever took its path (and
  // perhaps its inode number) since.
  // The path is walked as it was when the folder was opened: a link of
  // another user put on its way since leads nowhere.
  struct stat now, open;
  const int fd = OpenFolderGuarded(FPath);
  if (fd < 0) return false;
  const bool same = ::fstat(fd, &now) == 0 && SameFile(now, FOpened);
  ::close(fd);
  return same && ::fstat(FFd, &open) == 0 && open.st_nlink != 0;
}

void TTargetFolder::CheckAtItsPath(const std::string& target) const {
  if (!AtItsPath()) RaiseFolderMoved(target);
}

namespace {

std::mutex& HeldLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, THeldTargetFolder>& Held() {
  static std::map<std::string, THeldTargetFolder> held;
  return held;
}

}  // namespace

void HoldTargetFolder(const std::string& target) {
  if (target.find('\0') != std::string::npos) return;
  const std::string path = ExtractFilePath(target);
  {
    std::lock_guard<std::mutex> guard(HeldLock());
    if (Held().count(path)) return;
  }
  THeldTargetFolder held;
  try {
    held.Folder = std::make_shared<const TTargetFolder>(target);
    held.Own = true;
  } catch (const EInOutError& e) {
    if (e.ErrorCode != ENOENT) return;
    // Still to be made: the nearest folder above it that is there.
    std::string folder = ExtractFileDir(target);
    for (;;) {
      const std::size_t slash = folder.rfind('/');
      folder = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : folder.substr(0, slash);
      try {
        held.Folder = std::make_shared<const TTargetFolder>(folder.empty() ? folder
                                                                           : IncludeTrailingPathDelimiter(folder));
        break;
      } catch (const EInOutError& up) {
        if (up.ErrorCode != ENOENT || folder.empty() || folder == "/") return;
      }
    }
  }
  std::lock_guard<std::mutex> guard(HeldLock());
  Held().emplace(path, std::move(held));
}

THeldTargetFolder HeldTargetFolder(const std::string& target) {
  std::lock_guard<std::mutex> guard(HeldLock());
  const auto found = Held().find(ExtractFilePath(target));
  return found == Held().end() ? THeldTargetFolder{} : found->second;
}

void ReleaseHeldTargetFolders() {
  std::lock_guard<std::mutex> guard(HeldLock());
  Held().clear();
}

std::string FolderFailureText(const EInOutError& e) {
  if (dynamic_cast<const ELinkNotFollowed*>(&e)) return e.Message();
  return SysErrorMessage(e.ErrorCode);
}

std::string FolderMovedText(const std::string& target) {
  const std::string folder = ExtractFileDir(target);
  return "Cannot create file \"" + target + "\". Its folder \"" + (folder.empty() ? "." : folder) +
         "\" was moved, removed or replaced while the file was being written, so it was not written.";
}

std::string AtomicTempStem(const std::string& fileName) {
  if (fileName.size() <= kMaxStem) return fileName;
  // FNV-1a over the whole name.
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : fileName) hash = (hash ^ c) * 1099511628211ull;
  // Cut where a character starts, so the name stays valid UTF-8.
  std::size_t cut = kCutStem;
  while (cut > 0 && (static_cast<unsigned char>(fileName[cut]) & 0xC0) == 0x80) --cut;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string stem = fileName.substr(0, cut) + "~";
  for (int shift = 60; shift >= 0; shift -= 4) stem += kHex[(hash >> shift) & 0xF];
  return stem;
}

TAtomicFile::TAtomicFile(const std::string& target, unsigned mode, bool forceMode,
                         std::shared_ptr<const TTargetFolder> folder)
    : FTarget(target), FName(ExtractFileName(target)) {
  // A name cut at a NUL byte would be another file's.
  if (target.find('\0') != std::string::npos) RaiseIOError(EINVAL);
  if (folder)
    folder->CheckAtItsPath(target);
  else
    folder = std::make_shared<const TTargetFolder>(target);
  FFolder = std::move(folder);
  FDir = FFolder->Handle();
  // A name that ends in "/" names a folder.
  if (FName.empty()) RaiseIOError(EISDIR);
  struct stat st;
  // The mode of a target that is a link is not taken from what it links to,
  // nor that of another user's file (a neighbour's in a shared folder), and
  // only its permission bits are: no set-id or sticky bit is carried over.
  const bool exists = LstatAt(FDir, FName, st) == 0;
  // A name longer than its folder takes fails here, not at the commit (the
  // temporary name is short enough either way).
  if (!exists && errno == ENAMETOOLONG) RaiseIOError(ENAMETOOLONG);
  const bool keepMode = !forceMode && exists && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  FSetMode = forceMode || keepMode;
  FForceMode = forceMode;
  FFinalMode = keepMode ? st.st_mode & 0777 : mode;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = NewTempName(FName);
    // A mode set afterwards starts from owner-only, so the data are never more
    // open than the final file.
    FFd = CreateAt(FDir, name, FSetMode ? 0600 : mode);
    if (FFd >= 0) {
      FTemp = std::move(name);
      return;
    }
    if (errno != EEXIST) break;
  }
  RaiseIOError(errno);
}

TAtomicFile::~TAtomicFile() { Abort(); }

void TAtomicFile::Write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(FFd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseIOError(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void TAtomicFile::Close() {
  if (FFd < 0) return;
  if (::fsync(FFd) != 0 && errno != EINVAL && errno != EROFS) RaiseIOError(errno);
  // The mode of an existing target is kept where the file system allows; a
  // mode asked for explicitly must hold.
  if (FSetMode && ::fchmod(FFd, FFinalMode) != 0 && FForceMode) RaiseIOError(errno);
  FSetMode = false;
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) RaiseIOError(errno);
}

void TAtomicFile::CheckFolder() const { FFolder->CheckAtItsPath(FTarget); }

bool TAtomicFile::UnplaceIfMoved(const struct stat& mine) {
  if (FFolder->AtItsPath()) return false;
  struct stat now;
  if (LstatAt(FDir, FName, now) == 0 && SameFile(now, mine)) RenameNoReplace(FDir, FName, FTemp);
  return true;
}

void TAtomicFile::Commit() {
  Close();
  CheckFolder();
  // A device, FIFO, socket or folder of the target's name is never replaced.
  struct stat st;
  if (LstatAt(FDir, FName, st) == 0) CheckReplaceable(st);
  if (RenameAt(FDir, FTemp, FName) != 0) RaiseIOError(errno);
  FTemp.clear();
}

bool TAtomicFile::CommitIfFree() {
  Close();
  CheckFolder();
  struct stat mine;
  if (LstatAt(FDir, FTemp, mine) != 0) RaiseIOError(errno);
  const int err = RenameNoReplace(FDir, FTemp, FName);
  if (err == EEXIST) return false;
  if (err != 0) RaiseIOError(err);
  if (UnplaceIfMoved(mine)) RaiseFolderMoved(FTarget);
  FTemp.clear();
  return true;
}

void TAtomicFile::CommitWithBackup(const std::function<bool(const struct stat&)>& ownFile,
                                   const std::function<bool(const struct stat&)>& unchanged) {
  // A stop request that would end the process waits for the commit's end:
  // no step of it is left half done but by SIGKILL, and that too leaves the
  // previous file at the target's name or the backup's.
  TStopSignalHold hold;
  Close();
  CheckFolder();
  const int dir = FDir;
  struct stat mine;
  if (LstatAt(dir, FTemp, mine) != 0) RaiseIOError(errno);
  const std::string bak = FName + ".bak";
  // Each round puts the new file at a free name, or keeps what stands at the
  // name as the backup first and then swaps the new file with it. The name
  // may change hands meanwhile: what the swap took out is kept too, and a
  // name freed meanwhile is taken in the next round. Once the new file has
  // the name, the folder is looked at again: one that left its path
  // meanwhile gets back what it held, and the commit fails.
  for (int round = 0;; ++round) {
    const int placed = RenameNoReplace(dir, FTemp, FName);
    if (placed == 0) {
      if (UnplaceIfMoved(mine)) RaiseFolderMoved(FTarget);
      FTemp.clear();
      return;
    }
    if (placed != EEXIST || round == 100) RaiseIOError(placed);
    struct stat held;
    if (LstatAt(dir, FName, held) != 0) {
      if (errno == ENOENT) continue;
      RaiseIOError(errno);
    }
    CheckReplaceable(held);
    // What the writer read is replaced only as it was read.
    if (unchanged && !unchanged(held)) RaiseTargetChanged(FTarget);
    // The very file judged, as it was judged: a link made, the rename or an
    // exchange change its change time, a write its size or modification time.
    const auto stillHeld = [&](const struct stat& now) {
      return SameFile(now, held) && now.st_size == held.st_size && now.st_mtim.tv_sec == held.st_mtim.tv_sec &&
             now.st_mtim.tv_nsec == held.st_mtim.tv_nsec;
    };
    if (struct stat folder; held.st_uid != ::geteuid() && ::fstat(dir, &folder) == 0 && StickyHolds(folder, held))
      RaiseIOError(EPERM);
    // The writer's own file is no previous file to keep.
    const bool own = ownFile && S_ISREG(held.st_mode) && ownFile(held);
    TBackupStep backup;
    backup.Dir = dir;
    if (!own) {
      if (const int err = BackupPlaceError(dir, bak); err != 0) RaiseBackupError(FTarget, err);
      if (const int err = PlaceBackup(dir, FName, held, bak, backup); err != 0) {
        if (err == ESTALE || err == ENOENT) continue;  // the name changed hands meanwhile
        RaiseBackupError(FTarget, err);
      }
    }
    std::string out;
    if (RenameAt(dir, FTemp, FName, RENAME_EXCHANGE) == 0) {
      // The new file is in place, and its temporary name holds what the
      // target's name held at that moment.
      out = std::exchange(FTemp, std::string());
      struct stat taken;
      const bool changed = unchanged && (LstatAt(dir, out, taken) != 0 || !stillHeld(taken));
      if (changed || !FFolder->AtItsPath()) {
        PutBack(out, mine);
        UndoBackup(bak, backup);
        if (changed) RaiseTargetChanged(FTarget);
        RaiseFolderMoved(FTarget);
      }
    } else if (errno == ENOENT) {
      // Gone since: the new file takes the free name, else all goes again.
      if (RenameNoReplace(dir, FTemp, FName) == 0) {
        if (UnplaceIfMoved(mine)) {
          UndoBackup(bak, backup);
          RaiseFolderMoved(FTarget);
        }
        FTemp.clear();
        DropAside(backup);
        return;
      }
      UndoBackup(bak, backup);
      continue;
    } else if (!NoSuchRename(errno)) {
      const int err = errno;
      UndoBackup(bak, backup);
      RaiseIOError(err);
    } else {
      // No swapping rename here: the new file replaces the previous one in
      // one plain rename, which leaves the name holding the one or the other
      // at every moment, once the name is seen to hold the file the backup
      // keeps (else all goes again).
      struct stat now;
      if (LstatAt(dir, FName, now) != 0 || !SameFile(now, held)) {
        UndoBackup(bak, backup);
        if (unchanged) RaiseTargetChanged(FTarget);
        continue;
      }
      if (unchanged && !stillHeld(now)) {
        UndoBackup(bak, backup);
        RaiseTargetChanged(FTarget);
      }
      if (RenameAt(dir, FTemp, FName) != 0) {
        const int err = errno;
        UndoBackup(bak, backup);
        RaiseIOError(err);
      }
      FTemp.clear();
      if (!FFolder->AtItsPath()) {
        // The backup's spare takes the target's name again over the new
        // file, and the older backup its own.
        struct stat spare;
        if (backup.Placed && LstatAt(dir, FName, now) == 0 && SameFile(now, mine) && LstatAt(dir, bak, spare) == 0 &&
            SameFile(spare, backup.Spare) && RenameAt(dir, bak, FName) == 0)
          backup.Placed = false;
        UndoBackup(bak, backup);
        RaiseFolderMoved(FTarget);
      }
      DropAside(backup);
      return;
    }
    struct stat was;
    if (LstatAt(dir, out, was) != 0) {
      DropAside(backup);
      return;  // nothing left to keep
    }
    // A folder or device that took the name between the look and the swap
    // takes it again (the previous file stays the backup).
    if (!S_ISREG(was.st_mode) && !S_ISLNK(was.st_mode)) {
      PutBack(out, mine);
      DropAside(backup);
      CheckReplaceable(was);
    }
    // What the backup holds already (the same file, or another user's file
    // of which it holds a copy), and the writer's own file, go as a replace
    // would take them.
    if (SameFile(was, held) || (ownFile && S_ISREG(was.st_mode) && ownFile(was))) {
      UnlinkAt(dir, out);
      DropAside(backup);
      return;
    }
    // Another file took the name after the backup was made: that one is the
    // backup now.
    if (const int err = KeepAsBackup(dir, out, was, FName, bak); err != 0) {
      // Without its backup it is not replaced: it takes the target's name
      // again, and the new file goes (the previous file stays the backup).
      PutBack(out, mine);
      DropAside(backup);
      RaiseBackupError(FTarget, err);
    }
    DropAside(backup);
    return;
  }
}

void TAtomicFile::PutBack(const std::string& out, const struct stat& mine) {
  if (RenameAt(FDir, out, FName, RENAME_EXCHANGE) == 0) {
    struct stat back;
    if (LstatAt(FDir, out, back) == 0 && SameFile(back, mine)) UnlinkAt(FDir, out);
    return;
  }
  // Without a swapping rename: the previous file replaces the new one in
  // one rename, the name never empty.
  struct stat back;
  if (LstatAt(FDir, FName, back) == 0 && SameFile(back, mine)) RenameAt(FDir, out, FName);
}

int TargetReplaceError(const std::string& target) {
  try {
    const TTargetFolder folder(target);
    return TargetReplaceError(folder, target);
  } catch (const EInOutError&) {
    return 0;  // no folder to look in: creating the file tells
  }
}

int TargetReplaceError(const TTargetFolder& folder, const std::string& target) {
  // A folder that is append-only or immutable takes no file's rename.
  if (FolderFixedAt(folder.Handle())) return EPERM;
  const std::string name = ExtractFileName(target);
  struct stat st, dir;
  if (LstatAt(folder.Handle(), name, st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (::fstat(folder.Handle(), &dir) == 0 && StickyHolds(dir, st)) return EPERM;
  const int fd = ::openat(folder.Handle(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return 0;  // unreadable: the commit tells
  const bool fixed = Fixed(fd);
  ::close(fd);
  return fixed ? EPERM : 0;
}

std::string CommitFailureText(const std::string& target, int code) {
  return "Cannot rename the new file to \"" + target + "\". " + SysErrorMessage(code);
}

std::string TargetReplaceErrorText(const std::string& target) {
  try {
    const TTargetFolder folder(target);
    return TargetReplaceErrorText(folder, target);
  } catch (const EInOutError&) {
    return {};
  }
}

std::string TargetReplaceErrorText(const TTargetFolder& folder, const std::string& target) {
  if (FolderFixedAt(folder.Handle()))
    return "Its folder is append-only or immutable: no file there can take its place.";
  const int error = TargetReplaceError(folder, target);
  return error == 0 ? std::string() : SysErrorMessage(error);
}

void TAtomicFile::Abort() noexcept {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  // Removed from the folder it was made in, wherever that is now.
  if (!FTemp.empty()) ::unlinkat(FDir, FTemp.c_str(), 0);
  FTemp.clear();
}

std::string TAtomicFile::Detach() {
  Close();
  return std::exchange(FTemp, std::string());
}

std::unique_ptr<TAtomicFile> TAtomicFile::Resume(std::shared_ptr<const TTargetFolder> folder, const std::string& target,
                                                 const std::string& temp) {
  std::unique_ptr<TAtomicFile> file(new TAtomicFile());
  file->FFolder = std::move(folder);
  file->FDir = file->FFolder->Handle();
  file->FTarget = target;
  file->FName = ExtractFileName(target);
  file->FTemp = temp;
  return file;
}

bool IsAtomicTempName(const std::string& name, int* pid) {
  std::string_view n = name;
  if (n.size() <= kTempSuffix.size() || n.front() != '.') return false;
  const std::string_view suffix = n.substr(n.size() - kTempSuffix.size());
  if (suffix != kTempSuffix && suffix != kAsideSuffix) return false;
  std::size_t end = n.size() - kTempSuffix.size();
  unsigned long counter = 0, process = 0;
  if (!TakeNumberBefore(n, end, counter) || !TakeNumberBefore(n, end, process)) return false;
  // What is left is "." and the target's name.
  if (end < 2 || process == 0 || process > 0x7fffffffUL) return false;
  if (pid) *pid = static_cast<int>(process);
  return true;
}

std::vector<std::string> RemoveStaleTempFiles(const std::string& target) {
  // A target named without a folder lies in the current one.
  try {
    const TTargetFolder folder(target);
    return RemoveStaleTempFiles(folder, target);
  } catch (const EInOutError&) {
    return {};
  }
}

std::vector<std::string> RemoveStaleTempFiles(const TTargetFolder& folder, const std::string& target) {
  return RemoveStaleIn(folder.Handle(), folder.Path(), ExtractFileName(target));
}

int BackUpFile(const std::string& fileName) {
  struct stat st;
  // Only a regular file or a link is kept; a link is never followed.
  if (::lstat(fileName.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return 0;
  const std::string bak = fileName + ".bak";
  if (const int err = BackupPlaceError(AT_FDCWD, bak); err != 0) return err;
  std::string kept;
  if (const int err = KeepUnderTempName(AT_FDCWD, fileName, st, kept); err != 0) return err;
  if (RenameAt(AT_FDCWD, kept, bak) == 0) return 0;
  const int err = errno;
  UnlinkAt(AT_FDCWD, kept);
  return err;
}

void BackUpTarget(const std::string& fileName) {
  if (const int err = BackUpFile(fileName); err != 0) RaiseBackupError(fileName, err);
}

bool StickyFolderHolds(const std::string& fileName, const struct stat& st) {
  if (st.st_uid == ::geteuid()) return false;
  const std::string folder = ExtractFileDir(fileName);
  struct stat dir;
  return ::stat(folder.empty() ? "." : folder.c_str(), &dir) == 0 && StickyHolds(dir, st);
}
