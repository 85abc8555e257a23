#include "engine/UBadFileCreator.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/UTxtWriter.h"
#include "foundation/UDataReader.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/ULogger.h"

namespace {

void LogDebug(const std::string& text) { TLog::Global()->Debug(text); }

std::string DocumentsFolder() { return GetMyDocumentsFolder(); }

using TFileId = std::pair<dev_t, ino_t>;

// The files the items of the running run wrote rows into.
struct TRunFiles {
  std::mutex Lock;
  int Depth = 0;
  std::vector<TFileId> Files;
};

TRunFiles& RunFiles() {
  static TRunFiles files;
  return files;
}

// The regular file of the name itself (a link is not followed).
bool RegularFileId(const std::string& fileName, TFileId& id) {
  struct stat st;
  if (::lstat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

bool IsRunFile(const TFileId& id) {
  TRunFiles& run = RunFiles();
  std::lock_guard<std::mutex> guard(run.Lock);
  return std::find(run.Files.begin(), run.Files.end(), id) != run.Files.end();
}

void RememberRunFile(const std::string& fileName) {
  TRunFiles& run = RunFiles();
  TFileId id;
  std::lock_guard<std::mutex> guard(run.Lock);
  if (run.Depth == 0 || !RegularFileId(fileName, id)) return;
  if (std::find(run.Files.begin(), run.Files.end(), id) == run.Files.end()) run.Files.push_back(id);
}

[[noreturn]] void RaiseWriteError(const std::string& fileName, int code) {
  throw EInOutError("Cannot write file \"" + fileName + "\". " + SysErrorMessage(code), code);
}

}  // namespace

// The writer of the rejected rows: a delimited-text writer that makes its
// file anew (TTxtWriter), or adds lines at the end of the file an earlier
// item of the run made.
class TBadRowWriter : public TTxtWriter {
public:
  ~TBadRowWriter() override { CloseAppend(); }

  // Opens the file for adding lines when it is one the run made: the name's
  // own regular file (a link is not followed), still the file the run wrote.
  // False, with nothing opened, otherwise. Raises when another program holds it.
  bool OpenToAppend(const std::string& fileName) {
    CloseAppend();
    TFileId id;
    if (!RegularFileId(fileName, id) || !IsRunFile(id)) return false;
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || TFileId(st.st_dev, st.st_ino) != id) {
      ::close(fd);
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      throw EInOutError("Cannot create file \"" + fileName + "\". It is open in another program (I/O error 32)", 32);
    }
    // The rows are the source's data: for the user alone, whatever became of the mode.
    ::fchmod(fd, 0600);
    FAppendFd = fd;
    FAppendName = fileName;
    return true;
  }

  void BeforeWork() override {
    if (FAppendFd < 0) {
      TTxtWriter::BeforeWork();
      return;
    }
    BuildColumnTypes();
    if (!FHeader) return;
    // Each item's rows begin with its own header line.
    BuildHeaderLine();
    AppendLine(FLine);
  }

  void Write() override {
    if (FAppendFd < 0) {
      TTxtWriter::Write();
      return;
    }
    FLine += "\r\n";
    AppendLine(FLine);
  }

  void AfterWork() override {
    if (FAppendFd < 0) {
      TTxtWriter::AfterWork();
      return;
    }
    const int fd = FAppendFd;
    FAppendFd = -1;
    const int failed = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
    const int closed = ::close(fd) != 0 && errno != EINTR ? errno : 0;
    if (failed != 0 || closed != 0) RaiseWriteError(FAppendName, failed != 0 ? failed : closed);
  }

  bool AbandonWork() override {
    CloseAppend();
    return TTxtWriter::AbandonWork();
  }

private:
  // The line whole or not at all: a write that fails takes back what it wrote.
  void AppendLine(const std::string& line) {
    struct stat st;
    if (::fstat(FAppendFd, &st) != 0) RaiseWriteError(FAppendName, errno);
    for (size_t done = 0; done < line.size();) {
      const ssize_t n = ::write(FAppendFd, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int code = n < 0 ? errno : EIO;
        if (::ftruncate(FAppendFd, st.st_size) != 0) LogDebug("Cannot take back a part of a line of the bad file.");
        RaiseWriteError(FAppendName, code);
      }
      done += static_cast<size_t>(n);
    }
  }

  void CloseAppend() {
    if (FAppendFd >= 0) ::close(FAppendFd);
    FAppendFd = -1;
  }

  int FAppendFd = -1;
  std::string FAppendName;
};

TBadFileRun::TBadFileRun() {
  TRunFiles& run = RunFiles();
  std::lock_guard<std::mutex> guard(run.Lock);
  if (run.Depth++ == 0) run.Files.clear();
}

TBadFileRun::~TBadFileRun() {
  TRunFiles& run = RunFiles();
  std::lock_guard<std::mutex> guard(run.Lock);
  if (--run.Depth == 0) run.Files.clear();
}

TBadFileCreator::TBadFileCreator() : FWriter(std::make_unique<TBadRowWriter>()) {
  FWriter->SetEncoding("UTF-8 + BOM");
  // The refused rows are the source's data: for the user alone.
  FWriter->SetPrivateFile(true);
}

TBadFileCreator::~TBadFileCreator() = default;

void TBadFileCreator::SetReader(TDataReader* reader) {
  FReader = reader;
  FFileName = reader->GetBadFileName();
  FWriter->SetDelimiterText(",");
  FWriter->SetQuoteChar('"');
  FWriter->SetHeader(reader->GetState() != 0);
  FFieldCount = reader->GetFieldCount();
  TStringList names;
  for (int i = 0; i < FFieldCount; ++i) names.Add(reader->GetFieldName(i));
  FWriter->SetFieldNames(names);
  FWriter->SetSourceFieldNames(names);
}

void TBadFileCreator::StartCreate() { FRowWritten = false; }

void TBadFileCreator::WriteBadRow() {
  if (!FOpen) CreateFile();
  if (!FOpen) return;
  try {
    FWriter->BeginRecord();
    for (int i = 0; i < FFieldCount; ++i) FWriter->SetValue(i, FReader->GetFieldValue(i));
    FWriter->Write();
    FRowWritten = true;
  } catch (const std::exception& e) {
    LogDebug(std::string("Write bad file error: ") + e.what());
  }
}

void TBadFileCreator::CreateFile() {
  if (FOpen) return;
  FRowWritten = false;
  try {
    RelocateIfNeeded();
    FWriter->SetFileName(FFileName);
    // A file an earlier item of the run made takes this item's rows too;
    // any other is replaced, and kept as "<name>.bak" when the rows are in place.
    FWriter->OpenToAppend(FFileName);
    FWriter->BeforeWork();
    FOpen = true;
  } catch (const std::exception& e) {
    FWriter->AbandonWork();
    LogDebug(std::string("Create bad file error: ") + e.what());
  }
}

void TBadFileCreator::RelocateIfNeeded() {
  CreateDirectories(ExtractFileDir(FFileName));
  if (TryCreateFile(FFileName).empty()) return;
  std::string folder = DocumentsFolder() + "/Kestrix";
  CreateDirectories(folder);
  auto slash = FFileName.rfind('/');
  FFileName = folder + "/" + (slash == std::string::npos ? FFileName : FFileName.substr(slash + 1));
}

void TBadFileCreator::CloseFile() {
  if (!FOpen) return;
  FOpen = false;
  try {
    // An item whose rows could not be written leaves the file as it was.
    if (!FRowWritten) {
      FWriter->AbandonWork();
      return;
    }
    FWriter->AfterWork();
    RememberRunFile(FFileName);
  } catch (const std::exception& e) {
    LogDebug(std::string("Close bad file error: ") + e.what());
  }
}

void TBadFileCreator::Finish() { CloseFile(); }
