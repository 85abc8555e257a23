#pragma once
// Settings of the XML format: root name, record name, field node type.
#include <string>

#include "engine/UFileExportOptions.h"

class TXmlWriter;

class TXmlExportOptions : public TFileExportOptions {
public:
  TXmlExportOptions();

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void Assign(TFileExportOptions* other) override;
  void CreateDataWriter() override;
  void ApplyToWriter() override;
  // Proposes root and record names from a table name ("Orders" -> "Orders", "Order").
  void SetItemName(const std::string& itemName) override;
  std::string GetDefaultExt() override;

  TXmlWriter* GetXmlWriter() const;

  std::string FRootName;
  std::string FRecordName;
  std::string FFieldNodeType;
};
