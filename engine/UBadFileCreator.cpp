#include "engine/UBadFileCreator.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/UTxtWriter.h"
#include "foundation/UDataReader.h"
#include "foundation/UFileUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SpecialFolders.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int kHeldByAnotherProgram = 32;
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

using TFileId = std::pair<dev_t, ino_t>;

// A file the running run wrote rows into, and the descriptor (for adding
// lines, with a shared lock) that holds it until the run ends.
struct THeldFile {
  TFileId Id;
  int Fd;
};

struct TRunFiles {
  std::mutex Lock;
  int Depth = 0;
  // When the running run began, by the clock file times are taken from.
  timespec Start{};
  std::vector<THeldFile> Files;
  // The targets the run's items wrote, as they were when written.
  std::vector<struct stat> Targets;

  void CloseAll() {
    for (const THeldFile& file : Files) ::close(file.Fd);
    Files.clear();
    Targets.clear();
  }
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

bool SameFileAt(const std::string& fileName, const TFileId& id) {
  TFileId at;
  return RegularFileId(fileName, at) && at == id;
}

TFileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// The descriptor the running run holds for the file; -1 when it holds none.
int HeldRunFile(const TFileId& id) {
  TRunFiles& run = RunFiles();
  std::lock_guard<std::mutex> guard(run.Lock);
  for (const THeldFile& file : run.Files)
    if (file.Id == id) return file.Fd;
  return -1;
}

// The file was written since the running run began: by a run that ran at
// the same time as this one, whose log names it.
bool WrittenDuringRun(const struct stat& st) {
  TRunFiles& run = RunFiles();
  std::lock_guard<std::mutex> guard(run.Lock);
  if (run.Depth == 0) return false;
  const timespec& m = st.st_mtim;
  return m.tv_sec > run.Start.tv_sec || (m.tv_sec == run.Start.tv_sec && m.tv_nsec >= run.Start.tv_nsec);
}

// Hands the descriptor to the running run, which closes it when it ends.
// False outside a run: the caller keeps it.
bool HoldForRun(const TFileId& id, int fd) {
  TRunFiles& run = RunFiles();
  std::lock_guard<std::mutex> guard(run.Lock);
  if (run.Depth == 0) return false;
  run.Files.push_back({id, fd});
  return true;
}

[[noreturn]] void RaiseCreateError(const std::string& fileName, int code) {
  const std::string reason = code == kHeldByAnotherProgram ? "It is open in another program (I/O error 32)"
                                                           : SysErrorMessage(code);
  throw EInOutError("Cannot create file \"" + fileName + "\". " + reason, code);
}

[[noreturn]] void RaiseWriteError(const std::string& fileName, int code) {
  throw EInOutError("Cannot write file \"" + fileName + "\". " + SysErrorMessage(code), code);
}

// The name holds a regular file or nothing (a link is not followed), and no
// office program has it open (its lock file beside it).
void CheckPlace(const std::string& fileName) {
  const std::string lockFile = ExtractFilePath(fileName) + ".~lock." + ExtractFileName(fileName) + "#";
  if (::access(lockFile.c_str(), F_OK) == 0) RaiseCreateError(fileName, kHeldByAnotherProgram);
  const std::string kind = NonRegularFileKind(fileName, false);
  if (kind.empty()) return;
  if (kind == FileKindName(S_IFDIR)) RaiseCreateError(fileName, EISDIR);
  throw EInOutError("Cannot create file \"" + fileName + "\". " + NotRegularFileText(kind), ENOTSUP);
}

// Adds the bytes at the end of the file in one piece where the system allows.
// A write that fails takes back what it wrote, unless another writer added
// lines after it (then nothing of theirs is cut).
void AppendBytes(int fd, const std::string& fileName, std::string_view bytes) {
  off_t start = -1;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      struct stat st;
      const bool lastInFile = done > 0 && start >= 0 && end - start == static_cast<off_t>(done) &&
                              ::fstat(fd, &st) == 0 && st.st_size == end;
      // Where the part cannot be taken back it stays; the failure is told all the same.
      [[maybe_unused]] const int takenBack = lastInFile ? ::ftruncate(fd, start) : 0;
      RaiseWriteError(fileName, code);
    }
    // Where this line begins: the end of the file when its first piece went in.
    if (done == 0) start = ::lseek(fd, 0, SEEK_CUR) - n;
    done += static_cast<size_t>(n);
  }
}

