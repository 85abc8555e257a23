/*
 * Writes rows into a database table through one write executor per run, over a query it owns.
 * BeforeWork resets the counts, requires field names, runs OnBeforeWork, empties the target in
 * write mode "replace", runs OnTargetReady, picks the write method and prepares its executor.
 * BeginRecord, SetValue and Write then hand each row to that executor under FRowIndex, and
 * AfterWork finishes it. When OnBeforeWork sets FSkip, no executor is made and the row calls do
 * nothing.
 */
#include "database/UUniDBWriter.h"

#include "database/DBTextUtil.h"

using namespace dbtext;

TUniDBWriter::TUniDBWriter() : FQuery(std::make_unique<TUniQuery>()) {}
TUniDBWriter::~TUniDBWriter() = default;

// Any other name, including "one_by_one" from the default ChooseWriteMethod, gets the row-by-row
// executor.
std::unique_ptr<TDBWriteExecutor> TUniDBWriter::CreateExecutor(const std::string& writeMethod) {
  if (writeMethod == "loader") return std::make_unique<TLoaderExecutor>();
  if (writeMethod == "batch_operate") return std::make_unique<TBatchOperateExecutor>();
  if (writeMethod == "values_array") return std::make_unique<TValuesArrayExecutor>();
  if (writeMethod == "simple_upsert") return std::make_unique<TSimpleUpsertExecutor>();
  return std::make_unique<TOneByOneExecutor>();
}

void TUniDBWriter::BeforeWork() {
  FRowIndex = 0;
  FSkip = false;
  FWrittenRows = 0;
  FErrorRows = 0;
  FExecutor.reset();
  TStringList* names = GetFieldNames();
  if (!names || names->Count() == 0) throw Exception("FieldNames is not init.");
  OnBeforeWork();
  if (FSkip) return;
  EmptyTarget();
  OnTargetReady();
  ChooseWriteMethod();
  auto executor = CreateExecutor(FWriteMethod);
  executor->SetSqlCreator(FSqlCreator.get());
  executor->SetFieldNames(names);
  executor->SetDataSet(FQuery.get());
  executor->Prepare();
  // Kept only after Prepare returned, so a throwing Prepare leaves FExecutor null and the row
  // calls inert.
  FExecutor = std::move(executor);
}

void TUniDBWriter::EmptyTarget() {
  if (Lower(GetWriteMode()) != "replace") return;
  try {
    FQuery->SQL = FSqlCreator->GetTruncateSql();
    FQuery->ExecSQL();
  } catch (const std::exception&) {
    try {
      FQuery->SQL = FSqlCreator->GetDeleteSql();
      FQuery->ExecSQL();
    } catch (const std::exception& e) {
      throw Exception(FQuery->SQL + "\r\n" + e.what());
    }
  }
}

void TUniDBWriter::BeginRecord() {
  if (FExecutor) FExecutor->BeginRow(FRowIndex);
}

void TUniDBWriter::SetValue(int index, const std::string& text) {
  if (FExecutor) FExecutor->SetValue(FRowIndex, index, text);
}

void TUniDBWriter::Write() {
  if (!FExecutor) return;
  // The row counts whether or not its statement failed: the next record is a
  // new row of the batch.
  const int row = FRowIndex++;
  FExecutor->EndRow(row);
}

void TUniDBWriter::AfterWork() {
  if (FExecutor) {
    // The guard's destructor also runs when Finish throws, so the counts are still added and the
    // executor dropped.
    struct TRelease {
      TUniDBWriter& W;
      ~TRelease() {
        W.FWrittenRows += W.FExecutor->GetWrittenRows();
        W.FErrorRows += W.FExecutor->GetErrorRows();
        W.FExecutor.reset();
      }
    } release{*this};
    FExecutor->Finish();
  }
  OnAfterWork();
}

// While a run is open, the live executor's counts are added to those of the executors already
// finished.
int64_t TUniDBWriter::GetWrittenRows() const { return FWrittenRows + (FExecutor ? FExecutor->GetWrittenRows() : 0); }

int64_t TUniDBWriter::GetErrorRows() const { return FErrorRows + (FExecutor ? FExecutor->GetErrorRows() : 0); }

std::string TUniDBWriter::GetDescription() { return "To Table: " + GetFullTableName(); }
