#include "database/UUniDBReader.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "database/UBlobUnloadOptions.h"
#include "database/UDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBType.h"
#include "database/USessionTimeZone.h"
#include "database/UTimestampInstants.h"
#include "foundation/UApp.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "platform/db/ServerWait.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/CompanionFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TimeZoneRules.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

// The row count of a table, taken by a thread of its own on a connection of
// its own while the rows stream. Destroying it gives the count up without
// waiting: a connect still waiting for the server is abandoned and a count
// query running there is cut off; the thread ends by itself a moment later,
// keeping what it uses alive until then (as the kill of a Stop does).
class TUniDBReader::TTableCounter {
public:
  TTableCounter(std::unique_ptr<TUniConnection> connection, std::string sql) : FState(std::make_shared<TState>()) {
    FState->Connection = std::move(connection);
    FState->Connection->CancelFlag = &FState->Cancelled;
    FState->Sql = std::move(sql);
    std::thread([state = FState] { Run(*state); }).detach();
  }
  ~TTableCounter() {
    std::lock_guard<std::mutex> guard(FState->Lock);
    FState->Cancelled = true;
    if (FState->Open) FState->Connection->Cancel();
  }
  bool Done() const { return FState->Done.load(); }
  // Waits for the count; -1 when it failed (Error says why).
  int64_t Wait() {
    std::unique_lock<std::mutex> lock(FState->Lock);
    FState->Ended.wait(lock, [this] { return FState->Done.load(); });
    return FState->Count;
  }
  const std::string& Sql() const { return FState->Sql; }
  const std::string& Error() const { return FState->Error; }

private:
  struct TState {
    std::mutex Lock;
    std::condition_variable Ended;
    std::unique_ptr<TUniConnection> Connection;
    std::string Sql;
    std::atomic<bool> Cancelled{false};
    bool Open = false;  // guarded by Lock: the connection may be cancelled
    std::atomic<bool> Done{false};
    int64_t Count = -1;
    std::string Error;
  };

  static void Run(TState& state) {
    int64_t count = -1;
    std::string error;
    try {
      state.Connection->Open();
      bool open = false;
      {
        std::lock_guard<std::mutex> guard(state.Lock);
        open = state.Open = !state.Cancelled;
      }
      if (open) {
        const std::string text = state.Connection->QueryFirstValue(state.Sql);
        int64_t n = -1;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size()) throw EDatabaseError("no count: " + text);
        count = n;
      }
    } catch (const std::exception& e) {
      error = e.what();
      count = -1;
    }
    {
      std::lock_guard<std::mutex> guard(state.Lock);
      state.Open = false;
      state.Connection->Close();
      state.Count = count;
      state.Error = error;
      state.Done = true;
    }
    state.Ended.notify_all();
  }

  std::shared_ptr<TState> FState;
};

TUniDBReader::TUniDBReader() {
  FQuery = std::make_unique<TUniQuery>();
  FQuery->TrimFixedChar = false;
  FQuery->UniDirectional = true;
  FQuery->FetchRows = 50;
  FScript = std::make_unique<TUniScript>();
  FScript->DataSet = FQuery.get();
  FScript->OnError = [this](TUniScript& sender, const EDatabaseError& error, const std::string& sql,
                            TErrorAction& action) { OnScriptError(sender, error, sql, action); };
}

TUniDBReader::~TUniDBReader() {
  FCounter.reset();
  CloseQuery();
  FScript.reset();
  FQuery.reset();
  FOwnConnection.reset();
}

void TUniDBReader::SetConnection(TUniConnection* connection) {
  CloseQuery();
  FConnection = connection;
  FOwnConnection.reset();
  FQuery->SetConnection(nullptr);
  FScript->Connection = nullptr;
  FQuery->SpecificOptions.SetValue("FetchAll", "False");
  FDBHelper = connection ? TDBObjectFactory::CreateDBHelper(connection->ProviderName) : nullptr;
}

