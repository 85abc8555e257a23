/*
 * Implements the file-source options: the path and download address, saved under "SourceFile" and
 * "SourceUrl", and the file-name column switches passed to the reader. Setting the file also
 * resets the item name and default destination name to the file's base name. Loading reads the
 * base keys and then the path, and may download the file from the address.
 */
#include "engine/UFileSourceOptions.h"

#include "engine/UFileReader.h"
#include "foundation/UApp.h"
#include "foundation/UFileDownloader.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/UMockProgressMonitor.h"
#include "foundation/UMyIniFile.h"
#include "foundation/URttiUtil.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"

void TFileSourceOptions::SetSourceFile(const std::string& fileName) {
  FSourceFile = fileName;
  // E.g. "/in/sales.csv" gives "sales" for both names, while GetSourceName gives "sales.csv".
  FItemName = ExtractFileNameNoExt(fileName);
  FDefaultDestName = FItemName;
}

void TFileSourceOptions::SetSourceName(const std::string& name) { SetSourceFile(name); }

std::string TFileSourceOptions::GetSourceName() { return ExtractFileName(FSourceFile); }

std::string TFileSourceOptions::GetSourceDescription() { return FSourceUrl.empty() ? FSourceFile : FSourceUrl; }

void TFileSourceOptions::SetParam(const std::string& name, const std::string& value) {
  if (SameText(name, "url")) FSourceUrl = value;
}

std::string TFileSourceOptions::GetParam(const std::string& name) {
  if (SameText(name, "url")) return FSourceUrl;
  if (SameText(name, "datafile")) return FSourceFile;
  return {};
}

void TFileSourceOptions::ConfigDataReader() {
  // CheckedCast requires the reader made by the concrete source to be a TFileReader.
  auto* reader = CheckedCast<TFileReader>(FDataReader.get());
  reader->SetAddFileNameColumn(FAddFileNameColumn);
  reader->SetFileNameWithoutExt(FFileNameWithoutExt);
}

void TFileSourceOptions::RefreshTableStruct() {
  // All columns are selected first, so the structure names every column of the file before the
  // sample rows are read for field types.
  SelectAllColumns();
  FTableStruct->SetColumnNames(GetSelectedColumnNames());
  FTableStruct->ReadSourceSampleForFieldTypes(FSampleRows);
}

void TFileSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToFile(fileName, section);
  TIniFile ini(fileName);
  ini.WriteString(section, "SourceFile", FSourceFile);
  ini.WriteString(section, "SourceUrl", FSourceUrl);
}

void TFileSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromFile(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  SetSourceFile(ini.ReadString(section, "SourceFile", ""));
  // An empty "SourceFile" falls back to "DataFile"; SetSourceFile runs again so that both names
  // follow it.
  if (FSourceFile.empty()) SetSourceFile(ini.ReadString(section, "DataFile", ""));
  FSourceUrl = ini.ReadString(section, "SourceUrl", "");
  // A command-line run always downloads when an address is set; a window run downloads only when
  // the local file is missing.
  if (!FSourceUrl.empty() && (!TApp::IsGUI() || !FileExists(FSourceFile))) DownloadSourceFile();
}

bool TFileSourceOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TFileSourceOptions>(other);
  // Only a one-to-one set compares the file: by address when this one has an address, else by
  // path.
  if (FSetType == "SetType1To1") {
    if (!FSourceUrl.empty()) {
      if (FSourceUrl != o.FSourceUrl) return false;
    } else if (FSourceFile != o.FSourceFile) {
      return false;
    }
  }
  return TSourceOptions::SameAs(other);
}

void TFileSourceOptions::DownloadSourceFile() {
  TLogger* log = TLog::GetLogger("cmdline");
  log->Info("Start download");
  log->Info("From " + FSourceUrl);
  log->Info("To " + FSourceFile);
  std::string failure;
  bool failed = false;
  {
    TMockProgressMonitor monitor;
    TFileDownloader downloader;
    downloader.SetMonitor(&monitor);
    try {
      downloader.Download(FSourceUrl, FSourceFile);
    } catch (const std::exception& e) {
      failed = true;
      failure = e.what();
    }
  }
  log->Info("End download");
  if (failed) throw Exception("Download exception: " + failure);
}
