#include "engine/ULogonBatchOptions.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "database/UDBLogonOption.h"
#include "engine/UFileWriter.h"
#include "engine/USourceSchemaOptions.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UFileUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UTaskSession.h"
#include "platform/db/Uni.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

bool TLogonBatchOptions::Validate() {
  for (TDBLogonOption* option : {SourceLogonOption, TargetLogonOption})
    if (option && !option->Validate()) {
      ErrorText = option->ErrorMessage;
      return false;
    }
  return TBatchOptions::Validate();
}

namespace {
// The password of a side written with its logon for this file only; the
// logon's own choice is restored afterwards.
void SaveLogon(TDBLogonOption* option, const std::string& fileName, const std::string& section, bool savePassword) {
  if (!option) return;
  const bool saved = option->SavePassword;
  const bool sshSaved = option->SSHOption->SSHSavePassword;
  auto restore = [&] {
    option->SavePassword = saved;
    option->SSHOption->SSHSavePassword = sshSaved;
  };
  if (savePassword) option->SavePassword = option->SSHOption->SSHSavePassword = true;
  try {
    option->SaveToIni(fileName, section);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

bool StoresPassword(const TDBLogonOption* option, bool savePasswords) {
  return option && !option->Password.empty() && (option->SavePassword || savePasswords);
}

// An SSH password the session file will not hold, of a logon through the tunnel.
bool LeavesOutSshPassword(const TDBLogonOption* option, bool savePasswords) {
  return option && option->UseSSH && !option->SSHOption->SSHPassword.empty() &&
         !(option->SSHOption->SSHSavePassword || savePasswords);
}
}  // namespace

namespace {
[[noreturn]] void Refuse(const std::string& fileName, const std::string& reason) {
  throw EFCreateError("Cannot create file \"" + fileName + "\". " + reason);
}

// Why the dialog may not read a file of the name, which it takes as it is:
// a link at the name (never followed), anything but a regular file, another
// user's file where the sticky bit holds them. Empty when it may, also when
// there is no file.
std::string ReadRefusal(const std::string& fileName) {
  if (fileName.find('\0') != std::string::npos) return NulFileNameText();
  struct stat st;
  if (::lstat(fileName.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) return NotRegularFileText(FileKindName(st.st_mode));
  if (StickyFolderHolds(fileName, st)) return OtherUsersFileText(fileName);
  return {};
}

// The first bytes of a regular file, read without following a link.
std::string FileHead(const std::string& fileName) {
  std::string head;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return head;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    head.resize(4096);
    ssize_t n;
    while ((n = ::read(fd, head.data(), head.size())) < 0 && errno == EINTR) {
    }
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  ::close(fd);
  return head;
}

// The whole of the session file, read without following a link (none when it is missing).
std::string ReadFileNoFollow(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(errno));
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// The file a backup or a replace of `fileName` needs: a free name or a
// regular file, and a place for "<name>.bak" (as a target's).
void CheckReplace(const std::string& fileName) {
  CheckCreateFile(fileName);
  TFileWriter::CheckBackupPlace(fileName);
}

// The new bytes of a file, under a temporary name until Commit.
std::unique_ptr<TAtomicFile> Prepare(const std::string& fileName, const std::string& bytes, unsigned mode) {
  try {
    auto file = std::make_unique<TAtomicFile>(fileName, mode, true);
    file->Write(bytes.data(), bytes.size());
    file->Close();
    return file;
  } catch (const EInOutError& e) {
    Refuse(fileName, SysErrorMessage(e.ErrorCode));
  }
}

// ownFile: the file at the name makes no backup (the backup stays as it is),
// by what lstat tells of it; backedUp tells whether the file the commit found
// at the name was kept as the backup.
void Commit(TAtomicFile& file, const std::function<bool(const struct stat&)>& ownFile = {}, bool* backedUp = nullptr) {
  bool judged = false;
  if (backedUp) *backedUp = false;
  try {
    file.CommitWithBackup([&](const struct stat& at) {
      const bool own = ownFile && ownFile(at);
      if (!judged && backedUp) *backedUp = !own;
      judged = true;
      return own;
    });
  } catch (const EFolderMoved&) {
    throw;
  } catch (const EInOutError& e) {
    Refuse(file.Target(), SysErrorMessage(e.ErrorCode));
  }
}
}  // namespace

bool TLogonBatchOptions::SessionFileIsOther() const {
  if (SessionFile.empty() || !ReadRefusal(SessionFile).empty() || !FileExists(SessionFile)) return false;
  // As a session save tells it: text (no NUL byte but in UTF-16, which
  // starts with its BOM) that holds the section of a session's kind.
  const std::string head = FileHead(SessionFile);
  const bool utf16 = head.size() >= 2 &&
                     ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
  if (!utf16 && head.find('\0') != std::string::npos) return true;
  return TConvertTypeOptions::GetSessionSection(SessionFile).empty();
}

bool TLogonBatchOptions::BatchFileExists() const {
  struct stat st;
  return !BatchFile.empty() && ::lstat(BatchFile.c_str(), &st) == 0;
}

void TLogonBatchOptions::CheckFiles() const {
  const bool writesSession = SourceLogonOption || TargetLogonOption;
  if (SameFile(BatchFile, SessionFile)) Refuse(BatchFile, "It is the session file.");
  if (SameFile(BatchFile, LogFile)) Refuse(BatchFile, "It is the log file.");
  if (SameFile(SessionFile, LogFile)) throw EFCreateError("The log file \"" + LogFile + "\" is the session file.");
  if (const std::string reason = ReadRefusal(SessionFile); !reason.empty()) Refuse(SessionFile, reason);
  if (const std::string reason = ReadRefusal(LogFile); !reason.empty())
    throw EFCreateError("Cannot open log file \"" + LogFile + "\". " + reason);
  if (writesSession) CheckReplace(SessionFile);
  CheckReplace(BatchFile);
}

void TLogonBatchOptions::CreateBatchFile() {
  // The command line is built first, so a name it cannot carry leaves the
  // session file untouched.
  const std::string text = GetBatchText();
  CheckFiles();
  if (BatchFileExists() && !ReplaceBatchFile) Refuse(BatchFile, "A file of that name exists.");
  std::unique_ptr<TAtomicFile> session;
  std::string bytes;
  if (SourceLogonOption || TargetLogonOption) {
    const bool other = SessionFileIsOther();
    if (other && !ReplaceOtherSessionFile) Refuse(SessionFile, "It is not a session file.");
    if (SessionBackupReplacesOther() && !ReplaceSessionBackup)
      Refuse(SessionFile + ".bak", "It is a file no save of this session made.");
    // The keys go into the file's text as a session save writes them, in a
    // batch that is never committed: the file is written whole below. A file
    // that is no session gives no text: its logon sections alone replace it.
    {
      // Read and changed in a file of the memory, so that nothing is done by
      // the session file's name until the new file takes its place.
      const int copy = ::memfd_create("session", MFD_CLOEXEC);
      if (copy < 0) Refuse(SessionFile, SysErrorMessage(errno));
      struct TClose {
        int Fd;
        ~TClose() { ::close(Fd); }
      } closeCopy{copy};
      const std::string held = other ? std::string() : ReadFileNoFollow(SessionFile);
      if (::write(copy, held.data(), held.size()) != static_cast<ssize_t>(held.size()))
        Refuse(SessionFile, SysErrorMessage(errno));
      const std::string source = "/proc/self/fd/" + std::to_string(copy);
      TIniFileScope scope(true);
      SaveLogon(SourceLogonOption, source, "SourceDB", SavePasswords);
      SaveLogon(TargetLogonOption, source, "TargetDB", SavePasswords);
      bytes = IniFileBytes(source);
    }
    // It may hold a saved logon: its owner's alone.
    session = Prepare(SessionFile, bytes, 0600);
  }
  std::unique_ptr<TAtomicFile> batch = Prepare(BatchFile, text, 0700);
  if (session) {
    // A window's session keeps the backup it was told to keep, and the
    // session it has just saved, written again with its logon, is no
    // previous file to keep: the very file judged here (device and inode)
    // goes without a backup.
    const bool own = Session && Session->IsOwnFile(SessionFile);
    const bool keeps = Session && Session->KeepsBackupOf(SessionFile);
    struct stat held {};
    const bool ownSave = own && Session->HoldsItsOwnSave(SessionFile) && ::lstat(SessionFile.c_str(), &held) == 0;
    bool backedUp = false;
    Commit(
        *session,
        [&](const struct stat& at) {
          return keeps || (ownSave && at.st_dev == held.st_dev && at.st_ino == held.st_ino);
        },
        &backedUp);
    if (own) {
      if (backedUp) Session->NoteBackupMade(SessionFile);
      Session->TakeFileBytes(bytes, true);
    }
  }
  Commit(*batch);
}

bool TLogonBatchOptions::SessionBackupReplacesOther() const {
  if (!(SourceLogonOption || TargetLogonOption) || SessionFile.empty()) return false;
  struct stat st {};
  if (::lstat(SessionFile.c_str(), &st) != 0 || ::lstat((SessionFile + ".bak").c_str(), &st) != 0) return false;
  if (!Session) return true;
  if (Session->KeepsBackupOf(SessionFile) || Session->MadeBackupOf(SessionFile)) return false;
  return !(Session->IsOwnFile(SessionFile) && Session->HoldsItsOwnSave(SessionFile));
}

bool TLogonBatchOptions::DatabasePasswordLeftOut() const {
  for (const TDBLogonOption* option : {SourceLogonOption, TargetLogonOption})
    if (option && !option->Password.empty() && !StoresPassword(option, SavePasswords)) return true;
  return false;
}

bool TLogonBatchOptions::SshPasswordLeftOut() const {
  for (const TDBLogonOption* option : {SourceLogonOption, TargetLogonOption})
    if (LeavesOutSshPassword(option, SavePasswords)) return true;
  return false;
}

std::string TLogonBatchOptions::GetRunDatabase(bool* fromSession) const {
  if (fromSession) *fromSession = false;
  // A link, or another user's file where the sticky bit holds them, is not read.
  if (!SessionFile.empty() && ReadRefusal(SessionFile).empty() && FileExists(SessionFile)) {
    TMyIniFile ini(ExpandFileName(SessionFile));
    const std::string schema = TSourceSchemaOptions::ReadSchema(ini, "Unload");
    if (!schema.empty()) {
      if (fromSession) *fromSession = true;
      return schema;
    }
  }
  if (!SourceLogonOption) return {};
  // The logon's settings as a connection takes them.
  TUniConnection connection;
  SourceLogonOption->WriteConnectionSettings(&connection);
  return connection.Database;
}

std::string TLogonBatchOptions::GetSourceDBType() const {
  return SourceLogonOption ? SourceLogonOption->GetName() : std::string();
}

std::string TLogonBatchOptions::GetTargetDBType() const {
  return TargetLogonOption ? TargetLogonOption->GetName() : std::string();
}

namespace {
std::string ShownParams(TDBLogonOption* option, bool savePasswords) {
  if (!option) return {};
  const std::string params = option->GetCmdLineText();
  return StoresPassword(option, savePasswords) ? TLogonBatchOptions::MaskPassword(params)
                                               : TLogonBatchOptions::DropPassword(params);
}
}  // namespace

std::string TLogonBatchOptions::GetSourceLogonParams() const { return ShownParams(SourceLogonOption, SavePasswords); }

std::string TLogonBatchOptions::GetTargetLogonParams() const { return ShownParams(TargetLogonOption, SavePasswords); }

namespace {
// Where the first password="..." parameter's value starts and where the text
// after its closing double quote starts (npos when it runs to the end).
bool FindPassword(const std::string& params, size_t& valueStart, size_t& after) {
  const std::string marker = "password=\"";
  const auto start = params.find(marker);
  if (start == std::string::npos) return false;
  valueStart = start + marker.size();
  // The value ends at a double quote followed by a blank or the end, so a
  // password holding a double quote is taken whole too.
  auto close = params.find('"', valueStart);
  while (close != std::string::npos && close + 1 < params.size() && params[close + 1] != ' ')
    close = params.find('"', close + 1);
  after = close == std::string::npos ? std::string::npos : close + 1;
  return true;
}
}  // namespace

std::string TLogonBatchOptions::MaskPassword(const std::string& params) {
  size_t valueStart = 0, after = 0;
  if (!FindPassword(params, valueStart, after)) return params;
  return params.substr(0, valueStart) + "******\"" + (after == std::string::npos ? "" : params.substr(after));
}

std::string TLogonBatchOptions::DropPassword(const std::string& params) {
  size_t valueStart = 0, after = 0;
  if (!FindPassword(params, valueStart, after)) return params;
  // The parameter's name starts after the blank before it.
  size_t nameStart = params.rfind(' ', valueStart);
  nameStart = nameStart == std::string::npos ? 0 : nameStart;
  return params.substr(0, nameStart) + (after == std::string::npos ? "" : params.substr(after));
}
