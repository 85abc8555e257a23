#pragma once
// A database table as the source of a conversion item.
#include <memory>
#include <string>

#include "engine/UDBTableStruct.h"
#include "engine/USourceOptions.h"
#include "engine/USourceSchemaOptions.h"
#include "engine/USourceTableOptions.h"

class TDBHelper;
class TUniDBReader;

class TTableSourceOptions : public TSourceOptions {
public:
  TTableSourceOptions();
  ~TTableSourceOptions() override;

  // "Columns", "SelectedColumnNames", "MapColumns", "SourceSchema", "ShowViews", "SourceTable".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The same keys; an "Unload" section without a selection reads the old
  // "SelectedFields" or "UnloadFields" (comma-separated, quotes dropped).
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  std::string GetLogInfo() override;
  std::unique_ptr<TTableStruct> CreateTableStruct() override;
  // Always the data reader: its SQL selects the columns.
  TDataReader* DataReader() override;
  std::unique_ptr<TDataReader> CreateDataReader() override;
  // "select <quoted columns> from <quoted schema>.<quoted table>"; the
  // sample's statement when the run reads its rows from the sample.
  void ConfigDataReader() override;
  // An unattended run of a session that selects no columns (so every column,
  // in the table's order) reads its rows from the sample's execution.
  void BeforePrepareConvert() override;
  // The table's columns are asked for ("where 1=0", on the logon's
  // connection): the server's error for a table that does not exist.
  void CheckSourceThere() override;
  bool SampleOpensRun() override { return FRunFromSample; }
  // Schema and table.
  std::string SelectionSource() override;
  // "the table \"<table>\"".
  std::string SourceInMessages() override;
  // A sample read outside the preparation of a run (a window's, or a table set
  // pointing the source at its next table) opens no run: it reads its rows
  // only ("limit 10").
  void Refresh() override;
  // "select * from <quoted schema>.<quoted table>".
  void ConfigSampleReader() override;
  void ApplyColumnsToTableStruct() override;
  TStringList GetSelectedColumnNames() override;
  // "DB: <connection>, Table: [<schema>.]<table>".
  std::string GetSourceDescription() override;
  std::string GetSourceName() override;
  std::string SourceTableName() override { return GetSourceName(); }
  void SetSourceName(const std::string& name) override;
  void SetParam(const std::string& name, const std::string& value) override;
  std::string GetParam(const std::string& name) override;
  // A table the session names that is a view, while the session does not
  // hold "ShowViews=1" (the table list offers no views then).
  std::string NotShownText() override;
  // The statement of the run; every name quoted by the source dialect.
  virtual std::string BuildSelectSql();

  const std::string& GetSourceSchema() const { return FSchemaOptions->FSchema; }
  void SetSourceSchema(const std::string& schema);
  const std::string& GetSourceTable() const { return FTableOptions->FTable; }
  void SetSourceTable(const std::string& table);

  TUniDBReader* FDBReader = nullptr;
  TDBTableStruct* FDBTableStruct = nullptr;
  std::unique_ptr<TDBHelper> FDBHelper;
  std::unique_ptr<TSourceSchemaOptions> FSchemaOptions;
  std::unique_ptr<TSourceTableOptions> FTableOptions;
  bool FNamesFromOldKeys = false;

  // The schema and the table as the server has them: each name as the
  // session gives it where the server has an object of exactly that name,
  // blanks at its ends included (a table " c" beside a table "c"); else
  // trimmed, as such names were always read. A name with blanks at an end
  // is looked up once (on the logon's connection) unless lookUp is false,
  // which answers the last look's names for the same ones, else the trimmed.
  std::string ServerSchema(bool lookUp = true);
  std::string ServerTable(bool lookUp = true);

private:
  void ConfigReader(const std::string& sql);
  std::string SampleSql();
  // "`schema`.`table`" of the server's names.
  std::string ServerTableSql();
  void ResolveServerNames(bool lookUp);

  bool FRunFromSample = false;
  // The file names a view the window's list does not show (read for a window only).
  bool FHiddenView = false;
  // The view the session's "SourceTable" names (the set's source may since
  // point at another of its tables).
  std::string FHiddenViewName;
  // The names the server's were looked up for (schema, NUL, table), and the
  // server's names found for them.
  std::string FServerNamesOf;
  std::string FServerSchema;
  std::string FServerTable;
};
