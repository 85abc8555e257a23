#include "engine/UFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "database/UDBType.h"
#include "database/UTableStruct.h"
#include "foundation/UFileUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/CompanionFiles.h"
#include "platform/rtl/FolderWalk.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TargetLock.h"

TFileWriter::TFileWriter() = default;
TFileWriter::~TFileWriter() = default;

TStringList* TFileWriter::GetFieldNames() { return &FFieldNames; }

std::string TFileWriter::GetDescription() { return "To File: " + FFileName; }

void TFileWriter::CheckTarget() {
  if (FFileName.empty()) throw EFCreateError("No destination file is set: \"DestFile\" is empty.");
  OpenTargetFolder();
  TargetOpenStep("check");
  if (FTargetFolder) {
    CheckCreateFile(FTargetFolder, FFileName);
    CheckBackupPlace(*FTargetFolder, FFileName);
    return;
  }
  // No folder to look in (missing, or a name the path check refuses): the
  // path tells why, or that the missing folders can be made.
  CheckCreateFile(FFileName);
  CheckBackupPlace(FFileName);
}

void TFileWriter::OpenTargetFolder() {
  std::shared_ptr<const TTargetFolder> given = std::move(FGivenFolder);
  FGivenFolder.reset();
  FTargetFolder.reset();
  FAboveFolder.reset();
  FWorkBegun = false;
  if (given && given->Path() == ExtractFilePath(FFileName)) {
    given->CheckAtItsPath(FFileName);
    FTargetFolder = std::move(given);
    return;
  }
  // The folder the run opened at its first look at the target's path (or the
  // one above it that was there): looked in from then on, and the run fails
  // where it is no longer at its path.
  if (THeldTargetFolder held = HeldTargetFolder(FFileName); held.Folder) {
    held.Folder->CheckAtItsPath(FFileName);
    if (held.Own) {
      FTargetFolder = std::move(held.Folder);
      return;
    }
    try {
      FTargetFolder = std::make_shared<const TTargetFolder>(FFileName);
      return;  // made since (by an earlier item)
    } catch (const EInOutError& e) {
      if (e.ErrorCode != ENOENT) return;
    }
    FAboveFolder = std::move(held.Folder);
    return;
  }
  try {
    FTargetFolder = std::make_shared<const TTargetFolder>(FFileName);
    return;
  } catch (const EInOutError& e) {
    if (e.ErrorCode != ENOENT) return;
  }
  // A folder still to be made: the nearest one above it that is there now.
  std::string folder = ExtractFileDir(FFileName);
  for (;;) {
    const std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : folder.substr(0, slash);
    try {
      FAboveFolder = std::make_shared<const TTargetFolder>(folder.empty() ? folder
                                                                          : IncludeTrailingPathDelimiter(folder));
      return;
    } catch (const EInOutError& e) {
      if (e.ErrorCode != ENOENT || folder.empty() || folder == "/") return;
    }
  }
}

void TFileWriter::ReleaseCheckedTarget() {
  if (!FWorkBegun) ReleaseTargetFolder();
}

const std::shared_ptr<TCompanionFiles>& TFileWriter::Companions() {
  if (!FCompanions) {
    FCompanions = std::make_shared<TCompanionFiles>();
    if (FTargetFolder) FCompanions->SetTarget(FTargetFolder, FFileName);
  }
  return FCompanions;
}

void TFileWriter::DropCompanions() noexcept {
  if (FCompanions) FCompanions->Undo();
}

void TFileWriter::ReleaseTargetFolder() {
  FTargetFolder.reset();
  FAboveFolder.reset();
  FWorkBegun = false;
}

void TFileWriter::CheckBackupPlace(const std::string& fileName) {
  // Only a target that is there is kept as a backup.
  if (!NonRegularFileKind(fileName, false).empty() || !FileExists(fileName)) return;
  // The backup takes the place of an older backup; anything but a regular
  // file there (a folder, a link, a device or FIFO) would make the previous
  // target go without its copy.
  // A name that leaves no room for ".bak" could never be kept.
  if (struct stat st; ::lstat((fileName + ".bak").c_str(), &st) != 0 && errno == ENAMETOOLONG)
    throw EFCreateError(BackupFailureText(fileName, SysErrorMessage(ENAMETOOLONG)));
  if (const std::string kind = NonRegularFileKind(fileName + ".bak", false); !kind.empty())
    throw EFCreateError(BackupFailureText(fileName, NotRegularFileText(kind)));
  // An older backup gives way to the new one; another user's (a neighbour's
  // in a shared folder) is never removed.
  if (const std::string owner = OtherUsersFileText(fileName + ".bak"); !owner.empty())
    throw EFCreateError(BackupFailureText(fileName, owner));
}

