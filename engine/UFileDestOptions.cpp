#include "engine/UFileDestOptions.h"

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

std::string TFileDestOptions::UnkeptInFieldsText(const std::string& what, const std::string& text) {
  for (const char separator : {'#', '|'})
    if (text.find(separator) != std::string::npos)
      return what + " \"" + LogValueText(text) + "\" holds \"" + separator +
             "\", which a session file can not keep in its \"Fields\": give one without \"#\" and \"|\".";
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
  for (const std::string& entry : Split(Trim(fields), "|")) {
    const std::vector<std::string> pieces = Split(Trim(entry), "#");
    if (pieces.size() < 4) throw Exception("TFileDestOptions.LoadFromFile, Parse Fields Error.");
    // More pieces are a name or NullIf text that held "#": read as written
    // it would be cut, and the run write another name.
    if (pieces.size() > 4 || !pieces[1].empty())
      throw Exception("The session's \"Fields\" entry \"" + LogValueText(Trim(entry)) +
                      "\" can not be read as written: an entry is name##format#NullIf, whose name, format and "
                      "NullIf text hold no \"#\" and no \"|\".");
    items.push_back(TDestItemInfo{pieces[0], pieces[2], pieces[3], false});
  }
  return items;
}

bool TFileDestOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TFileDestOptions>(other);
  return FDestFileOptions->SameAs(o.FDestFileOptions.get()) && FExportOptions->SameAs(o.FExportOptions.get()) &&
         FExportOptions->LobOptionsSameAs(*o.FExportOptions) && TDestOptions::SameAs(other);
}
