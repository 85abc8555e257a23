#pragma once
// A target file held against other writers while a run rewrites it. The holder
// has an exclusive lock (flock) on the target's name and on the file it names,
// the locks every workbook writer of this program takes on its target; a
// second writer of the same target fails at once, as it does while an office
// program holds the file (a lock file ".~lock.<name>#" or an owner file
// "~$<name>" beside it). The name is held also while no file has it yet, so
// that two writers of a new target never both write it. A writer that renames
// a new file over the target keeps the locks until the rename is done, so
// whoever takes them next finds the new file in place. The target's folder is
// opened when its name is taken: the lock file, the file and whatever the
// holder reads and writes there are named relative to that folder from then
// on (Folder), never by a path that may lead elsewhere since.
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/SysUtils.h"

class TTargetFolder;

// Raised where the target's name no longer holds the file the run checked (a
// link or another file took it since): nothing was read through it.
class ETargetReplaced : public EInOutError {
public:
  explicit ETargetReplaced(const std::string& target);
};

// "Cannot open file "<target>". A link or another file took its name after
// the run checked it, so nothing was read through it and nothing was written."
std::string TargetReplacedText(const std::string& target);

// Called, when set, at each step of a writer that looks at its target's name
// (a seam for tests, which put a link or another file at the name, or
// another folder at the folder's path, there): "check" once the check has
// opened the target's folder and before it looks at the name, "lock" before
// the target lock opens the file, "read" before a workbook is read. Not for
// use by several threads at once.
void SetTargetOpenHook(std::function<void(const char* step)> hook);
void TargetOpenStep(const char* step);

class TTargetLock {
public:
  TTargetLock() = default;
  ~TTargetLock() { Release(); }
  TTargetLock(const TTargetLock&) = delete;
  TTargetLock& operator=(const TTargetLock&) = delete;

  // Takes the lock on the target's name, then on the file it names. The name
  // is held through ".<name>.kxlock" in the target's folder (the name cut as
  // temporary names cut it), made when missing and removed when let go (the
  // user's own empty file only); one that a holder killed left behind holds
  // nothing and is taken over, and so is another user's lock file that can
  // be read (it stays theirs). A folder that is not there yet leaves no name
  // to hold, and a target that does not exist yet (or is no regular file) no
  // file. Taken again for the same target, the name stays held and the file
  // is taken anew (a file that took the name since). Raises EInOutError
  // "Cannot create file "<target>". It is open in another program (I/O error 32)"
  // (error code 32) when another writer or program holds the target;
  // "Cannot create file "<target>". Its lock file "<lock file>" is <what>,
  // which cannot hold the lock: <what to do>." when a link, FIFO, device,
  // socket, folder or a file that cannot be read has the lock file's name
  // (never followed, opened or removed: the run does not write the target
  // without its lock); and "Cannot create file "<target>". <reason>" when a
  // folder has the target's name; nothing is held then.
  //
  // The file is opened in the folder, never through a link. `checked` is
  // what the writer's check found at the target's name (lstat; st_ino 0 for
  // nothing): when it found a file, the name must hold that very file (device
  // and inode) still, else ETargetReplaced is raised and nothing is held.
  //
  // `folder` is the target's folder as the writer opened it before its
  // check: the name is held there (EFolderMoved, nothing held, when it is no
  // longer at its path); without it, the folder the path leads to now.
  //
  // Once the name is held, and before the file is opened, what a killed
  // writer of the target left in the folder goes (RemoveStaleTempFiles): a
  // file read after the lock is never changed by that clean-up.
  void Acquire(const std::string& target, const struct stat* checked = nullptr,
               std::shared_ptr<const TTargetFolder> folder = nullptr);
  // Lets the target go (nothing when none is held).
  void Release() noexcept;
  // Whether the file the target names is held.
  bool Held() const { return FFd >= 0; }
  // The regular file the target's name held when the lock was taken (opened
  // without following a link), held or not (a file system without locks);
  // st_ino 0 when there was none or it could not be opened.
  const struct stat& File() const { return FFile; }
  // Whether the target's name is held.
  bool HoldsName() const { return FNameFd >= 0; }
  // The target's folder as it was opened when the name was taken; null while
  // no name is held (also when there was no folder to open yet).
  const std::shared_ptr<const TTargetFolder>& Folder() const { return FFolder; }

  // True when an office program has the file open: LibreOffice's lock file
  // ".~lock.<name>#" or Microsoft Office's owner file "~$<name>" lies beside it.
  static bool HeldByOfficeProgram(const std::string& target);
  // The message of a target held by another program.
  static std::string HeldMessage(const std::string& target);
  // The lock file that holds the target's name.
  static std::string NameLockFile(const std::string& target);

private:
  // Whether an office program has the file open, by the markers in the folder.
  bool HeldByOfficeProgramHere(const std::string& target) const;
  void AcquireName(const std::string& target);
  void AcquireFile(const std::string& target, const struct stat* checked);
  void ReleaseFile() noexcept;

  int FFd = -1;
  struct stat FFile {};
  // The target's folder, the lock file held and its name there, and the
  // target it holds.
  std::shared_ptr<const TTargetFolder> FFolder;
  int FNameFd = -1;
  std::string FNameLock;
  std::string FTarget;
};
