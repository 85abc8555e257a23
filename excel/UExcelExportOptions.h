#pragma once
// Settings of the Excel format in the session file (sheet name, save type,
// records per sheet, replace the existing file) and the Excel writer they
// configure.
#include <string>

#include "engine/UFileExportOptions.h"

class TDirectExcelWriter;

class TExcelExportOptions : public TFileExportOptions {
public:
  TExcelExportOptions();

  // "SheetName", "SaveType", "RecordLimit", "ReplaceExistFile" ("-1"/"0").
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The same keys; defaults empty, empty, 65536 and false.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void Assign(TFileExportOptions* other) override;
  void CreateDataWriter() override;
  // Sheet name, record limit and save type; the backup of an existing
  // destination file; the destination structure.
  void ApplyToWriter() override;
  // "Sheet: " + the sheet name.
  std::string GetSummary() override;

  TDirectExcelWriter* GetExcelWriter() const;

  std::string FSheetName;
  // "Replace" replaces the sheet; anything else appends to it.
  std::string FSaveType;
  // Rows per sheet, header included; 0 is the format's maximum.
  int FRecordLimit = 0;
  bool FReplaceExistFile = false;
};