void TUniDBReader::PrepareOwnConnection() {
  if (!FConnection) throw EDatabaseError("Connection is not defined");
  if (!FOwnConnection) {
    FOwnConnection = FConnection->Clone();
    FOwnConnection->CancelFlag = &FCancelled;
  }
  if (!FDatabase.empty() && FOwnConnection->Database != FDatabase) {
    // A connection already open changes its database; a new one opens in it.
    if (FOwnConnection->Connected()) {
      if (!FDBHelper) throw EDatabaseError("Connection is not defined");
      FOwnConnection->ExecSQL("use " + FDBHelper->QuoteCatalogName(FDatabase));
    }
    FOwnConnection->Database = FDatabase;
  }
  if (!FOwnConnection->Connected()) {
    FOwnConnection->Open();
    FSessionTimeZone.clear();
  }
  ChooseSessionZone();
  FServerThreadId = FOwnConnection->ThreadId();
  FQuery->SetConnection(FOwnConnection.get());
  FScript->Connection = FOwnConnection.get();
}

TDataReader::TColumnKind TUniDBReader::GetColumnKind(int index) {
  if (!FQuery || !FQuery->Active()) return ckPlain;
  const std::vector<TFieldOrigin>& origins = FQuery->FieldOrigins();
  if (index < 0 || static_cast<size_t>(index) >= origins.size()) return ckPlain;
  const TFieldOrigin& origin = origins[static_cast<size_t>(index)];
  return origin.Timestamp ? ckInstant : origin.Json ? ckJson : ckPlain;
}

bool TUniDBReader::IsGeneratedColumn(int index) {
  if (!FQuery || !FQuery->Active()) return false;
  const std::vector<TFieldOrigin>& origins = FQuery->FieldOrigins();
  if (index < 0 || static_cast<size_t>(index) >= origins.size()) return false;
  if (!FGeneratedKnown) {
    FGenerated.assign(origins.size(), false);
    FGeneratedKnown = true;
    std::vector<std::string> tables;
    // A table source already known to have no generated column (IsPlainTable)
    // asks nothing more.
    const bool plain = FSourceKind == "Table" && FKindOf == FSchemaName + '\n' + FTableName && FPlainTable;
    for (const TFieldOrigin& o : origins)
      if (!o.Table.empty() && !o.Column.empty() && !(plain && o.Table == FTableName)) {
        const std::string table = o.Schema + '\n' + o.Table;
        if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
      }
    if (!tables.empty()) {
      // MariaDB says VIRTUAL or PERSISTENT (STORED) and, since 10.2, adds
      // GENERATED; MySQL says VIRTUAL GENERATED or STORED GENERATED (its
      // DEFAULT_GENERATED is a default, no generated column). An unattended
      // run asks over the logon's connection, as for its metadata; a window's
      // over a session of its own (the logon's serves the windows).
      RunServerWait([&] {
        TUniConnection* lookups = FConnection;
        if (!TApp::IsUnattended() || !lookups || !lookups->Connected()) {
          if (!FLookups || !FLookups->Connected()) FLookups = OpenSessionIn(FUserZone);
          lookups = FLookups.get();
        }
        std::string where;
        for (const std::string& table : tables) {
          const size_t cut = table.find('\n');
          where += std::string(where.empty() ? "" : " OR ") +
                   "(TABLE_SCHEMA = " + lookups->QuoteLiteral(table.substr(0, cut)) +
                   " AND TABLE_NAME = " + lookups->QuoteLiteral(table.substr(cut + 1)) + ")";
        }
        TUniQuery query(lookups);
        query.SQL = "SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE (" + where +
                    ") AND EXTRA IN ('VIRTUAL', 'PERSISTENT', 'STORED', 'VIRTUAL GENERATED', 'STORED GENERATED')";
        query.Open();
        for (; !query.Eof(); query.Next()) {
          const std::string schema = query.Fields(0).AsString(), table = query.Fields(1).AsString(),
                            column = query.Fields(2).AsString();
          for (size_t i = 0; i < origins.size(); ++i)
            if (origins[i].Schema == schema && origins[i].Table == table && SameText(origins[i].Column, column))
              FGenerated[i] = true;
        }
        query.Close();
      });
    }
  }
  return FGenerated[static_cast<size_t>(index)];
}