void TFileWriter::CheckBackupPlace(const TTargetFolder& folder, const std::string& fileName) {
  // The same looks as above, each in the folder as opened.
  const std::string name = ExtractFileName(fileName);
  struct stat st;
  if (::fstatat(folder.Handle(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  if (::fstatat(folder.Handle(), (name + ".bak").c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENAMETOOLONG) throw EFCreateError(BackupFailureText(fileName, SysErrorMessage(ENAMETOOLONG)));
    return;
  }
  if (!S_ISREG(st.st_mode))
    throw EFCreateError(BackupFailureText(fileName, NotRegularFileText(FileKindName(st.st_mode))));
  if (st.st_uid != ::geteuid())
    throw EFCreateError(
        BackupFailureText(fileName, "It belongs to another user (uid " + std::to_string(st.st_uid) + ")."));
}

void TFileWriter::SetFileName(const std::string& fileName) {
  FRawFileName = fileName;
  FFileName = ExpandDateMacros(fileName);
}

void TFileWriter::SetEncoding(const std::string& encoding) { FEncoding = encoding; }

void TFileWriter::SetFieldNames(const TStringList& names) { FFieldNames = names; }

void TFileWriter::SetTableStruct(TTableStruct* tableStruct) {
  FTableStruct = tableStruct;
  if (tableStruct) FFieldNames = tableStruct->SourceColumnNames;
}

void TFileWriter::InitBySourceTableStruct(TTableStruct* tableStruct) {
  if (!tableStruct) return;
  FTableName = tableStruct->TableName;
  if (FFieldNames.Count() == 0) FFieldNames = tableStruct->SourceColumnNames;
  FSourceFieldNames = tableStruct->SourceColumnNames;
  FFieldTypes.clear();
  for (const auto& [name, type] : tableStruct->FieldTypes) FFieldTypes[name] = type;
  // By position: two columns of one name, or without a name, keep their own types.
  FTypedSourceNames = FSourceFieldNames;
  FSourceTypes.assign(static_cast<size_t>(FSourceFieldNames.Count()), TColumnType{});
  for (int i = 0; i < FSourceFieldNames.Count(); ++i) {
    TFieldType type = ftUnknown;
    if (tableStruct->FindFieldTypeAt(i, type)) {
      FSourceTypes[static_cast<size_t>(i)] = {true, type};
      FFieldTypes.emplace(FSourceFieldNames[i], type);
    }
  }
  BuildColumnTypes();
}

void TFileWriter::BuildColumnTypes() {
  if (FSourceFieldNames.Equals(FTypedSourceNames)) {
    FColumnTypes = FSourceTypes;
    return;
  }
  FColumnTypes.assign(static_cast<size_t>(FSourceFieldNames.Count()), TColumnType{});
  for (int i = 0; i < FSourceFieldNames.Count(); ++i) {
    auto it = FFieldTypes.find(FSourceFieldNames[i]);
    if (it != FFieldTypes.end()) FColumnTypes[static_cast<size_t>(i)] = {true, it->second};
  }
}

void TFileWriter::EnsureDirectory() {
  TakeTargetFolder();
  // The files that go with the target keep their journal beside it.
  if (FCompanions) FCompanions->SetTarget(FTargetFolder, FFileName);
}

void TFileWriter::TakeTargetFolder() {
  if (FTargetFolder) {
    FWorkBegun = true;
    return;
  }
  if (FAboveFolder) {
    std::shared_ptr<const TTargetFolder> above = std::move(FAboveFolder);
    FAboveFolder.reset();
    FTargetFolder = MakeTargetFolder(*above, FFileName);
    FWorkBegun = true;
    return;
  }
  // Without a check: the folder the path leads to now, its missing folders
  // made, each in the folder opened above it.
  std::string refused;
  const int fd = OpenFolderGuarded(AT_FDCWD, "", ExtractFilePath(FFileName), &refused, true);
  if (fd < 0) {
    const int err = errno;
    throw EInOutError("Cannot create file \"" + FFileName + "\". " +
                          (err == EACCES && !refused.empty() ? refused : SysErrorMessage(err)),
                      err);
  }
  FTargetFolder = std::make_shared<const TTargetFolder>(fd, FFileName);
  FWorkBegun = true;
}
