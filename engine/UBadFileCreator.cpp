#include "engine/UBadFileCreator.h"

#include <unistd.h>

#include "engine/UTxtWriter.h"
#include "foundation/UDataReader.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/ULogger.h"

namespace {

void LogDebug(const std::string& text) { TLog::Global()->Debug(text); }

std::string DocumentsFolder() { return GetMyDocumentsFolder(); }

}  // namespace

TBadFileCreator::TBadFileCreator() : FWriter(std::make_unique<TTxtWriter>()) {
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
    // The writer keeps an earlier bad file as "<name>.bak" when it closes.
    FWriter->BeforeWork();
    FOpen = true;
  } catch (const std::exception& e) {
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
  try {
    FOpen = false;
    FWriter->AfterWork();
  } catch (const std::exception& e) {
    LogDebug(std::string("Close bad file error: ") + e.what());
  }
}

void TBadFileCreator::DeleteIfEmpty() {
  if (!FRowWritten && !FFileName.empty()) ::unlink(FFileName.c_str());
}

void TBadFileCreator::Finish() {
  CloseFile();
  DeleteIfEmpty();
}