std::shared_ptr<const TTimeZoneRules> TUniDBReader::ReadZone(const std::string& zone) {
  if (int32_t offset = 0; ParseZoneOffset(zone, offset)) return std::make_shared<TTimeZoneRules>(offset);
  std::shared_ptr<const TTimeZoneRules> rules;
  // A session that holds nothing of the run's statement, nor of the user's.
  RunServerWait([&] { rules = std::make_shared<TTimeZoneRules>(ReadSessionTimeZone(*OpenSessionIn(zone))); });
  return rules;
}

std::unique_ptr<TUniConnection> TUniDBReader::OpenSessionIn(const std::string& zone) {
  if (!FConnection) throw EDatabaseError("Connection is not defined");
  std::unique_ptr<TUniConnection> session = FConnection->Clone();
  session->CancelFlag = &FCancelled;
  session->Open();
  if (!zone.empty()) session->ExecSQL("SET time_zone = " + session->QuoteLiteral(zone));
  return session;
}

std::shared_ptr<const TTimeZoneRules> TUniDBReader::GetInstantZone() {
  if (FSessionTimeZone.empty() && !FRestates) return GetSessionZone();
  // Always an offset, read without a lookup.
  return ReadZone(FTimeZone);
}

std::shared_ptr<const TTimeZoneRules> TUniDBReader::GetSessionZone() {
  if (!FSessionZone) FSessionZone = ReadZone(FUserZone);
  return FSessionZone;
}

void TUniDBReader::ChooseSessionZone() {
  // A base table's TIMESTAMP values come in the zone asked for (the zone is
  // a literal of the caller's, "+00:00"). A query or a view is evaluated in
  // the user's own zone (DEFAULT gives the session the server's zone back),
  // and its TIMESTAMP columns are restated from that zone, named as the
  // server names it before the statement runs.
  FRestates = false;
  std::string zone;
  if (!FTimeZone.empty()) {
    if (FSourceKind == "Table" && IsPlainTable())
      zone = FTimeZone;
    else
      FRestates = FRestate;
  }
  if (FSessionTimeZone != zone) {
    FOwnConnection->ExecSQL(zone.empty() ? std::string("SET time_zone = DEFAULT")
                                         : "SET time_zone = " + QuotedStr(zone));
    FSessionTimeZone = zone;
  }
  if (!FRestates) return;
  const std::string userZone = FOwnConnection->QueryFirstValue("SELECT @@session.time_zone");
  if (!FInstants || userZone != FUserZone) {
    FUserZone = userZone;
    FSessionZone.reset();
    FLookups.reset();
    FInstants = std::make_unique<TTimestampInstants>(GetSessionZone(), FTimeZone,
                                                     [this](const std::string& sql) { return LookUp(sql); });
  }
}

bool TUniDBReader::IsPlainTable() {
  const std::string key = FSchemaName + '\n' + FTableName;
  if (key == FKindOf) return FPlainTable;
  const std::string schema = FSchemaName.empty() ? std::string("DATABASE()")
                                                 : FOwnConnection->QuoteLiteral(FSchemaName);
  const std::string table = FOwnConnection->QuoteLiteral(FTableName);
  // A view, a table the server does not list, and one whose generated
  // columns may depend on the zone are read as a query is.
  const std::string kind = FOwnConnection->QueryFirstValue(
      "SELECT CONCAT(t.TABLE_TYPE, ':', (SELECT COUNT(*) FROM information_schema.COLUMNS c WHERE c.TABLE_SCHEMA = " +
      schema + " AND c.TABLE_NAME = " + table +
      " AND (c.EXTRA LIKE '%GENERATED%' OR c.EXTRA IN ('VIRTUAL', 'PERSISTENT', 'STORED')))) FROM "
      "information_schema.TABLES t WHERE t.TABLE_SCHEMA = " +
      schema + " AND t.TABLE_NAME = " + table);
  FPlainTable = kind == "BASE TABLE:0";
  FKindOf = key;
  return FPlainTable;
}

