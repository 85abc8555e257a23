#include "platform/rtl/TargetLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int kHeldByAnotherProgram = 32;

[[noreturn]] void Raise(const std::string& target, int code) {
  if (code == kHeldByAnotherProgram) throw EInOutError(TTargetLock::HeldMessage(target), code);
  throw EInOutError("Cannot create file \"" + target + "\". " + SysErrorMessage(code), code);
}

std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Raises the failure of the target's lock file, `how` it failed.
[[noreturn]] void RaiseLockFileError(const std::string& target, const std::string& lockFile, const std::string& how,
                                     int code) {
  throw EInOutError("Cannot create file \"" + target + "\". Its lock file \"" + lockFile + "\" " + how, code);
}

std::function<void(const char*)>& OpenHook() {
  static std::function<void(const char*)> hook;
  return hook;
}

}  // namespace

std::string TargetReplacedText(const std::string& target) {
  return "Cannot open file \"" + target +
         "\". A link or another file took its name after the run checked it, so nothing was read through it and "
         "nothing was written.";
}

ETargetReplaced::ETargetReplaced(const std::string& target) : EInOutError(TargetReplacedText(target), ESTALE) {}

void SetTargetOpenHook(std::function<void(const char* step)> hook) { OpenHook() = std::move(hook); }

void TargetOpenStep(const char* step) {
  if (const auto& hook = OpenHook()) hook(step);
}

std::string TTargetLock::HeldMessage(const std::string& target) {
  return "Cannot create file \"" + target + "\". It is open in another program (I/O error 32)";
}

std::string TTargetLock::NameLockFile(const std::string& target) {
  return FolderPart(target) + "." + AtomicTempStem(NamePart(target)) + ".kxlock";
}

bool TTargetLock::HeldByOfficeProgram(const std::string& target) {
  // LibreOffice's lock file ".~lock.<name>#", and the owner file "~$<name>"
  // of Microsoft Office, beside the file while it is open there.
  const std::string folder = FolderPart(target), name = NamePart(target);
  for (const std::string& marker : {folder + ".~lock." + name + "#", folder + "~$" + name})
    if (::access(marker.c_str(), F_OK) == 0) return true;
  return false;
}

bool TTargetLock::HeldByOfficeProgramHere(const std::string& target) const {
  const std::string name = NamePart(target);
  for (const std::string& marker : {".~lock." + name + "#", "~$" + name})
    if (::faccessat(FFolder->Handle(), marker.c_str(), F_OK, 0) == 0) return true;
  return false;
}

void TTargetLock::Acquire(const std::string& target, const struct stat* checked,
                          std::shared_ptr<const TTargetFolder> folder) {
  const bool nameHeld = FNameFd >= 0 && FTarget == target;
  if (nameHeld)
    ReleaseFile();
  else
    Release();
  try {
    if (!nameHeld) {
      // The folder the target is held in, and everything of it named in: a
      // folder that is not there yet leaves nothing to hold.
      if (folder) {
        folder->CheckAtItsPath(target);
        FFolder = std::move(folder);
      } else {
        try {
          FFolder = std::make_shared<const TTargetFolder>(target);
        } catch (const EInOutError& e) {
          if (e.ErrorCode == ENOENT) return;
          RaiseLockFileError(target, NameLockFile(target), "cannot be reached: " + FolderFailureText(e), e.ErrorCode);
        }
      }
      FTarget = target;
    }
    if (HeldByOfficeProgramHere(target)) Raise(target, kHeldByAnotherProgram);
    struct stat st;
    if (::fstatat(FFolder->Handle(), NamePart(target).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      Raise(target, EISDIR);
    if (!nameHeld) {
      AcquireName(target);
      // What a killed writer left goes before the file is looked at: the
      // removal of its link of the file would change the file's state after
      // it was read.
      RemoveStaleTempFiles(*FFolder, target);
    }
    AcquireFile(target, checked);
  } catch (...) {
    Release();
    throw;
  }
}

namespace {

// What TakeLock gives instead of a descriptor.
constexpr int kNothingToHold = -1, kTakeAgain = -2;

// Locks the file open at `fd` (closed unless it is answered) for the target:
// the descriptor, held, while the name in the folder `dir` (never read
// through a link) still names that file; kTakeAgain when it names another
// by now; kNothingToHold for anything but a regular file, or on a file system
// without locks (flock refused with anything but "held"). Raises "open in
// another program" when another holds the file.
int TakeLock(int fd, const std::string& target, int dir, const std::string& name) {
  struct stat held;
  if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
    ::close(fd);
    return kNothingToHold;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) Raise(target, kHeldByAnotherProgram);
    return kNothingToHold;
  }
  struct stat now;
  if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, held)) return fd;
  ::close(fd);
  return kTakeAgain;
}

