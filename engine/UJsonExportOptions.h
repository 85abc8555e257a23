/*
 * Declares the JSON export options. FJsonFormat and FArrayName are saved, loaded and copied.
 * Together with the table structure, they configure the TJsonWriter that CreateDataWriter builds.
 */
#pragma once
// Settings of the JSON format: the layout and the array name.
#include <string>

#include "engine/UFileExportOptions.h"

class TJsonWriter;

class TJsonExportOptions : public TFileExportOptions {
public:
  TJsonExportOptions();

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void Assign(TFileExportOptions* other) override;
  void CreateDataWriter() override;
  void ApplyToWriter() override;
  void SetItemName(const std::string& itemName) override;
  std::string GetDefaultExt() override;

  TJsonWriter* GetJsonWriter() const;

  // The same text is used when the key is missing on load.
  std::string FJsonFormat = "Array With Name";
  std::string FArrayName;
};
