#pragma once
// A database writer over a query of the access layer: empties the table in
// write mode "Replace", then hands every row to the write executor that its
// write method names ("loader", "batch_operate", "values_array",
// "simple_upsert", anything else row by row).
#include <cstdint>
#include <memory>
#include <string>

#include "database/UDBWriteExecutor.h"
#include "database/UDBWriter.h"
#include "platform/db/Uni.h"

class TUniDBWriter : public TDBWriter {
public:
  TUniDBWriter();
  ~TUniDBWriter() override;

  // The target connection (not owned), given to the query before BeforeWork.
  void SetConnection(TUniConnection* connection) { FQuery->SetConnection(connection); }
  TUniQuery* GetQuery() const { return FQuery.get(); }

  void BeforeWork() override;
  void AfterWork() override;
  void BeginRecord() override;
  void SetValue(int index, const std::string& text) override;
  void Write() override;
  // "To Table: " + the target table.
  std::string GetDescription() override;

  const std::string& GetWriteMethod() const { return FWriteMethod; }
  TDBWriteExecutor* GetExecutor() const { return FExecutor.get(); }
  // Rows the server stored, and rows it refused or skipped (a failed
  // statement counts every row it held), since BeforeWork.
  int64_t GetWrittenRows() const;
  int64_t GetErrorRows() const;

  // The executor of a write method.
  static std::unique_ptr<TDBWriteExecutor> CreateExecutor(const std::string& writeMethod);

protected:
  virtual void ChooseWriteMethod() { FWriteMethod = "one_by_one"; }
  virtual void OnBeforeWork() {}
  virtual void OnTargetReady() {}
  virtual void OnAfterWork() {}

  std::unique_ptr<TDBWriteExecutor> FExecutor;
  std::unique_ptr<TUniQuery> FQuery;
  int FRowIndex = 0;
  bool FSkip = false;
  std::string FWriteMethod;

private:
  void EmptyTarget();

  int64_t FWrittenRows = 0;  // of executors already finished
  int64_t FErrorRows = 0;
};
