#include "engine/UFileExportOptions.h"

#include "database/UTableStruct.h"
#include "engine/UDateFormatMatcher.h"
#include "foundation/UDataWriter.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/Classes.h"

TFileExportOptions::TFileExportOptions() : FTableStruct(std::make_unique<TTableStruct>()) {}

TFileExportOptions::~TFileExportOptions() = default;

void TFileExportOptions::SetItemName(const std::string&) {}
std::string TFileExportOptions::GetSummary() { return {}; }
std::string TFileExportOptions::GetFileFilter() { return {}; }
std::string TFileExportOptions::GetDefaultExt() { return {}; }

void TFileExportOptions::SetDestItems(const TStringList& names, const TStringList& formats,
                                      const TStringList& numericNames, const TStringList& nullValues) {
  FTableStruct->SourceColumnNames = names;
  FTableStruct->DateFormats = formats;
  FTableStruct->NumberColumns = numericNames;
  FTableStruct->NullValues = nullValues;
}

std::unique_ptr<TDateFormatMatcher> TFileExportOptions::CreateDateFormatMatcher() {
  return std::make_unique<TFileDateFormatMatcher>(FTableStruct.get());
}

void TFileExportOptions::FreeDataWriter() { FDataWriter.reset(); }
