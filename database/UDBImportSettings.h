#pragma once
// The column type that created tables use by default, from the per-user "config.ini".
#include <string>

class TDBImportSettings {
public:
  TDBImportSettings() = delete;
  // [DBImport] DefaultFieldType of config.ini in the per-user folder
  // "Kestrix"; empty when the file does not exist.
  static std::string DefaultFieldType;
  // Reads the file again (done once at start-up).
  static void Load();
};
