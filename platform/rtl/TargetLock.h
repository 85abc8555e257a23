#pragma once
// A target file held against other writers while a run rewrites it. The holder
// has an exclusive lock (flock) on the file the target names, the lock every
// writer of this program takes on its target; a second writer of the same
// target fails at once, as it does while an office program holds the file (a
// lock file ".~lock.<name>#" or an owner file "~$<name>" beside it). A writer
// that renames a new file over the target keeps the lock on the previous file
// until the rename is done, so whoever takes the lock next finds the new file
// in place.
#include <string>

class TTargetLock {
public:
  TTargetLock() = default;
  ~TTargetLock() { Release(); }
  TTargetLock(const TTargetLock&) = delete;
  TTargetLock& operator=(const TTargetLock&) = delete;

  // Takes the lock on the target. A target that does not exist yet (or is no
  // regular file) leaves nothing to hold. Raises EInOutError
  // "Cannot create file "<target>". It is open in another program (I/O error 32)"
  // (error code 32) when another writer or program holds the target, and
  // "Cannot create file "<target>". <reason>" when a folder has its name.
  void Acquire(const std::string& target);
  // Lets the target go (nothing when none is held).
  void Release() noexcept;
  bool Held() const { return FFd >= 0; }

  // True when an office program has the file open: LibreOffice's lock file
  // ".~lock.<name>#" or Microsoft Office's owner file "~$<name>" lies beside it.
  static bool HeldByOfficeProgram(const std::string& target);
  // The message of a target held by another program.
  static std::string HeldMessage(const std::string& target);

private:
  int FFd = -1;
};
