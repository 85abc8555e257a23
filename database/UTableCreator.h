#pragma once
// Builds and runs the CREATE TABLE and CREATE INDEX statements of a table
// design (a TTableInfo), and offers the create-table dialog the name rules,
// name checks and column types of its database. One subclass per family,
// created by the qualified class name "U<Family>TableCreator.T<Family>TableCreator".
#include <memory>
#include <string>
#include <vector>

#include "database/UDBHelper.h"
#include "database/USqlExecutor.h"
#include "database/UTableInfo.h"
#include "platform/rtl/Classes.h"

class TTableCreator : public TObject {
public:
  TTableCreator();
  ~TTableCreator() override;

  // The design to build from (not owned) and what runs the statements (not owned).
  void SetTableInfo(TTableInfo* tableInfo) { FTableInfo = tableInfo; }
  TTableInfo* GetTableInfo() const { return FTableInfo; }
  virtual void SetSqlExecutor(TSqlExecutor* executor) { FSqlExecutor = executor; }

  // The name rules applied to typed names and source column names: blanks
  // trimmed, quotes and ( ) ' # $ removed, separators made "_", cut to the
  // length limit, the database's letter case.
  std::string FormatTableName(const std::string& text);
  std::string FormatFieldName(const std::string& text);
  // An error text, empty when the name is acceptable.
  std::string CheckTableName(const std::string& name);
  std::string CheckFieldName(const std::string& name);
  std::string CheckIndexName(const std::string& name);
  // An error text, empty when the text is a column type that can stand in a
  // statement as it is (words, and one list of numbers or quoted texts in
  // parentheses: "decimal(18, 2)", "enum('a','b')", "int unsigned").
  std::string CheckFieldType(const std::string& type);

  // Rebuilds the not-null flags of the design, the CREATE TABLE statement and
  // the index statements. Raises when a column's type is no type (CheckFieldType).
  void BuildSql();
  // The CREATE TABLE statement, then one index statement a line.
  std::string GetSqlText() const;
  // BuildSql, then ExecuteSql.
  bool CreateTable();
  // Runs the CREATE TABLE statement and, when it succeeded, the index
  // statements in order; a failing statement raises the database's message.
  bool ExecuteSql();

  const std::string& GetCreateSql() const { return FCreateSql; }
  const TStringList& GetIndexSql() const { return FIndexSql; }
  // The column names as the last build put them into the statement.
  const TStringList& GetColumnNames() const { return FColumnNames; }
  // The type of a column that has none.
  const std::string& GetDefaultFieldType() const { return FDefaultFieldType; }
  // The type choices of a column.
  const TStringList& GetFieldTypes() const { return FFieldTypes; }
  // The whole-table type choices after "Auto Detect": the built-in default
  // type and the large-text type of the database, in lower case.
  const TStringList& GetFieldTypeModes() const { return FFieldTypeModes; }
  // The types a primary-key column can not have.
  const TStringList& GetLobFieldTypes() const { return FLobFieldTypes; }
  TDBHelper* GetDBHelper() const { return FDBHelper.get(); }

  virtual void BeforeExecute() {}
  virtual void AfterExecute() {}
  virtual std::string GetFullTableName();
  virtual std::string MapFieldType(const std::string& type) { return type; }
  virtual std::string GetTableSuffix() { return {}; }
  virtual bool IsIndexNamePerTable() { return true; }
  virtual int GetMaxTableNameLength() { return 255; }
  // Also the limit of index and constraint names.
  virtual int GetMaxFieldNameLength() { return 255; }
  virtual std::string ConvertNameCase(const std::string& name) { return name; }
  virtual bool SupportsAutoIncrement() { return false; }
  virtual bool SupportsDefaultValue() { return true; }
  virtual bool SupportsNotNull() { return true; }
  virtual bool SupportsIndexes() { return true; }

protected:
  // The construction steps that call the family's operations; the
  // constructor of every concrete creator runs it (again).
  void Construct();

  virtual std::unique_ptr<TDBHelper> CreateDBHelper() = 0;
  // The DEFAULT clause of the column in FieldInfo (its DefaultValue is not empty).
  virtual std::string GetDefaultClause() = 0;
  virtual std::string GetAutoIncrementClause() = 0;
  virtual void InitFieldTypes() = 0;
  virtual void InitLobFieldTypes() = 0;

  // The value as a string literal of the dialect.
  std::string QuotedValue(const std::string& value) const;

  std::string FCreateSql;
  TStringList FIndexSql;
  TStringList FQuoteChars;
  TStringList FRemovedChars;
  TStringList FSeparatorChars;
  TStringList FWideSeparatorChars;
  TTableInfo* FTableInfo = nullptr;
  std::unique_ptr<TFieldInfo> FFieldInfo;
  TSqlExecutor* FSqlExecutor = nullptr;
  std::unique_ptr<TDBHelper> FDBHelper;
  TStringList FColumnNames;
  std::string FDefaultFieldType;
  TStringList FFieldTypes;
  TStringList FFieldTypeModes;
  TStringList FLobFieldTypes;

private:
  std::string FormatName(const std::string& text, int maxLength, bool dotted);
  std::string CheckName(const std::string& name, const std::string& what, int maxLength);
  void BuildNotNullFlags();
  void BuildColumnNames();
  void LoadFieldInfo(int index);
  void BuildCreateSql();
  void BuildIndexSql();
};
