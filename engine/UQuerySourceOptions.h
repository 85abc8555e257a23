#pragma once
// The result of a query as the source of a conversion item.
#include <memory>
#include <string>

#include "engine/UDBTableStruct.h"
#include "engine/USourceOptions.h"
#include "engine/USourceQueryOptions.h"

class TUniDBReader;

class TQuerySourceOptions : public TSourceOptions {
public:
  TQuerySourceOptions();
  ~TQuerySourceOptions() override;

  // "Columns", "SelectedColumnNames", "MapColumns", "SourceSchema", "Sql".
  // A file without "SourceSchema" (old key "Schema") keeps the database the
  // model started with.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  std::string GetLogInfo() override;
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

  std::unique_ptr<TSourceQueryOptions> FQueryOptions;
  // The database the query runs in: at first the one the logon's connection
  // is in (where a window runs the query), then what a session file names.
  // Empty: the logon's database, whichever that is at run time.
  std::string FSchema;
  TUniDBReader* FDBReader = nullptr;
  TDBTableStruct* FDBTableStruct = nullptr;

protected:
  // The query runs once: the run reads on from the execution of its sample.
  bool SampleOpensRun() override { return true; }
};
