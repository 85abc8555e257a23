/*
 * Holds the state shared by the per-format export options: the destination table structure, the
 * writer made by the concrete format, and optional large-object options. SetDestItems fills the
 * table structure, and the date-format matcher reads it. The large-object keys are saved only
 * while they differ from fresh options. Loading falls back to fresh options when the first key is
 * absent, so an untouched section round-trips without such keys.
 */
#include "engine/UFileExportOptions.h"

#include "database/UTableStruct.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDateFormatMatcher.h"
#include "foundation/UDataWriter.h"
#include "foundation/ULobConvertOptions.h"
#include "foundation/UMyIniFile.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace {
// Every key the large-object options write; "ExportBlob" comes first.
const char* const kLobKeys[] = {"ExportBlob", "ExportClob", "ToSeparateFile", "FolderRoot", "FolderFileCount"};

std::unique_ptr<TLobConvertOptions> NewLobOptions() {
  // Without a factory there are no large-object options; each Lob method below then does nothing
  // or compares by nullness.
  if (!CurrentSessionObjectFactory) return nullptr;
  return std::unique_ptr<TLobConvertOptions>(CurrentFactory().NewLobConvertOptions());
}
}  // namespace

TFileExportOptions::TFileExportOptions()
    : FTableStruct(std::make_unique<TTableStruct>()), FLobOptions(NewLobOptions()) {}

TFileExportOptions::~TFileExportOptions() = default;

void TFileExportOptions::SetItemName(const std::string&) {}
std::string TFileExportOptions::GetSummary() { return {}; }
std::string TFileExportOptions::GetFileFilter() { return {}; }
std::string TFileExportOptions::GetDefaultExt() { return {}; }

void TFileExportOptions::SetDestItems(const TStringList& names, const std::vector<std::string>& formats,
                                      const std::vector<bool>& numeric, const std::vector<std::string>& nullValues) {
  TTableStruct& s = *FTableStruct;
  s.SourceColumnNames = names;
  // Names are compared exactly.
  for (TStringList* list : {&s.DateFormats, &s.NumberColumns, &s.NullValues}) {
    // Each list is emptied before it is refilled, so no earlier call's settings remain.
    list->Clear();
    list->SetCaseSensitive(true);
  }
  for (int i = 0; i < names.Count(); ++i) {
    const size_t at = static_cast<size_t>(i);
    // A position past the end of formats, or an empty format, adds no date format; e.g. three
    // names with two formats leave the third column without one.
    if (at < formats.size() && !formats[at].empty()) s.AddColumnSetting(s.DateFormats, names[i], formats[at]);
    if (at < numeric.size() && numeric[at]) s.NumberColumns.Add(names[i]);
    if (at < nullValues.size() && !nullValues[at].empty()) s.AddColumnSetting(s.NullValues, names[i], nullValues[at]);
  }
}

std::unique_ptr<TDateFormatMatcher> TFileExportOptions::CreateDateFormatMatcher() {
  return std::make_unique<TFileDateFormatMatcher>(FTableStruct.get());
}

void TFileExportOptions::FreeDataWriter() { FDataWriter.reset(); }

void TFileExportOptions::SaveLobOptions(const std::string& fileName, const std::string& section) {
  if (!FLobOptions) return;
  // Equal to fresh options means nothing to keep, so keys a previous save left are deleted rather
  // than defaults written.
  if (FLobOptions->SameAs(NewLobOptions().get())) {
    TIniFile ini(fileName);
    for (const char* key : kLobKeys)
      if (ini.ValueExists(section, key)) ini.DeleteKey(section, key);
    return;
  }
  FLobOptions->SaveToFile(fileName, section);
}

void TFileExportOptions::LoadLobOptions(const std::string& fileName, const std::string& section) {
  if (!FLobOptions) return;
  TMyIniFile ini(ExpandFileName(fileName));
  // Only "ExportBlob" is probed; a section with other Lob keys but not this one loads as fresh
  // options.
  if (ini.ValueExists(section, kLobKeys[0]))
    FLobOptions->LoadFromFile(fileName, section);
  else
    FLobOptions->Assign(NewLobOptions().get());
}

bool TFileExportOptions::LobOptionsSameAs(const TFileExportOptions& other) const {
  // When either side has none, they match only if both have none.
  if (!FLobOptions || !other.FLobOptions) return !FLobOptions == !other.FLobOptions;
  return FLobOptions->SameAs(other.FLobOptions.get());
}

void TFileExportOptions::AssignLobOptions(const TFileExportOptions& other) {
  // Does nothing unless both sides have options.
  if (FLobOptions && other.FLobOptions) FLobOptions->Assign(other.FLobOptions.get());
}
