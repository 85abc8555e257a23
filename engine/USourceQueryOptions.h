#pragma once
// The query text of a query source.
#include <string>

#include "foundation/UDataConvertModel.h"

class TSourceQueryOptions : public TDataConvertModel {
public:
  // "Sql", line breaks stored as "{<br>}".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // The texts compared trimmed.
  bool SameAs(TDataConvertModel* other) override;

  std::string FSql;
};

// The line-break marker of a one-line INI value, and the conversions.
std::string SqlToIniText(const std::string& sql);
std::string IniTextToSql(std::string text);
