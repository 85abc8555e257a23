#pragma once
// The schema of a database source and its tables (and views, when shown).
#include <string>

#include "foundation/UDataConvertModel.h"
#include "platform/rtl/Classes.h"

class TIniFile;

class TDBObjectFactory;

class TSourceSchemaOptions : public TDataConvertModel {
public:
  // The schema is the data dictionary's current schema, else its default
  // schema; the item list is filled at once.
  TSourceSchemaOptions();
  // "SourceSchema", "ShowViews".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "SourceSchema" (old key "Schema"), "ShowViews"; then the item list.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  // The schema a session's section names: "SourceSchema", else the old key
  // "Schema"; "" when neither does.
  static std::string ReadSchema(TIniFile& ini, const std::string& section);
  // The schema's tables, followed by its views when FShowViews holds.
  void RefreshTableList();

  std::string FSchema;
  bool FShowViews = false;
  TStringList FItems;
  TDBObjectFactory* FDBObjectFactory = nullptr;
};
