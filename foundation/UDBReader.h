#pragma once
// Base of database row sources: a table or a query of a database connection.
#include <memory>
#include <string>

#include "foundation/UDataReader.h"

class TLobConvertOptions;
class TStringList;

class TDBReader : public TDataReader {
public:
  TDBReader();
  ~TDBReader() override;

  // The cached row count.
  int GetRecordCount() override;
  // The number of column names.
  int GetFieldCount() override;
  // "From Query: " + SQL for a query; "From Table: " + [schema + "."] + table.
  std::string GetDescription() override;
  // <documents>/Kestrix/<table in lower case>_bad.csv; the folder is made
  // when a rejected row is first saved there (TBadFileCreator). "/" and "\"
  // in the table name become "_".
  std::string GetBadFileName() override;
  // The same name for the table given; nothing is created.
  static std::string BadFileNameOf(const std::string& table);
  // Rows fetched per round trip to the server.
  virtual void SetFetchRows(int rows) = 0;
  virtual int GetFetchRows() = 0;

  // "Table" or "Query".
  void SetSourceKind(const std::string& kind) { FSourceKind = kind; }
  const std::string& GetSourceKind() const { return FSourceKind; }
  void SetSql(const std::string& sql) { FSql = sql; }
  const std::string& GetSql() const { return FSql; }
  void SetSchemaName(const std::string& schema) { FSchemaName = schema; }
  const std::string& GetSchemaName() const { return FSchemaName; }
  void SetTableName(const std::string& table) { FTableName = table; }
  const std::string& GetTableName() const { return FTableName; }
  // The LOB options (not owned), or null.
  void SetLobOptions(TLobConvertOptions* options) { FLobOptions = options; }
  TLobConvertOptions* GetLobOptions() const { return FLobOptions; }
  // The column names (owned by the reader).
  TStringList* GetColumnNames() const { return FColumnNames.get(); }

protected:
  std::string FSourceKind;
  TLobConvertOptions* FLobOptions = nullptr;
  std::string FSql;
  std::string FSchemaName;
  std::string FTableName;
  int FRecordCount = 0;
  std::unique_ptr<TStringList> FColumnNames;
};