// Raises for a lock file's name that something holds which cannot hold the
// lock (`st` tells what, `code` why it cannot be opened): the run does not go
// on without the lock, and what stands there is left as it is.
[[noreturn]] void RaiseUnusableLockFile(const std::string& target, const std::string& lockFile, const struct stat& st,
                                        int code) {
  std::string what;
  if (!S_ISREG(st.st_mode))
    what = FileKindName(st.st_mode);
  else if (st.st_uid == ::geteuid())
    what = "a file that cannot be read (" + SysErrorMessage(code) + ")";
  else
    what = "another user's file (uid " + std::to_string(st.st_uid) + ") that cannot be read (" + SysErrorMessage(code) +
           ")";
  const std::string todo = st.st_uid == ::geteuid() ? "remove or rename it, or write the target elsewhere"
                                                    : "ask its owner (uid " + std::to_string(st.st_uid) +
                                                          ") to remove it, or write the target elsewhere";
  RaiseLockFileError(target, lockFile, "is " + what + ", which cannot hold the lock: " + todo + ".",
                     S_ISREG(st.st_mode) ? code : ENOTSUP);
}

}  // namespace

void TTargetLock::AcquireName(const std::string& target) {
  // The lock file is only ever opened for its lock, never followed through
  // a link nor written; its holder removes it while it still holds it, so a
  // lock taken on a file that was removed meanwhile is taken again on the
  // file of that name now. Anything at its name that cannot hold the lock (a
  // link, FIFO, device, socket or folder, a file that cannot be read) stops
  // the run: it is never followed, opened or removed.
  const std::string path = NameLockFile(target), name = NamePart(path);
  const int dir = FFolder->Handle();
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  for (int attempt = 0; attempt < 20; ++attempt) {
    struct stat st;
    int fd = -1;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode)) RaiseUnusableLockFile(target, path, st, ENOTSUP);
      fd = ::openat(dir, name.c_str(), kFlags);
      if (fd < 0) {
        const int code = errno;
        if (code == ENOENT) continue;  // gone meanwhile
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        RaiseUnusableLockFile(target, path, st, code);
      }
    } else if (errno == ENOENT) {
      fd = ::openat(dir, name.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0 && errno == ENOENT) return;  // the folder was removed: nothing to hold
      if (fd < 0) {
        const int code = errno;
        RaiseLockFileError(target, path, "cannot be made: " + SysErrorMessage(code), code);
      }
    } else {
      const int code = errno;
      RaiseLockFileError(target, path, "cannot be reached: " + SysErrorMessage(code), code);
    }
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
      ::close(fd);
      RaiseUnusableLockFile(target, path, st, ENOTSUP);  // a swap since the look
    }
    fd = TakeLock(fd, target, dir, name);
    if (fd == kTakeAgain) continue;
    if (fd >= 0) {
      FNameFd = fd;
      FNameLock = name;
    }
    return;
  }
  Raise(target, kHeldByAnotherProgram);
}

void TTargetLock::AcquireFile(const std::string& target, const struct stat* checked) {
  // The file the target names may be replaced by a writer that finishes while
  // the lock is being taken: the lock then holds the file that went, and is
  // taken again on the one that came. Never through a link: a link at the
  // name holds nothing. A file the check found must be the one found now.
  const std::string name = NamePart(target);
  const int dir = FFolder->Handle();
  const bool mustBe = checked && checked->st_ino != 0;
  FFile = {};
  for (int attempt = 0; attempt < 20; ++attempt) {
    TargetOpenStep("lock");
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    struct stat found {};
    if (fd < 0) {
      // No target (or not readable): nothing to hold. A file the check found
      // that cannot be opened is still the one checked, or the run stops.
      if (mustBe && (::fstatat(dir, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(found, *checked)))
        throw ETargetReplaced(target);
      return;
    }
    if (::fstat(fd, &found) != 0 || (mustBe && !SameFile(found, *checked))) {
      ::close(fd);
      throw ETargetReplaced(target);
    }
    if (S_ISREG(found.st_mode)) FFile = found;
    const int held = TakeLock(fd, target, dir, name);
    if (held != kTakeAgain) {
      if (held >= 0) FFd = held;
      return;
    }
    FFile = {};
    struct stat now;
    if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
      if (mustBe) throw ETargetReplaced(target);
      return;  // the target went away
    }
  }
  Raise(target, kHeldByAnotherProgram);
}

void TTargetLock::ReleaseFile() noexcept {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FFile = {};
}

void TTargetLock::Release() noexcept {
  ReleaseFile();
  if (FNameFd >= 0) {
    // The lock file goes while it is still held, and only the user's own
    // empty file (one that another user's run made stays theirs, and a file
    // that holds anything is no lock file), from the folder it was made in
    // wherever that folder is now.
    const int dir = FFolder->Handle();
    struct stat held, now;
    if (::fstat(FNameFd, &held) == 0 && held.st_uid == ::geteuid() && held.st_size == 0 &&
        ::fstatat(dir, FNameLock.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, held))
      ::unlinkat(dir, FNameLock.c_str(), 0);
    ::close(FNameFd);
    FNameFd = -1;
  }
  FNameLock.clear();
  FTarget.clear();
  FFolder.reset();
}
