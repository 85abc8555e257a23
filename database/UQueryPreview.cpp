#include "database/UQueryPreview.h"

#include "database/UUniDBReader.h"
#include "foundation/ULog.h"
#include "platform/db/Uni.h"

TQueryPreview::TQueryPreview() = default;

TQueryPreview::~TQueryPreview() = default;

std::unique_ptr<TUniConnection> TQueryPreview::OpenConnection(const TUniConnection& logon,
                                                              const std::string& database) {
  std::unique_ptr<TUniConnection> connection = logon.Clone();
  if (!database.empty()) connection->Database = database;
  connection->CancelFlag = &FStop;
  {
    std::lock_guard<std::mutex> guard(FLock);
    FKillSettings = logon.Clone();
    FConnection = connection.get();
  }
  try {
    connection->Open();
    if (FStop) throw EDatabaseError("Stopped");
    connection->ExecSQL("SET SESSION lock_wait_timeout = " + std::to_string(kLockWaitSeconds));
  } catch (...) {
    const bool stopped = FStop;
    Release();
    if (stopped) throw EDatabaseError("Stopped");
    throw;
  }
  return connection;
}

void TQueryPreview::Release() {
  std::lock_guard<std::mutex> guard(FLock);
  FConnection = nullptr;
  FStop = false;
}

void TQueryPreview::Stop() {
  std::lock_guard<std::mutex> guard(FLock);
  FStop = true;
  if (!FConnection) return;
  // The server ends the statement; the wait for its answer ends at once.
  KillQueryInBackground(*FKillSettings, FConnection->ThreadId());
  FConnection->Cancel();
}

bool TQueryPreview::Describe(const TUniConnection& logon, const std::string& database, const std::string& sql,
                             TResultColumns& columns) {
  columns.clear();
  TUniDBReader::CheckOneStatement(sql);
  std::unique_ptr<TUniConnection> connection = OpenConnection(logon, database);
  bool described = false;
  Finish(*connection, [&] {
    try {
      described = DescribeResultColumns(*connection, sql, columns);
    } catch (const EDatabaseError& e) {
      // A change of a table's definition holds it: its columns are left to the run.
      if (!IsLockWaitTimeout(e)) throw;
      TLog::Global()->Debug("TQueryPreview.Describe: " + std::string(e.what()));
      columns.clear();
    }
  });
  return described;
}

TQueryPreview::TRows TQueryPreview::ReadFirstRows(const TUniConnection& logon, const std::string& database,
                                                  const std::string& sql, int count, TResultColumns& columns,
                                                  TSampleRows& rows) {
  columns.clear();
  rows.clear();
  TUniDBReader::CheckOneStatement(sql);
  std::unique_ptr<TUniConnection> connection = OpenConnection(logon, database);
  TRows result = TRows::Read;
  Finish(*connection, [&] {
    if (!DescribeResultColumns(*connection, sql, columns)) {
      result = TRows::NotDescribed;
      return;
    }
    // Every change of data is refused from here on, also a change of the
    // definitions (which would end a transaction by itself).
    connection->ExecSQL("SET SESSION TRANSACTION READ ONLY");
    connection->ExecSQL("START TRANSACTION READ ONLY");
    TUniQuery query(connection.get());
    query.UniDirectional = true;
    query.TrimFixedChar = false;
    query.SQL = sql;
    try {
      query.Open();
      columns.clear();
      for (int i = 0; i < query.FieldCount(); ++i)
        columns.emplace_back(query.Fields(i).FieldName(), query.Fields(i).DataType());
      while (static_cast<int>(rows.size()) < count && !query.Eof()) {
        std::vector<std::string>& row = rows.emplace_back(static_cast<size_t>(query.FieldCount()));
        // As the export's reader gives each value.
        for (int i = 0; i < query.FieldCount(); ++i)
          TUniDBReader::AssignValueText(row[static_cast<size_t>(i)], query.Fields(i));
        // No row is read past the ones shown.
        if (static_cast<int>(rows.size()) < count) query.Next();
      }
    } catch (const EDatabaseError& e) {
      if (!IsReadOnlyRefusal(e)) throw;
      rows.clear();
      result = TRows::ChangesData;
    }
    // The rest of the result is not read: the connection is closed (which
    // also ends the transaction).
    query.Abort();
  });
  return result;
}

void TQueryPreview::Finish(TUniConnection& connection, const std::function<void()>& look) {
  std::exception_ptr failure;
  try {
    look();
  } catch (...) {
    failure = std::current_exception();
  }
  const bool stopped = FStop;
  Release();
  connection.Close();
  if (stopped) throw EDatabaseError("Stopped");
  if (failure) std::rethrow_exception(failure);
}
