#pragma once
// The container of an Excel tables-to-files export: the folder, the file type
// and the records per sheet from which every table's own workbook
// destination is set up.
#include <string>

#include "engine/UDestSetContainOptions.h"

class TExcelFolderContainOptions : public TDestSetContainOptions {
public:
  TExcelFolderContainOptions();

  // "DestFolder", "FileType", "RecordLimit".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "DestFolder" (the older "DataFolder" when empty), "FileType", "RecordLimit" (default 65536).
  // A "FileType" other than "Xls (Excel)" and "Xlsx (Excel 2007)" (in any
  // letter case) or none raises EConvertError naming the key and the two.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;

  // The item's destination file is <folder>/<item file name>.<ext>; its Excel
  // options get the item's sheet name, replace the file and the sheet, and
  // take the container's limit.
  void ConfigItemDest(TDestOptions* destOptions, const TReferableItems& items) override;
  // The destination folder.
  std::string GetContainDescription() override { return FDestFolder; }
  // "xlsx" for "Xlsx (Excel 2007)"; "xls" for "Xls (Excel)" and an empty file
  // type (and any other text a window set).
  std::string GetFileExt() const;

  std::string FDestFolder;
  std::string FFileType;
  int FRecordLimit = 0;
};
