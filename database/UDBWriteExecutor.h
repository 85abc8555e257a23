#pragma once
// The strategies of getting rows into a table: bulk loading, array-bound
// parameters, multi-row INSERT statements, update-then-insert, and one
// prepared statement per row. Each keeps count of the rows the server stored
// and the rows it refused or skipped.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/UDBHelper.h"
#include "database/USqlCreator.h"
#include "platform/db/Uni.h"
#include "platform/db/UniLoader.h"
#include "platform/db/UniSQL.h"
#include "platform/db/VirtualTable.h"

class TDBWriteExecutor : public TObject {
public:
  virtual void Prepare() = 0;
  virtual void Finish() = 0;
  // A new record starts at the row index (again, after a record that failed
  // before its end); nothing in the base.
  virtual void BeginRow(int rowIndex) { (void)rowIndex; }
  virtual void EndRow(int rowIndex) = 0;
  virtual void SetValue(int rowIndex, int columnIndex, const std::string& text) = 0;
  // The writer's query (not owned).
  virtual void SetDataSet(TUniQuery* dataSet) { FDataSet = dataSet; }

  void SetSqlCreator(TSqlCreator* creator) { FSqlCreator = creator; }
  void SetFieldNames(TStringList* names) { FFieldNames = names; }
  int GetBatchSize() const { return FBatchSize; }
  // Rows the server stored, and rows it refused or skipped, so far.
  int64_t GetWrittenRows() const { return FWrittenRows; }
  int64_t GetErrorRows() const { return FErrorRows; }

protected:
  // The text that names a failed statement: the statement, CR LF, the message.
  [[noreturn]] static void RaiseStatementError(const std::string& sql, const std::exception& error);
  // "<Class>.SetValue <column>", CR LF, the message.
  [[noreturn]] void RaiseSetValueError(int columnIndex, const std::exception& error);
  std::string ColumnName(int columnIndex) const;
  // "null", "(null)" or the column's text for NULL.
  bool IsNull(int columnIndex, const std::string& text) const;
  TUniConnection& Connection() const;

  TUniQuery* FDataSet = nullptr;
  int FBatchSize = 0;
  TStringList* FFieldNames = nullptr;
  TSqlCreator* FSqlCreator = nullptr;
  int64_t FWrittenRows = 0;
  int64_t FErrorRows = 0;
};

// Rows collect in an in-memory table that is loaded into the target every
// 2000 rows and at the end.
class TLoaderExecutor : public TDBWriteExecutor {
public:
  TLoaderExecutor();
  ~TLoaderExecutor() override;
  void SetDataSet(TUniQuery* dataSet) override;
  void Prepare() override;
  void Finish() override;
  void EndRow(int rowIndex) override;
  void SetValue(int rowIndex, int columnIndex, const std::string& text) override;

private:
  void Load();

  std::unique_ptr<TUniLoader> FLoader;
  std::unique_ptr<TVirtualTable> FTable;
  bool FRowOpen = false;
  int64_t FPendingRows = 0;
};

// One prepared INSERT whose parameters hold 1000 values each; the statement
// runs for every position of a full batch, and for the rest at the end.
class TBatchOperateExecutor : public TDBWriteExecutor {
public:
  TBatchOperateExecutor();
  ~TBatchOperateExecutor() override;
  void Prepare() override;
  void Finish() override;
  void EndRow(int rowIndex) override;
  void SetValue(int rowIndex, int columnIndex, const std::string& text) override;

private:
  void ExecuteBatch(int count);

  std::unique_ptr<TUniSQL> FStatement;
  std::vector<TUniParam*> FParams;
  std::vector<TFieldType> FFieldTypes;
  int FLastRow = -1;
};

// Rows become the value lists of one INSERT statement per 500 rows ("insert
// ignore" on MySQL, so one refused row does not take the others with it; the
// rows the server skipped are counted as errors and reported).
class TValuesArrayExecutor : public TDBWriteExecutor {
public:
  void Prepare() override;
  void Finish() override;
  void BeginRow(int rowIndex) override;
  void EndRow(int rowIndex) override;
  void SetValue(int rowIndex, int columnIndex, const std::string& text) override;

private:
  void Flush();

  std::string FHead;
  std::string FRowTemplate;
  std::string FCurrentRow;
  std::string FPending;
  int64_t FPendingRows = 0;
};

// Every row is first updated by its key and inserted when no row has the key.
class TSimpleUpsertExecutor : public TDBWriteExecutor {
public:
  void Prepare() override;
  void Finish() override {}
  void BeginRow(int rowIndex) override;
  void EndRow(int rowIndex) override;
  void SetValue(int rowIndex, int columnIndex, const std::string& text) override;

private:
  std::string FUpdateTemplate, FInsertTemplate;
  std::string FUpdateSql, FInsertSql;
};

// One prepared statement (insert, update or upsert by the write mode) run per
// row, committed every GetCommitCount rows.
class TOneByOneExecutor : public TDBWriteExecutor {
public:
  TOneByOneExecutor();
  ~TOneByOneExecutor() override;
  void SetDataSet(TUniQuery* dataSet) override;
  void Prepare() override;
  void Finish() override;
  void EndRow(int rowIndex) override;
  void SetValue(int rowIndex, int columnIndex, const std::string& text) override;

private:
  void BindValue(int columnIndex, TUniParam& param, const std::string& text);

  std::unique_ptr<TDBHelper> FDBHelper;
  std::unique_ptr<TUniSQL> FStatement;
  std::string FProvider;
  bool FUnicode = false;
  std::vector<TUniParam*> FParams;
  std::vector<TFieldType> FFieldTypes;
  std::string FDateLog;
  int FLastRow = -1;
};