std::vector<std::string> TUniDBReader::LookUp(const std::string& sql) {
  std::vector<std::string> row;
  // The lookups run on a session of their own in the user's zone, never on
  // the one that streams the user's rows.
  RunServerWait([&] {
    if (!FLookups || !FLookups->Connected()) FLookups = OpenSessionIn(FUserZone);
    TUniQuery query(FLookups.get());
    query.SQL = sql;
    query.Open();
    if (!query.Eof())
      for (int i = 0; i < query.FieldCount(); ++i) row.push_back(query.Fields(i).AsString());
    query.Close();
  });
  return row;
}

void TUniDBReader::RestateTimestamp(size_t column, std::string& value) {
  if (!FInstants->Restate(value, FRestateScratch) && FUnstatedRow[column] != FRecordIndex) {
    ++FUnstated[column];
    FUnstatedRow[column] = FRecordIndex;
  }
  value.swap(FRestateScratch);
}

std::vector<std::string> TUniDBReader::TakeValueLosses() {
  std::vector<std::string> lines;
  for (size_t i = 0; i < FUnstated.size(); ++i) {
    const int64_t n = FUnstated[i];
    if (n == 0) continue;
    const std::string name = FQuery && i < static_cast<size_t>(FQuery->FieldCount())
                                 ? FQuery->Fields(static_cast<int>(i)).FieldName()
                                 : std::to_string(i + 1);
    lines.push_back(std::to_string(n) + (n == 1 ? " value" : " values") + " of the TIMESTAMP column \"" + name +
                    "\" fell in an hour that the session's time zone \"" + FUserZone +
                    "\" repeats, where the server's text names two instants: " + (n == 1 ? "it was" : "each was") +
                    " taken as the server reads that text.");
    FUnstated[i] = 0;
  }
  return lines;
}

void TUniDBReader::SetTimeZone(const std::string& zone, bool restate) {
  if (zone == FTimeZone && restate == FRestate) return;
  CloseQuery();
  FOpenSql.clear();
  FTimeZone = zone;
  FRestate = restate;
}

void TUniDBReader::CloseQuery() {
  FTextFields.clear();
  if (!FQuery) return;
  // Reading the rest of a large result would keep a stop waiting: cut it off.
  if (FQuery->IsStreaming())
    FQuery->Abort();
  else
    FQuery->Close();
  if (!FOwnConnection || !FOwnConnection->Connected()) FServerThreadId = 0;
}

void TUniDBReader::NewQuery() {
  auto query = std::make_unique<TUniQuery>();
  query->TrimFixedChar = false;
  query->FetchRows = FQuery->FetchRows;
  query->SetConnection(FQuery->Connection());
  query->SpecificOptions.SetValue("FetchAll", "False");
  FScript->DataSet = query.get();
  FQuery = std::move(query);
}

void TUniDBReader::FillColumnNames() {
  if (FColumnNames->Count() > 0) return;
  for (int i = 0; i < FQuery->FieldCount(); ++i) FColumnNames->Add(FQuery->Fields(i).FieldName());
}

void TUniDBReader::Open() {
  TLog::Global()->Debug("TUniDBReader.Open");
  TLog::Global()->Debug(FSql);
  FCounter.reset();
  FCancelled = false;
  // A window's run: the rows come from a fetching thread (see ReadAhead).
  const bool readAhead = HasServerWaitRunner();
  if (FQuery->Active() && FQuery->KeepFirstRows > 0 && FOpenSql == FSql && FQuery->CanRewind()) {
    // The rows of the sample just read come again from the same execution.
    FQuery->ReadAhead = readAhead;
    FQuery->First();
  } else {
    CheckOneStatement(FSql);
    CloseQuery();
    // The connect and the statement wait on the server (a window meanwhile
    // answers; its Stop cancels them).
    RunServerWait([this, readAhead] {
      PrepareOwnConnection();
      NewQuery();
      FQuery->UniDirectional = Lower(FSql).find("declare ") == std::string::npos;
      FQuery->KeepFirstRows = FKeepRows;
      FQuery->ReadAhead = readAhead;
      FScript->SQL = FSql;
      FOpenSql = FSql;
      // A Cancel that came before the connection's id was known: nothing is sent.
      if (FCancelled) throw EDatabaseError("Stopped before the statement was sent");
      FScript->Execute();
    });
    // A statement that returned no rows ran once, and that is all it does.
    if (!FQuery->Active()) throw EDatabaseError("The SQL statement does not return rows");
  }
  FillColumnNames();
  TakeFields();
  CountRecords();
  FRecordIndex = 1;
  CheckLaterResultSets();
}

