#include "foundation/UFileLogAppender.h"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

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
    // Only a regular file is taken, never through a link (ELOOP), and a FIFO
    // never blocks the run (a device, FIFO or socket: ENOTSUP). The name is
    // opened as given, so ".." after a linked folder leads where the checks
    // of the run found it to lead.
    const int fd = OpenLogFileNoFollow(FFileName, 0644);
    if (fd < 0) return errno;
    FShared->Fd = fd;
  }
  return 0;
}

std::string TLogFile::OpenFailureText(const std::string& fileName, int error) {
  return LogFileOpenFailureText(fileName, error);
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
