/*
 * Declares an HTML export options class that adds no fields to TFileExportOptions, so the writer
 * it creates gets nothing from it but the table structure.
 */
#pragma once
// The HTML format: no settings of its own.
#include <string>

#include "engine/UFileExportOptions.h"

class THtmlWriter;

class THtmlExportOptions : public TFileExportOptions {
public:
  THtmlExportOptions();

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void Assign(TFileExportOptions* other) override;
  void CreateDataWriter() override;
  void ApplyToWriter() override;
  std::string GetDefaultExt() override;
};
