#include "platform/rtl/TargetLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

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

}  // namespace

std::string TTargetLock::HeldMessage(const std::string& target) {
  return "Cannot create file \"" + target + "\". It is open in another program (I/O error 32)";
}

bool TTargetLock::HeldByOfficeProgram(const std::string& target) {
  // LibreOffice's lock file ".~lock.<name>#", and the owner file "~$<name>"
  // of Microsoft Office, beside the file while it is open there.
  const std::string folder = FolderPart(target), name = NamePart(target);
  for (const std::string& marker : {folder + ".~lock." + name + "#", folder + "~$" + name})
    if (::access(marker.c_str(), F_OK) == 0) return true;
  return false;
}

void TTargetLock::Acquire(const std::string& target) {
  Release();
  if (HeldByOfficeProgram(target)) Raise(target, kHeldByAnotherProgram);
  // The file the target names may be replaced by a writer that finishes while
  // the lock is being taken: the lock then holds the file that went, and is
  // taken again on the one that came.
  for (int attempt = 0; attempt < 20; ++attempt) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Raise(target, EISDIR);
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;  // no target yet (or not readable): nothing to hold
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int code = errno;
      ::close(fd);
      if (code == EWOULDBLOCK) Raise(target, kHeldByAnotherProgram);
      return;  // a file system without locks: nothing to hold
    }
    struct stat now;
    if (::stat(target.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      FFd = fd;
      return;
    }
    ::close(fd);
    if (::stat(target.c_str(), &now) != 0 && errno == ENOENT) return;  // the target went away
  }
  Raise(target, kHeldByAnotherProgram);
}

void TTargetLock::Release() noexcept {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}
