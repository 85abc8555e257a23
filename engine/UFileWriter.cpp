#include "engine/UFileWriter.h"

#include <sys/stat.h>

#include <cerrno>

#include "database/UDBType.h"
#include "database/UTableStruct.h"
#include "foundation/UFileUtil.h"
#include "platform/rtl/SysUtils.h"

TFileWriter::TFileWriter() = default;
TFileWriter::~TFileWriter() = default;

TStringList* TFileWriter::GetFieldNames() { return &FFieldNames; }

std::string TFileWriter::GetDescription() { return "To File: " + FFileName; }

void TFileWriter::CheckTarget() {
  if (FFileName.empty()) throw EFCreateError("No destination file is set: \"DestFile\" is empty.");
  CheckCreateFile(FFileName);
  CheckBackupPlace(FFileName);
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
  auto slash = FFileName.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  // A folder that cannot be made is passed over; creating the file reports it.
  CreateDirectories(FFileName.substr(0, slash));
}