// Closes a descriptor when it goes out of scope, unless released.
struct TFdGuard {
  int Fd = -1;
  ~TFdGuard() {
    if (Fd >= 0) ::close(Fd);
  }
  int Release() { return std::exchange(Fd, -1); }
};

// Makes the file of the name anew, holding the byte-order mark and the
// lines: written under a temporary name, then put in place, the previous
// file (the one `previous` names, held by the caller) kept as "<name>.bak".
// Answers the new file open for adding lines, with a shared lock taken
// before anyone else could see it; -1 when the place changed meanwhile.
int MakeFile(const std::string& fileName, const std::string& lines, const struct stat* previous, TFileId& id) {
  // An older backup in the way is told before anything is made.
  TFileWriter::CheckBackupPlace(fileName);
  // The atomic file's errors ("I/O error <n>") named as the file's.
  const auto io = [&](const auto& step) {
    try {
      step();
    } catch (const EFolderMoved&) {
      throw;  // says so already
    } catch (const ELinkNotFollowed& e) {
      throw EInOutError("Cannot create file \"" + fileName + "\". " + e.Message(), e.ErrorCode);
    } catch (const EInOutError& e) {
      RaiseCreateError(fileName, e.ErrorCode != 0 ? e.ErrorCode : EIO);
    }
  };
  std::unique_ptr<TAtomicFile> file;
  io([&] {
    // One folder for the clean-up of what a killed run left, the new file
    // and its commit.
    auto folder = std::make_shared<const TTargetFolder>(fileName);
    RemoveStaleTempFiles(*folder, fileName);
    file = std::make_unique<TAtomicFile>(fileName, 0600, true, std::move(folder));
    file->Write(kByteOrderMark, 3);
    file->Write(lines.data(), lines.size());
  });
  TFdGuard keep{::fcntl(file->Handle(), F_DUPFD_CLOEXEC, 0)};
  if (keep.Fd < 0 || ::flock(keep.Fd, LOCK_SH | LOCK_NB) != 0 ||
      ::fcntl(keep.Fd, F_SETFL, ::fcntl(keep.Fd, F_GETFL) | O_APPEND) != 0)
    RaiseCreateError(fileName, errno);
  io([&] { file->Close(); });
  if (previous) {
    if (!SameFileAt(fileName, IdOf(*previous))) return -1;
    // The earlier file becomes the backup only once the new one is in place.
    io([&] { file->CommitWithBackup(); });
  } else {
    // Never in place of what appeared there meanwhile.
    bool placed = false;
    io([&] { placed = file->CommitIfFree(); });
    if (!placed) return -1;
  }
  struct stat st;
  if (::fstat(keep.Fd, &st) != 0) RaiseCreateError(fileName, errno);
  id = IdOf(st);
  return keep.Release();
}

