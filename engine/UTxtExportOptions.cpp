/*
 * Keeps the settings of a delimited-text export. LoadFromFile reads them from a session section,
 * falling back to older key names, and SaveToFile writes them under the "Dest" keys.
 * CreateDataWriter makes a TTxtWriter, and ApplyToWriter then hands it the delimiter, quote, flags
 * and table structure, so it must run after CreateDataWriter. SameAs and Assign cover the six
 * writer settings but not the file type, which only chooses the default extension.
 */
#include "engine/UTxtExportOptions.h"

#include "engine/UTxtWriter.h"
#include "foundation/UMyIniFile.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// True is saved as "-1", which ReadBoolKey reads back as true because it takes any non-zero
// integer as true.
const char* BoolText(bool value) { return value ? "-1" : "0"; }

// A non-zero integer reads true, "0" false, anything else the default.
bool ReadBoolKey(TCustomIniFile& ini, const std::string& section, const std::string& key, bool def) {
  return ini.ReadInteger(section, key, def ? 1 : 0) != 0;
}

}  // namespace

TTxtExportOptions::TTxtExportOptions() = default;

void TTxtExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestDelimiter", FDelimiter);
  ini.WriteString(section, "DestQuotedBy", FQuotedBy);
  ini.WriteString(section, "DestQuotedNumber", BoolText(FQuotedNumber));
  ini.WriteString(section, "DestHeader", BoolText(FHeader));
  ini.WriteString(section, "DestTrailing", BoolText(FTrailing));
  ini.WriteString(section, "DestReplaceCRLF", BoolText(FReplaceCRLF));
  ini.UpdateFile();
}

void TTxtExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  // Each setting falls back to the key of older versions.
  FDelimiter = ini.ReadString(section, "DestDelimiter", "");
  if (FDelimiter.empty()) FDelimiter = ini.ReadString(section, "Delimiter", "");
  FQuotedBy = ini.ReadString(section, "DestQuotedBy", "");
  if (FQuotedBy.empty()) FQuotedBy = ini.ReadString(section, "QuotedBy", "");
  // For a setting whose default is true, the old key is read only while the new one reads true;
  // for a false default, only while it reads false. So a missing DestQuotedNumber with
  // QuotedNumber=0 gives false, and a missing DestHeader with Header=1 gives true.
  FQuotedNumber = ReadBoolKey(ini, section, "DestQuotedNumber", true);
  if (FQuotedNumber) FQuotedNumber = ReadBoolKey(ini, section, "QuotedNumber", true);
  FHeader = ReadBoolKey(ini, section, "DestHeader", false);
  if (!FHeader) FHeader = ReadBoolKey(ini, section, "Header", false);
  FTrailing = ReadBoolKey(ini, section, "DestTrailing", false);
  if (!FTrailing) FTrailing = ReadBoolKey(ini, section, "Trailing", false);
  FReplaceCRLF = ReadBoolKey(ini, section, "DestReplaceCRLF", true);
  if (FReplaceCRLF) FReplaceCRLF = ReadBoolKey(ini, section, "ReplaceCRLF", true);
  // Without FileType, the type is what precedes "Set" in DestType: "CsvSet" gives "csv", the
  // default "TxtSet" gives "txt", and a value without "Set" gives an empty type.
  FFileType = LowerCase(ini.ReadString(section, "FileType", ""));
  if (FFileType.empty()) {
    std::string destType = ini.ReadString(section, "DestType", "TxtSet");
    auto set = destType.find("Set");
    FFileType = set == std::string::npos ? std::string() : LowerCase(destType.substr(0, set));
  }
}

// FFileType is not compared, so two options that differ only in file type count as the same.
bool TTxtExportOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TTxtExportOptions>(other);
  return FDelimiter == o.FDelimiter && FQuotedBy == o.FQuotedBy && FQuotedNumber == o.FQuotedNumber &&
         FHeader == o.FHeader && FTrailing == o.FTrailing && FReplaceCRLF == o.FReplaceCRLF;
}

void TTxtExportOptions::Assign(TFileExportOptions* other) {
  auto& o = SameAsCast<TTxtExportOptions>(other);
  FDelimiter = o.FDelimiter;
  FQuotedBy = o.FQuotedBy;
  FQuotedNumber = o.FQuotedNumber;
  FHeader = o.FHeader;
  FTrailing = o.FTrailing;
  FReplaceCRLF = o.FReplaceCRLF;
}

void TTxtExportOptions::CreateDataWriter() { FDataWriter = std::make_unique<TTxtWriter>(); }

// Valid only after CreateDataWriter, because the cast takes FDataWriter to be the TTxtWriter made
// there.
TTxtWriter* TTxtExportOptions::GetTxtWriter() const { return static_cast<TTxtWriter*>(FDataWriter.get()); }

void TTxtExportOptions::ApplyToWriter() {
  TTxtWriter* w = GetTxtWriter();
  w->SetDelimiter(FDelimiter);
  // "None" reaches the writer as an empty quote.
  w->SetQuote(QuoteOf(FQuotedBy));
  w->SetHeader(FHeader);
  w->SetTrailing(FTrailing);
  w->SetQuotedNumber(FQuotedNumber);
  w->SetReplaceCRLF(FReplaceCRLF);
  w->SetTableStruct(FTableStruct.get());
}

std::string TTxtExportOptions::SettingsProblem(const std::string& delimiter, const std::string& quotedBy) {
  return TTxtWriter::DelimiterProblem(TTxtWriter::DelimiterOf(delimiter), QuoteOf(quotedBy), false);
}

// An empty file type, as from a DestType without "Set", falls back to "txt".
std::string TTxtExportOptions::GetDefaultExt() { return FFileType.empty() ? "txt" : FFileType; }

KX_REGISTER_CLASS(UTxtExportOptions, TTxtExportOptions);
