#include "foundation/UFileLogAppender.h"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/DateUtils.h"

// A log file of the process: one handle and one lock per file (by full path),
// shared by every TLogFile that writes it and closed when the last one goes.
struct TLogFile::TShared {
  std::mutex Lock;
  int Fd = -1;
  int Users = 0;
};

namespace {

std::mutex& TableLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

std::map<std::string, std::unique_ptr<TLogFile::TShared>>& Table() {
  static auto* table = new std::map<std::string, std::unique_ptr<TLogFile::TShared>>();
  return *table;
}

}  // namespace

TLogFile::~TLogFile() {
  if (!FShared) return;
  std::lock_guard<std::mutex> guard(TableLock());
  if (--FShared->Users > 0) return;
  if (FShared->Fd >= 0) ::close(FShared->Fd);
  Table().erase(FPath);
}

void TLogFile::Join() {
  std::call_once(FJoined, [this] {
    FPath = ExpandFileName(FFileName);
    std::lock_guard<std::mutex> guard(TableLock());
    auto& slot = Table()[FPath];
    if (!slot) slot = std::make_unique<TShared>();
    ++slot->Users;
    FShared = slot.get();
  });
}

int TLogFile::OpenLocked() {
  if (FShared->Fd < 0) {
    // A FIFO with no reader fails at once instead of blocking the run; only a
    // regular file is taken (a device, FIFO or socket: ENOTSUP).
    const int fd = ::open(FPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return errno == ENXIO ? ENOTSUP : errno;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return ENOTSUP;
    }
    FShared->Fd = fd;
  }
  return 0;
}

std::string TLogFile::OpenFailureText(const std::string& fileName, int error) {
  if (error == ENOTSUP) {
    const std::string kind = NonRegularFileKind(fileName, true);
    if (!kind.empty()) return NotRegularFileText(kind);
  }
  return SysErrorMessage(error);
}

int TLogFile::Open() {
  if (FFileName.empty()) return 0;
  Join();
  std::lock_guard<std::mutex> guard(FShared->Lock);
  return OpenLocked();
}

void TLogFile::Append(const std::string& text) {
  if (FFileName.empty()) return;
  std::string line = "[" + FormatDateTime("yyyy-mm-dd hh:mm:ss:zzz", Now()) + "] " + LogSafeText(text) + "\r\n";
  Join();
  std::lock_guard<std::mutex> guard(FShared->Lock);
  if (const int err = OpenLocked(); err != 0)
    throw EInOutError("Cannot open file \"" + FFileName + "\". " + OpenFailureText(FFileName, err), err);
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(FShared->Fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(FShared->Fd);
      FShared->Fd = -1;
      throw EInOutError("Cannot write file \"" + FFileName + "\". " + SysErrorMessage(err), err);
    }
    done += static_cast<std::size_t>(n);
  }
}

void AppendLogLine(const std::string& fileName, const std::string& text) { TLogFile(fileName).Append(text); }
