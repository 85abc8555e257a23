#pragma once
// The result of a query as the source of a conversion item.
#include <memory>
#include <string>

#include "database/UQueryPreview.h"
#include "engine/UDBTableStruct.h"
#include "engine/USourceOptions.h"
#include "engine/USourceQueryOptions.h"

class TUniDBReader;

class TQuerySourceOptions : public TSourceOptions {
public:
  TQuerySourceOptions();
  ~TQuerySourceOptions() override;

  // "Columns", "SelectedColumnNames", "MapColumns", "SourceSchema", "Sql".
  // A file without "SourceSchema" (old key "Schema") runs in the logon's
  // database.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  std::string GetLogInfo() override;
  // The columns as the server describes the query without running it, and no
  // rows: a query runs when the export runs, once. When the server can not
  // tell them beforehand (a CALL, a DELETE ... RETURNING), no columns and
  // ColumnsKnown false. The server's refusal of the text (bad SQL, a missing
  // table) raises. Outside a run only: a run reads its sample from its own
  // execution (PrepareConvert).
  void Refresh() override;
  // The first rows of a query that only reads data, read where the server
  // refuses every change (TQueryPreview); any other query is not run, its
  // columns are as Refresh gives them, and FRowsNotShown says why.
  void Preview() override;
  // Ends a Refresh or Preview in progress, on the server too.
  void StopRead() override;
  // The statement described on the run's own connection (nothing runs), when
  // the session selects columns or names destination columns: a text of
  // several statements, the server's refusal of the statement, a selection
  // of a column the result lacks, and a selection or destination columns of
  // a statement the server can not describe are refused before it is sent.
  bool DescribeBeforeRun(int destColumns, bool namesNeeded) override;
  std::unique_ptr<TTableStruct> CreateTableStruct() override;
  std::unique_ptr<TDataReader> CreateDataReader() override;
  // The query text trimmed, less one trailing ";", run in FSchema.
  void ConfigDataReader() override;
  // Names and field types of the query's columns.
  void ApplyColumnsToTableStruct() override;
  // The text when shorter than 85 characters, else its first 80 + " ...".
  std::string GetSourceDescription() override;
  // A query is never an item of a set: these raise "Abstract Error".
  std::string GetSourceName() override;
  void SetSourceName(const std::string& name) override;
  void SetParam(const std::string& name, const std::string& value) override;
  std::string GetParam(const std::string& name) override;

  // Why Show Data shows no rows of a query.
  static constexpr const char* kRowsOnlyAtRun =
      "Show Data shows the rows of a statement that only reads. The server can not tell this statement's columns "
      "without running it, so it runs only when the export runs, and all its columns are exported.";
  static constexpr const char* kChangesData =
      "Show Data shows the rows of a statement that only reads. This statement would change data, so it runs only "
      "when the export runs.";

  std::unique_ptr<TSourceQueryOptions> FQueryOptions;
  // The database the query runs in: at first the schema the main window
  // shows (the data dictionary's current schema, as for a table source), or
  // the one the logon's connection is in where none is shown (a run from the
  // command line), then what a session file names. Empty: the logon's
  // database, whichever that is at run time.
  std::string FSchema;
  TUniDBReader* FDBReader = nullptr;
  TDBTableStruct* FDBTableStruct = nullptr;

protected:
  // The query runs once: the run reads on from the execution of its sample.
  bool SampleOpensRun() override { return true; }
  // The query text, trimmed.
  std::string SelectionSource() override;
  std::string SourceInMessages() override { return "the query's result"; }

private:
  // The database the source's logon is in.
  static std::string LogonDatabase();
  // The logon's connection (the one whose settings a look clones).
  const TUniConnection& Logon() const;
  // The columns looked at become the origin columns.
  void TakeColumns(const TResultColumns& columns);

  TQueryPreview FPreview;
};