bool TUniDBReader::DescribeColumns(TResultColumns& columns) {
  columns.clear();
  CheckOneStatement(FSql);
  CloseQuery();
  FCancelled = false;
  bool described = false;
  // The connect and the prepare wait on the server (a window meanwhile
  // answers; its Stop cancels them).
  RunServerWait([this, &columns, &described] {
    PrepareOwnConnection();
    if (FCancelled) throw EDatabaseError("Stopped before the statement was sent");
    described = DescribeResultColumns(*FOwnConnection, FSql, columns);
  });
  return described;
}

void TUniDBReader::CheckLaterResultSets() const {
  if (!FQuery->Eof()) return;
  const int later = FQuery->LaterResultSets();
  if (later <= 0) return;
  throw EDatabaseError(
      "The statement returned " + std::to_string(later) +
      (later == 1 ? " result set after its first one, which was" : " result sets after its first one, which were") +
      " left out: only the rows of its first result set are exported.");
}

void TUniDBReader::CheckOneStatement(const std::string& sql) {
  // Refused before anything reaches the server, so nothing but a query runs,
  // and nothing runs twice.
  const size_t statements = SplitSqlStatements(sql).size();
  if (statements > 1)
    throw EDatabaseError("The SQL text holds " + std::to_string(statements) +
                         " statements: the rows of one statement are exported, so none was run.");
}

void TUniDBReader::Close() {
  FCounter.reset();
  FLookups.reset();
  FCountSql.clear();
  FColumnNames->Clear();
  CloseQuery();
  FRecordCount = 0;
}

void TUniDBReader::OpenFirst(int rowCount) {
  if (FSourceKind == "Query" || FSampleOpensRun) {
    FKeepRows = rowCount;
    try {
      Open();
    } catch (...) {
      FKeepRows = 0;
      throw;
    }
    FKeepRows = 0;
    return;
  }
  FCounter.reset();
  if (FDBHelper) FSql = FDBHelper->GetLimitSql(FSql, rowCount);
  TLog::Global()->Debug("TUniDBReader.OpenFirst");
  TLog::Global()->Debug(FSql);
  CloseQuery();
  FCancelled = false;
  const bool readAhead = HasServerWaitRunner();
  RunServerWait([this, readAhead] {
    PrepareOwnConnection();
    FQuery->UniDirectional = true;
    FQuery->ReadAhead = readAhead;
    FQuery->SQL = FSql;
    try {
      FQuery->Open();
    } catch (const Exception& e) {
      // A sample that Cancel ended is no sample: the caller stops too.
      if (FCancelled) throw;
      if (Trimmed(e.Message()) == "Invalid expression") FQuery->Open();
    }
  });
  FOpenSql = FSql;
  FillColumnNames();
  TakeFields();
  // A sample's rows are read to their end; no count is taken for them.
  FRecordCount = -1;
}

void TUniDBReader::CountRecords() {
  FCounter.reset();
  FCountSql.clear();
  FRecordCount = -1;
  if (FSourceKind != "Table" || FTableName.empty() || !FDBHelper || !FConnection) return;
  // The source gives the names as the server has them (blanks included
  // where a table's name has them).
  const std::string sql = "select count(*) from " + FDBHelper->GetExactTableName(FSchemaName, FTableName);
  if (TApp::IsUnattended()) {
    FCountSql = sql;
    return;
  }
  FCounter = std::make_unique<TTableCounter>(FConnection->Clone(), sql);
}

