#pragma once
// Catalogue questions about one connection: schemas, tables, views, columns
// with their types, and indexes. One dictionary per database side, made for
// the connection's provider.
#include <memory>
#include <string>

#include "database/UTableInfo.h"
#include "platform/db/Uni.h"
#include "platform/rtl/Classes.h"

class TDBHelper;

class TDBDictionary : public TObject {
public:
  TDBDictionary();
  ~TDBDictionary() override;

  // Index kinds "Indexes" and "IndexColumns" of the catalogue.
  virtual void ReadIndexes(const std::string& schema, const std::string& table, TTableInfo& tableInfo);
  virtual void ReadTableExtras(const std::string& schema, const std::string& table, TTableInfo& tableInfo);
  virtual std::string NormalizeName(const std::string& name);
  virtual std::string GetConnectionDescription() = 0;
  virtual std::unique_ptr<TStringList> GetSchemaNames() = 0;
  virtual std::string GetDefaultSchema() = 0;
  virtual std::unique_ptr<TStringList> GetTableNames(const std::string& schema) = 0;
  virtual std::unique_ptr<TStringList> GetViewNames(const std::string& schema) = 0;
  // column=database type, in column order.
  virtual std::unique_ptr<TStringList> GetDBFieldTypes(const std::string& schema, const std::string& table);
  virtual std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table);
  // The column of every unique single-column index, in index order.
  virtual std::unique_ptr<TStringList> GetUniqueColumns(const std::string& schema, const std::string& table);
  virtual std::string GetDropTableSql(const std::string& schema, const std::string& table);

  // Keeps the connection (not owned) and makes the dialect helper of its provider.
  void SetConnection(TUniConnection* connection);
  TUniConnection* GetConnection() const { return FConnection; }
  TDBHelper* GetDBHelper() const { return FDBHelper.get(); }
  std::string GetProviderName() const;
  // False for Access, SQLite and DBF connections.
  bool IsServerDatabase() const;
  std::string GetDatabaseName() const;
  // The catalogue names of a table quoted by the dialect (GetCatalogTableName).
  std::string GetFullTableName(const std::string& schema, const std::string& table) const;
  std::string GetSelectAllSql(const std::string& schema, const std::string& table) const;
  bool CanGetRecordCount(const std::string& sql) const;

  // The schema and table the user picked last (set by the object tree).
  const std::string& GetCurrentSchema() const { return FCurrentSchema; }
  void SetCurrentSchema(const std::string& schema) { FCurrentSchema = schema; }
  const std::string& GetCurrentTable() const { return FCurrentTable; }
  void SetCurrentTable(const std::string& table) { FCurrentTable = table; }

protected:
  TUniConnection* FConnection = nullptr;
  std::string FCurrentSchema;
  std::string FCurrentTable;
  std::unique_ptr<TDBHelper> FDBHelper;
};

// A dictionary whose table and view lists come from the catalogue kind "Tables".
class TUniDBDictionary : public TDBDictionary {
public:
  // GetConnectionText of the connection.
  std::string GetConnectionDescription() override;
  std::unique_ptr<TStringList> GetTableNames(const std::string& schema) override;
  std::unique_ptr<TStringList> GetViewNames(const std::string& schema) override;

protected:
  std::unique_ptr<TStringList> GetTableList(const std::string& schema, const std::string& tableType);
};
