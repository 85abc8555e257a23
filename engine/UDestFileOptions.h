#pragma once
// The target file of a destination and its text encoding.
#include <string>

#include "foundation/UDataConvertModel.h"

class TDestFileOptions : public TDataConvertModel {
public:
  // "DestFile", "Encoding".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "DestFile" (old key "DataFile"); "Encoding" (old key "UseUnicode": true
  // gives "Unicode", false "ANSI").
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;

  std::string FDestFile;
  // "ANSI", "UTF-8", "UTF-8 + BOM", "Unicode" or "Unicode Big Endian"; a new
  // destination writes "UTF-8", the text encoding of the system.
  std::string FEncoding = "UTF-8";
};

// The destination folder of a tables-to-files export and its text encoding.
class TDestFolderOptions : public TDataConvertModel {
public:
  // The documents folder + "/export_tables".
  TDestFolderOptions();
  // "DestFolder", "Encoding".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "DestFolder" (old key "DataFolder"); "Encoding" (old key "UseUnicode").
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;

  std::string FDestFolder;
  // "UTF-8" for a new destination, as above.
  std::string FEncoding = "UTF-8";
};

// "Encoding", else the old "UseUnicode" (default "0") as a Boolean text:
// "Unicode" or "ANSI". A value that is no Boolean text raises EConvertError.
std::string ReadEncodingKey(const std::string& fileName, const std::string& section);
