#include "foundation/UFileLogAppender.h"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "platform/rtl/DateUtils.h"

namespace {
// One lock per log file for the whole process; never freed.
std::mutex& FileLock(const std::string& path) {
  static std::mutex* tableLock = new std::mutex();
  static auto* table = new std::map<std::string, std::unique_ptr<std::mutex>>();
  std::lock_guard<std::mutex> guard(*tableLock);
  auto& slot = (*table)[path];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}
}  // namespace

void AppendLogLine(const std::string& fileName, const std::string& text) {
  if (fileName.empty()) return;
  std::string path = ExpandFileName(fileName);
  std::string line = "[" + FormatDateTime("yyyy-mm-dd hh:mm:ss:zzz", Now()) + "] " + text + "\r\n";
  std::lock_guard<std::mutex> guard(FileLock(path));
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    int err = errno;
    throw EInOutError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(err), err);
  }
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw EInOutError("Cannot write file \"" + fileName + "\". " + SysErrorMessage(err), err);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}
