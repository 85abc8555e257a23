/*
 * Saves and loads a destination's file or folder, with its encoding, in one ini section. Saving
 * writes only the current keys. Loading falls back to an older key name when the current key is
 * empty. ReadEncodingKey turns the old Boolean "UseUnicode" into an encoding name.
 */
#include "engine/UDestFileOptions.h"

#include "foundation/UFileUtil.h"
#include "foundation/UMyIniFile.h"
#include "platform/rtl/IniFiles.h"

std::string ReadEncodingKey(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  std::string encoding = ini.ReadString(section, "Encoding", "");
  // A non-empty "Encoding" wins, and "UseUnicode" is then not read.
  if (!encoding.empty()) return encoding;
  const std::string old = ini.ReadString(section, "UseUnicode", "0");
  bool unicode = false;
  // For example, "1" gives "Unicode", and a missing key takes the default "0" and gives "ANSI";
  // text that TryStrToBool rejects raises instead.
  if (!TryStrToBool(old, unicode)) throw EConvertError("'" + old + "' is not a valid boolean value");
  return unicode ? "Unicode" : "ANSI";
}

void TDestFileOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestFile", FDestFile);
  ini.WriteString(section, "Encoding", FEncoding);
}

void TDestFileOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  FDestFile = ini.ReadString(section, "DestFile", "");
  // A missing or blank "DestFile" falls back to the old "DataFile" key.
  if (FDestFile.empty()) FDestFile = ini.ReadString(section, "DataFile", "");
  // ReadEncodingKey opens the file again by its own name rather than reusing this ini object.
  FEncoding = ReadEncodingKey(fileName, section);
}

bool TDestFileOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TDestFileOptions>(other);
  return FDestFile == o.FDestFile && FEncoding == o.FEncoding;
}

TDestFolderOptions::TDestFolderOptions() : FDestFolder(GetMyDocumentsFolder() + "/export_tables") {}

void TDestFolderOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestFolder", FDestFolder);
  ini.WriteString(section, "Encoding", FEncoding);
}

void TDestFolderOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  FDestFolder = ini.ReadString(section, "DestFolder", "");
  // The same fallback as for files: a blank "DestFolder" reads the old "DataFolder".
  if (FDestFolder.empty()) FDestFolder = ini.ReadString(section, "DataFolder", "");
  FEncoding = ReadEncodingKey(fileName, section);
}

bool TDestFolderOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TDestFolderOptions>(other);
  return FDestFolder == o.FDestFolder && FEncoding == o.FEncoding;
}
