#pragma once
// Base of the sources that are files, given by a path or by an address from
// which the file is downloaded before it is read. A concrete file source
// supplies the reader, which must be a TFileReader.
#include <string>

#include "engine/USourceOptions.h"

class TFileSourceOptions : public TSourceOptions {
public:
  // "Columns", "SelectedColumnNames", "MapColumns", "SourceFile", "SourceUrl".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The same keys ("SourceFile" falls back to the old "DataFile"); with an
  // address, downloads the file in a command-line run, or in a window run
  // when the file is missing.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  // Hands the file-name column switches to the file reader.
  void ConfigDataReader() override;
  // A file's columns are never dropped.
  void CheckSelectedColumns() override {}
  void RefreshTableStruct() override;
  // The address when set, else the file.
  std::string GetSourceDescription() override;
  // The file name without folder.
  std::string GetSourceName() override;
  void SetSourceName(const std::string& name) override;
  // "url" (any case) sets the address; other names are ignored.
  void SetParam(const std::string& name, const std::string& value) override;
  // "url" gives the address, "datafile" the file (any case); else empty.
  std::string GetParam(const std::string& name) override;
  virtual std::string GetSourceFile() { return FSourceFile; }
  // The file; both item names := its name without folder and extension.
  virtual void SetSourceFile(const std::string& fileName);

  // Downloads FSourceUrl into FSourceFile; a failure raises
  // "Download exception: <message>".
  void DownloadSourceFile();

  std::string FSourceFile;
  std::string FSourceUrl;
  bool FAddFileNameColumn = false;
  bool FFileNameWithoutExt = false;
};