// Joins the file a running run holds (a shared lock, no exclusive one): the
// name's own regular file opened for adding lines, still the file `st` gives.
// -1 when the name names another file by now.
int JoinFile(const std::string& fileName, const struct stat& st) {
  TFdGuard fd{::open(fileName.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (fd.Fd < 0) {
    if (errno == ENOENT || errno == ELOOP) return -1;
    RaiseCreateError(fileName, errno);
  }
  struct stat now;
  if (::fstat(fd.Fd, &now) != 0 || IdOf(now) != IdOf(st) || ::flock(fd.Fd, LOCK_SH | LOCK_NB) != 0) return -1;
  // Held now: no run replaces it any more, if it is still the one in place.
  if (!SameFileAt(fileName, IdOf(st))) return -1;
  return fd.Release();
}

// The file of the name that takes an item's lines, open for adding lines and
// held with a shared lock:
// - a file that a running run holds (shared lock), or that a run wrote since
//   this run began, is joined: the lines are added to it by the caller
//   (`made` false);
// - otherwise the file is made anew with the lines (`made` true), an earlier
//   file kept as "<name>.bak".
// A file another writer holds exclusively (a run putting its file in place,
// or another program) is waited for a few seconds, then refused.
int TakeFile(const std::string& fileName, const std::string& lines, bool& made, TFileId& id) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    CheckPlace(fileName);
    TFdGuard probe{::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat st;
    bool settled = true;
    // Adds the rows to the file in place when it is still the one `st` gives.
    const auto join = [&] {
      const int fd = JoinFile(fileName, st);
      if (fd >= 0) {
        made = false;
        id = IdOf(st);
      }
      return fd;
    };
    if (probe.Fd < 0) {
      const int code = errno;
      if (code == ELOOP) CheckPlace(fileName);  // a link took the place meanwhile
      if (code != ENOENT) RaiseCreateError(fileName, code);
    } else if (::fstat(probe.Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      settled = false;
    } else if (::flock(probe.Fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) RaiseCreateError(fileName, errno);
      // Held by others. Only shared holds: the file of a running run.
      if (::flock(probe.Fd, LOCK_SH | LOCK_NB) == 0 && SameFileAt(fileName, IdOf(st))) {
        if (const int fd = join(); fd >= 0) return fd;
      }
      settled = false;
    }
    // Nobody holds it, but a run that ran at the same time as this one wrote
    // it and names it in its log: it takes these rows too.
    if (settled && probe.Fd >= 0 && WrittenDuringRun(st)) {
      ::flock(probe.Fd, LOCK_UN);
      if (const int fd = join(); fd >= 0) return fd;
      settled = false;
    }
    // Nobody holds the earlier file (if any): it is held here until the new one replaces it.
    if (settled) {
      const int fd = MakeFile(fileName, lines, probe.Fd >= 0 ? &st : nullptr, id);
      if (fd >= 0) {
        made = true;
        return fd;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) RaiseCreateError(fileName, kHeldByAnotherProgram);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// The lines of the rejected rows, built as the delimited-text writer builds
// its lines; the creator writes them.
class TBadRowWriter : public TTxtWriter {
public:
  TBadRowWriter() { FTextEncoding = teUtf8; }

  // An item's rows begin: its column types, and its header line when one is
  // written (empty otherwise).
  std::string BeginItem() {
    BuildColumnTypes();
    if (!FHeader) return {};
    BuildHeaderLine();
    return FLine;
  }

  // The line of the record set by BeginRecord and SetValue.
  const std::string& RecordLine() {
    FLine += "\r\n";
    return FLine;
  }
};

TBadFileRun::TBadFileRun() {
  TRunFiles& run = RunFiles();
  std::lock_guard<std::mutex> guard(run.Lock);
  if (run.Depth++ != 0) return;
  run.CloseAll();
  ::clock_gettime(CLOCK_REALTIME_COARSE, &run.Start);
}

TBadFileRun::~TBadFileRun() {
  TRunFiles& run = RunFiles();
  std::lock_guard<std::mutex> guard(run.Lock);
  if (--run.Depth == 0) run.CloseAll();
}

void NoteRunTarget(const struct stat& written) {
  TRunFiles& run = RunFiles();
  std::lock_guard<std::mutex> guard(run.Lock);
  if (run.Depth != 0) run.Targets.push_back(written);
}

bool IsRunTarget(const struct stat& file) {
  TRunFiles& run = RunFiles();
  std::lock_guard<std::mutex> guard(run.Lock);
  return std::any_of(run.Targets.begin(), run.Targets.end(), [&](const struct stat& t) {
    return t.st_dev == file.st_dev && t.st_ino == file.st_ino && t.st_size == file.st_size &&
           t.st_mtim.tv_sec == file.st_mtim.tv_sec && t.st_mtim.tv_nsec == file.st_mtim.tv_nsec;
  });
}

TBadFileCreator::TBadFileCreator() : FWriter(std::make_unique<TBadRowWriter>()) { FWriter->SetEncoding("UTF-8 + BOM"); }

TBadFileCreator::~TBadFileCreator() { CloseFile(); }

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

void TBadFileCreator::StartCreate() {
  CloseFile();
  FRejectedRows = 0;
  FSavedRows = 0;
  FFailure.clear();
  FArmed = true;
}

void TBadFileCreator::WriteBadRow() {
  FArmed = true;
  ++FRejectedRows;
  // Once the rows could not be saved, the later ones are counted, not tried.
  if (!FFailure.empty()) return;
  try {
    FWriter->BeginRecord();
    for (int i = 0; i < FFieldCount; ++i) FWriter->SetValue(i, FReader->GetFieldValue(i));
    const std::string& line = FWriter->RecordLine();
    if (FFd < 0)
      OpenFile(line);
    else
      AppendBytes(FFd, FFileName, line);
    ++FSavedRows;
  } catch (const std::exception& e) {
    FFailure = e.what();
  }
}

void TBadFileCreator::OpenFile(const std::string& line) {
  RelocateIfNeeded();
  // A folder that cannot be made (a documents folder the user may not write)
  // is the reason the file cannot be.
  if (const std::string folder = ExtractFileDir(FFileName); !folder.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directories(folder, ec) && ec)
      throw EInOutError("Cannot create file \"" + FFileName + "\". Its folder \"" + folder +
                            "\" cannot be made: " + SysErrorMessage(ec.value()),
                        ec.value());
  }
  const std::string lines = FWriter->BeginItem() + line;
  TFileId id;
  // A file an earlier item of the run made takes this item's rows too.
  if (RegularFileId(FFileName, id)) {
    if (const int held = HeldRunFile(id); held >= 0) {
      AppendBytes(held, FFileName, lines);
      FFd = held;
      FOwnsFd = false;
      return;
    }
  }
  bool made = false;
  const int fd = TakeFile(FFileName, lines, made, id);
  FFd = fd;
  FOwnsFd = !HoldForRun(id, fd);
  if (!made) {
    // The rows are the source's data: for the user alone, whatever became of the mode.
    ::fchmod(fd, 0600);
    AppendBytes(fd, FFileName, lines);
  }
}

void TBadFileCreator::RelocateIfNeeded() {
  const std::string own = GetMyDocumentsFolder() + "/Kestrix";
  if (ExtractFileDir(FFileName) != own) {
    CreateDirectories(ExtractFileDir(FFileName));
    if (TryCreateFile(FFileName).empty()) return;
    auto slash = FFileName.rfind('/');
    FFileName = own + "/" + (slash == std::string::npos ? FFileName : FFileName.substr(slash + 1));
  }
  // The program's own folder in the documents folder is made (by OpenFile),
  // and written in, only where the folders are the running user's: a run as
  // root with another user's HOME saves no rows in that home.
  if (const std::string other = OtherUsersFolderText(own); !other.empty())
    throw EInOutError("Cannot create file \"" + FFileName + "\". " + other, EACCES);
}

void TBadFileCreator::CloseFile() {
  if (FFd >= 0 && FOwnsFd) ::close(FFd);
  FFd = -1;
  FOwnsFd = false;
}

bool TBadFileCreator::Finish() {
  if (!FArmed) return false;
  FArmed = false;
  if (FFd >= 0 && FSavedRows > 0 && ::fsync(FFd) != 0 && errno != EINVAL && errno != EROFS) {
    // Rows that may not have reached the disk are not named as saved.
    FFailure = "Cannot write file \"" + FFileName + "\". " + SysErrorMessage(errno);
    FSavedRows = 0;
  }
  CloseFile();
  return true;
}

std::string TBadFileCreator::UnsavedRowsText() const {
  const int rows = GetUnsavedRows();
  return std::to_string(rows) + (rows == 1 ? " rejected row" : " rejected rows") + " could not be saved: " + FFailure;
}
