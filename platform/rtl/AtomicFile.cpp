#include "platform/rtl/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr std::string_view kTempSuffix = ".kxtmp";

std::atomic<unsigned> gTempCounter{0};

[[noreturn]] void RaiseIOError(int code) { throw EInOutError("I/O error " + std::to_string(code), code); }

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

}  // namespace

TAtomicFile::TAtomicFile(const std::string& target, unsigned mode, bool forceMode) : FTarget(target) {
  // A name cut at a NUL byte would be another file's.
  if (target.find('\0') != std::string::npos) RaiseIOError(EINVAL);
  struct stat st;
  // The mode of a target that is a link is not taken from what it links to,
  // nor that of another user's file (a neighbour's in a shared folder), and
  // only its permission bits are: no set-id or sticky bit is carried over.
  const bool keepMode = !forceMode && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                        st.st_uid == ::geteuid();
  const bool setMode = forceMode || keepMode;
  const mode_t finalMode = keepMode ? st.st_mode & 0777 : mode;
  const std::string prefix = ExtractFilePath(target) + "." + ExtractFileName(target) + "." +
                             std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + std::to_string(gTempCounter.fetch_add(1)) + std::string(kTempSuffix);
    // A mode set afterwards starts from owner-only, so the data are never more
    // open than the final file.
    FFd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, setMode ? 0600 : mode);
    if (FFd >= 0) {
      FTemp = std::move(name);
      // The mode of an existing target is kept where the file system allows;
      // a mode asked for explicitly must hold.
      if (setMode && ::fchmod(FFd, finalMode) != 0 && forceMode) {
        const int code = errno;
        Abort();
        RaiseIOError(code);
      }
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
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) RaiseIOError(errno);
}

void TAtomicFile::Commit() {
  Close();
  // A device, FIFO, socket or folder of the target's name is never replaced.
  struct stat st;
  if (::lstat(FTarget.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    RaiseIOError(S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP);
  if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) RaiseIOError(errno);
  FTemp.clear();
}

void TAtomicFile::Abort() noexcept {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  if (!FTemp.empty()) ::unlink(FTemp.c_str());
  FTemp.clear();
}

bool IsAtomicTempName(const std::string& name, int* pid) {
  std::string_view n = name;
  if (n.size() <= kTempSuffix.size() || n.front() != '.' || n.substr(n.size() - kTempSuffix.size()) != kTempSuffix)
    return false;
  std::size_t end = n.size() - kTempSuffix.size();
  unsigned long counter = 0, process = 0;
  if (!TakeNumberBefore(n, end, counter) || !TakeNumberBefore(n, end, process)) return false;
  // What is left is "." and the target's name.
  if (end < 2 || process == 0 || process > 0x7fffffffUL) return false;
  if (pid) *pid = static_cast<int>(process);
  return true;
}

std::vector<std::string> RemoveStaleTempFiles(const std::string& target) {
  std::vector<std::string> removed;
  const std::string folder = ExtractFileDir(target);
  // The temporary names of this target: ".<name>.<process id>.<n>.kxtmp".
  const std::string prefix = "." + ExtractFileName(target) + ".";
  // A target named without a folder lies in the current one.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return removed;
  const std::string path = ExtractFilePath(target);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    int pid = 0;
    if (!StartsStr(prefix, name) || !IsAtomicTempName(name, &pid) || pid == ::getpid()) continue;
    // What follows the target's name is the process id and the counter alone.
    std::string_view rest = std::string_view(name).substr(prefix.size());
    rest.remove_suffix(kTempSuffix.size());
    if (rest.find_first_not_of("0123456789.") != std::string_view::npos ||
        std::count(rest.begin(), rest.end(), '.') != 1)
      continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still running (or not ours to judge)
    // Only a regular file of the user running this, looked at and removed
    // where it lies (never through a link).
    struct stat st;
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) removed.push_back(path + name);
  }
  ::closedir(dir);
  return removed;
}
