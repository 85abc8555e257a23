#pragma once
// The two switches that decide whether binary and text large objects are exported.
#include "foundation/UDataConvertModel.h"

class TLobConvertOptions : public TDataConvertModel {
public:
  bool ExportBlob = false;
  bool ExportClob = true;

  // Writes "ExportBlob" and "ExportClob" as "1" or "0".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // Reads both keys; a missing key reads as false.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  // Copies both switches.
  virtual void Assign(TLobConvertOptions* other);
};
