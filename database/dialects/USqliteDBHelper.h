#pragma once
#include "database/UDBHelper.h"

class TSqliteDBHelper : public TDBHelper {
public:
  // [name]; a name holding "]", which brackets cannot hold, in double quotes
  // with every double quote inside doubled.
  std::string QuoteName(const std::string& name) const override;
  // Quotes doubled; a NUL byte and a CR joined in as char(0) and char(13):
  // a literal holds no NUL, and the sqlite3 shell drops a CR at a line's end.
  std::string EscapeString(const std::string& text) const override;
  // INSERT ... ON CONFLICT(key) DO UPDATE SET: the row of the key gets the
  // columns written, and keeps its others; a missing row is inserted.
  std::string GetUpsertSql(const std::string& schema, const std::string& table, const std::string& keyColumn,
                           const std::vector<std::string>& columns,
                           const std::vector<std::string>& values) const override;
  bool HasStringToDateFunction() const override;
  // False: sqlite3 reads a bare number beyond a 64-bit integer as a double.
  bool BareNumbersKeepDigits() const override;
  std::string GetLimitSql(const std::string& sql, int rowCount) const override;
};