void TUniDBReader::CountNow() {
  const std::string sql = std::move(FCountSql);
  FCountSql.clear();
  int64_t count = -1;
  try {
    const std::string text = FConnection->QueryFirstValue(sql);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (ec != std::errc() || end != text.data() + text.size()) throw EDatabaseError("no count: " + text);
  } catch (const std::exception& e) {
    TLog::Global()->Debug("count query error: " + sql + "\r\n" + e.what());
    count = -1;
  }
  FRecordCount = count < 0 ? -1 : static_cast<int>(std::min<int64_t>(count, INT32_MAX));
}

void TUniDBReader::TakeCount(bool wait) {
  if (!FCounter && wait && !FCountSql.empty()) {
    CountNow();
    return;
  }
  if (!FCounter || (!wait && !FCounter->Done())) return;
  int64_t count = -1;
  if (FCounter->Done())
    count = FCounter->Wait();
  else
    RunServerWait([&] { count = FCounter->Wait(); });
  if (count < 0) TLog::Global()->Debug("count query error: " + FCounter->Sql() + "\r\n" + FCounter->Error());
  FRecordCount = count < 0 ? -1 : static_cast<int>(std::min<int64_t>(count, INT32_MAX));
  FCounter.reset();
}

int TUniDBReader::GetRecordCount() {
  TakeCount(true);
  return FRecordCount;
}

bool TUniDBReader::IsRecordCountUnknown() {
  TakeCount(false);
  return FRecordCount < 0;
}

void TUniDBReader::GotoIndex(int index) {
  TLog::Global()->Debug("TUniDBReader.GotoIndex, param index: " + std::to_string(index) + ", self index: " +
                        std::to_string(FRecordIndex) + ", RecNo: " + std::to_string(FQuery ? FQuery->RecNo() : 0));
  if (index == 1 && FRecordIndex != 1) {
    if (!FQuery) throw Exception("Query is nil");
    if (!FQuery->Active()) throw Exception("Query is not active");
    if (FQuery->Eof()) throw Exception("Query is end");
  }
  while (FRecordIndex < index) Next();
}

bool TUniDBReader::HasNext() { return FQuery->Active() && !FQuery->Eof(); }

void TUniDBReader::Next() {
  ++FRecordIndex;
  FQuery->Next();
  CheckLaterResultSets();
}

std::string TUniDBReader::GetFieldName(int index) { return FQuery->Fields(index).FieldName(); }

const std::string& TUniDBReader::GetFieldValue(int index) { return ValueText(index, false); }

const std::string& TUniDBReader::FilteredValue(int index) { return ValueText(index, true); }

std::string_view TUniDBReader::FilteredView(int index) {
  const size_t i = static_cast<size_t>(index);
  if (i < FTextFields.size()) {
    const TTextField& text = FTextFields[i];
    // Empty for a null.
    if (text.Field && !(text.Lob && UnloadsLobs())) return text.Field->AsStringView();
  }
  return ValueText(index, true);
}

void TUniDBReader::TakeFields() {
  FGeneratedKnown = false;
  FValues.assign(static_cast<size_t>(FQuery->FieldCount()), std::string());
  FTextFields.assign(FValues.size(), TTextField());
  std::vector<std::string> names;
  for (int i = 0; i < FQuery->FieldCount(); ++i) {
    const TField& field = FQuery->Fields(i);
    const TFieldType type = field.DataType();
    if (!IsBinaryDataFieldType(type)) FTextFields[static_cast<size_t>(i)] = {&field, IsLobFieldType(type)};
    names.push_back(field.FieldName());
  }
  // The TIMESTAMP columns to restate come through ValueText.
  FRestated.assign(FValues.size(), false);
  FUnstated.assign(FValues.size(), 0);
  FUnstatedRow.assign(FValues.size(), -1);
  if (FRestates && FInstants) {
    const std::vector<TFieldOrigin>& origins = FQuery->FieldOrigins();
    for (size_t i = 0; i < FValues.size() && i < origins.size(); ++i)
      if (origins[i].Timestamp) {
        FRestated[i] = true;
        FTextFields[i] = TTextField();
      }
  }
  // Two columns whose names come out alike in a file's name keep files of their own.
  FLobNames = LobFileNameParts(names);
  FLobRows.assign(FValues.size(), -1);
  FLobPaths.assign(FValues.size(), std::string());
}

