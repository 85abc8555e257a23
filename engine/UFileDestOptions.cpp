#include "engine/UFileDestOptions.h"

#include <algorithm>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UFileWriter.h"
#include "foundation/UFileUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TFileDestOptions",
                                                [](const TCreatorArgs& a) { return new TFileDestOptions(a.TypeText); });
  return true;
}();
}  // namespace

TFileDestOptions::TFileDestOptions(const std::string& fileType)
    : FFileType(fileType),
      FDestFileOptions(std::make_unique<TDestFileOptions>()),
      FExportOptions(CurrentFactory().NewFileExportOptions(fileType)) {
  FDateFormatMatcher = FExportOptions->CreateDateFormatMatcher();
}

TFileDestOptions::~TFileDestOptions() {
  // The matcher looks at the export options' structure: it goes first.
  FreeDataWriter();
  FDateFormatMatcher.reset();
}

void TFileDestOptions::FreeDataWriter() {
  if (FExportOptions) FExportOptions->FreeDataWriter();
}

TDataWriter* TFileDestOptions::GetDataWriter() { return FExportOptions->GetDataWriter(); }

void TFileDestOptions::PrepareDataWriter() {
  const std::string& destFile = FDestFileOptions->FDestFile;
  FExportOptions->FDestFile = destFile;
  FExportOptions->CreateDataWriter();
  if (auto* writer = dynamic_cast<TFileWriter*>(FExportOptions->GetDataWriter())) {
    writer->SetFileName(destFile);
    writer->SetEncoding(FDestFileOptions->FEncoding);
  }
  FExportOptions->SetDestItems(FItemNames, FItemFormats, FNumericItems, FItemValues);
  FExportOptions->ApplyToWriter();
}

std::string TFileDestOptions::GetDestDescription() {
  return "File: " + FDestFileOptions->FDestFile + " " + FExportOptions->GetSummary();
}

std::string TFileDestOptions::GetDestName() { return ExtractFileName(FDestFileOptions->FDestFile); }

std::string TFileDestOptions::UnkeptInFieldsText(const std::string& what, const std::string& text, bool name) {
  // "|" parts the entries; "#" the name from the format and the NullIf text,
  // which is why a name, read from its entry's end, may hold one.
  for (const char separator : {'#', '|'})
    if ((separator == '|' || !name) && text.find(separator) != std::string::npos)
      return what + " \"" + LogValueText(text) + "\" holds \"" + separator +
             "\", which a session file can not keep in its \"Fields\": give one without " +
             (name ? "\"|\"." : "\"#\" and \"|\".");
  return {};
}

std::string TFileDestOptions::FieldsText() const {
  std::vector<std::string> entries;
  for (int i = 0; i < GetItemCount(); ++i)
    entries.push_back(GetItemName(i) + "##" + GetItemFormat(i) + "#" + GetItemValue(i));
  return Join(entries, "|");
}

void TFileDestOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FDestFileOptions->SaveToFile(fileName, section);
  FExportOptions->SaveToFile(fileName, section);
  FExportOptions->SaveLobOptions(fileName, section);
  TIniFile ini(fileName);
  ini.WriteString(section, "Fields", FieldsText());
}

void TFileDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FDestFileOptions->LoadFromFile(fileName, section);
  FExportOptions->FDestFile = FDestFileOptions->FDestFile;
  FExportOptions->LoadFromFile(fileName, section);
  FExportOptions->LoadLobOptions(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  // Every entry is parsed before the columns are touched, so that a
  // malformed one leaves them as they were.
  for (const TDestItemInfo& item : ParseFields(ini.ReadString(section, "Fields", ""))) AddLoadedItem(item);
}

std::vector<TDestItemInfo> TFileDestOptions::ParseFields(const std::string& fields) {
  std::vector<TDestItemInfo> items;
  if (fields.empty()) return items;
  // Each entry as written: blanks that begin or end a name or a NullIf text
  // are part of it (the INI value keeps them between quotes).
  for (const std::string& text : Split(fields, "|")) {
    // name##format#NullIf, read from its end: the format and the NullIf text
    // hold no "#", the name may (a column's own name, say), so it is kept whole.
    const size_t value = text.rfind('#');
    const size_t format = value == std::string::npos || value == 0 ? std::string::npos : text.rfind('#', value - 1);
    if (std::count(text.begin(), text.end(), '#') < 3)
      throw Exception("TFileDestOptions.LoadFromFile, Parse Fields Error.");
    // No "##" before the format: a NullIf text or format that held "#".
    if (text[format - 1] != '#')
      throw Exception("The session's \"Fields\" entry \"" + LogValueText(text) +
                      "\" can not be read as written: an entry is name##format#NullIf, whose format and NullIf "
                      "text hold no \"#\", and no part of it \"|\".");
    items.push_back(TDestItemInfo{text.substr(0, format - 1), text.substr(format + 1, value - format - 1),
                                  text.substr(value + 1), false});
  }
  return items;
}

bool TFileDestOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TFileDestOptions>(other);
  return FDestFileOptions->SameAs(o.FDestFileOptions.get()) && FExportOptions->SameAs(o.FExportOptions.get()) &&
         FExportOptions->LobOptionsSameAs(*o.FExportOptions) && TDestOptions::SameAs(other);
}
