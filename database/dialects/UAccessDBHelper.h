#pragma once
#include "database/UDBHelper.h"

class TAccessDBHelper : public TDBHelper {
public:
  std::string QuoteName(const std::string& name) const override;
  bool HasStringToDateFunction() const override;
  std::string GetLimitSql(const std::string& sql, int rowCount) const override;
  std::string GetBlobTypeName() const override;
  std::string GetClobTypeName() const override;
};