const std::string& TUniDBReader::ValueText(int index, bool lobRule) {
  const TField& field = FQuery->Fields(index);
  if (static_cast<size_t>(index) >= FValues.size()) FValues.resize(static_cast<size_t>(index) + 1);
  std::string& value = FValues[static_cast<size_t>(index)];
  // A null has no content: nothing is unloaded for it.
  if (!field.IsNull() && IsLobFieldType(field.DataType()) && lobRule && UnloadsLobs()) {
    auto* unload = static_cast<TBlobUnloadOptions*>(FLobOptions);
    const size_t i = static_cast<size_t>(index);
    if (i >= FLobRows.size()) {
      FLobRows.resize(i + 1, -1);
      FLobPaths.resize(i + 1);
    }
    // A value is written once, however often its row's cell is asked for.
    if (FLobRows[i] != FRecordIndex) {
      // A file that cannot be written is a failure of the run's output, not
      // of the row: the run stops as at a failed write of its target.
      try {
        FLobPaths[i] = unload->WriteLobFile(
            FRecordIndex, i < FLobNames.size() ? FLobNames[i] : SafeLobFileNamePart(field.FieldName()),
            field.AsStringView());
      } catch (const ECompanionFileError&) {
        throw;
      } catch (const EInOutError& e) {
        throw ECompanionFileError(e.Message(), e.ErrorCode);
      } catch (const Exception& e) {
        throw ECompanionFileError(e.Message(), EIO);
      }
      FLobRows[i] = FRecordIndex;
    }
    return FLobPaths[i];
  } else {
    AssignValueText(value, field);
    if (static_cast<size_t>(index) < FRestated.size() && FRestated[static_cast<size_t>(index)] && !field.IsNull())
      RestateTimestamp(static_cast<size_t>(index), value);
  }
  return value;
}

void TUniDBReader::AssignValueText(std::string& out, const TField& field) {
  if (field.IsNull())
    out.clear();
  else if (IsBinaryDataFieldType(field.DataType()))
    // Bytes of every binary type as hexadecimal text: no output format then
    // carries bytes that break its encoding.
    AssignBytesAsHex(out, field.AsStringView());
  else
    out.assign(field.AsStringView());
}

bool TUniDBReader::UnloadsLobs() const {
  auto* unload = dynamic_cast<TBlobUnloadOptions*>(FLobOptions);
  return unload && unload->ToSeparateFile;
}

bool TUniDBReader::IsFieldNull(int index) { return FQuery->Fields(index).IsNull(); }

void TUniDBReader::Cancel() {
  FCancelled = true;
  // The id is known once the connect has ended: a connect still waiting
  // gives up on the flag instead.
  if (FConnection) KillQueryInBackground(*FConnection, FServerThreadId);
}

void TUniDBReader::SetFetchRows(int rows) { FQuery->FetchRows = rows; }

int TUniDBReader::GetFetchRows() { return FQuery->FetchRows; }

void TUniDBReader::OnScriptError(TUniScript&, const EDatabaseError& error, const std::string& sql, TErrorAction&) {
  // The statement is cut as a value is (a huge name in it is not echoed whole).
  const std::string shown = LogValueText(sql);
  TLog::Global()->Debug("Script Error: " + shown + "\r\n" + error.what());
  // The failure itself travels on and is reported once, by whoever ends with
  // it; the log names the statement that failed.
  TLog::GetLogger("cmdline")->Info("Run sql error: " + shown);
}
