#pragma once
#include "database/UDBHelper.h"

class TAccessDBHelper : public TDBHelper {
public:
  std::string QuoteName(const std::string& name) const override;
  // Quotes doubled; a NUL byte, which the script cannot be relied on to
  // give its text, as "?".
  std::string EscapeString(const std::string& text) const override;
  bool TextHoldsNul() const override;
  bool HasStringToDateFunction() const override;
  std::string GetLimitSql(const std::string& sql, int rowCount) const override;
  std::string GetBlobTypeName() const override;
  std::string GetClobTypeName() const override;
};
