#include "ui/forms/main/UQueryWorker.h"

#include <QMetaObject>

#include <chrono>
#include <limits>
#include <utility>

#include "database/UDBType.h"
#include "foundation/UStringUtil.h"
#include "platform/db/Uni.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
// A batch of rows goes to the window when it holds this many rows or bytes,
// or when it has waited this long.
constexpr int kBatchRows = 20000;
constexpr size_t kBatchBytes = 8u << 20;
constexpr auto kBatchWait = std::chrono::milliseconds(100);

uint64_t MillisecondsSince(Clock::time_point& mark) {
  const auto now = Clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - mark).count();
  mark = now;
  return static_cast<uint64_t>(ms);
}

bool IsBinary(TFieldType type) { return type == ftBytes || type == ftVarBytes || type == ftBlob; }

void Append(TRowBatch& batch, std::string_view text) { batch.Text.insert(batch.Text.end(), text.begin(), text.end()); }

// The batch without its spare capacity (it is kept for as long as the grid shows it).
std::shared_ptr<TRowBatch> Packed(TRowBatch& batch) {
  auto packed = std::make_shared<TRowBatch>(std::move(batch));
  packed->Text.shrink_to_fit();
  packed->RowStarts.shrink_to_fit();
  packed->CellEnds.shrink_to_fit();
  batch = TRowBatch();
  return packed;
}

}  // namespace

namespace {

// The failure made the server roll back the whole transaction (where the
// transaction is gone after it).
bool RollsBackTransaction(int code) {
  switch (code) {
    case 1205:  // a lock wait timed out (innodb_rollback_on_timeout)
    case 1206:  // the lock table is full
    case 1213:  // a deadlock's victim
    case 1180:  // an error during COMMIT
    case 1181:  // an error during ROLLBACK
    case 1402:  // XA: rolled back
    case 1613:  // XA: rolled back, lock wait timeout
    case 1614:  // XA: rolled back, deadlock
      return true;
    default: return false;
  }
}

}  // namespace

std::string SessionEndedText(bool transactionLost) {
  return std::string("The server ended this window's session") +
         (transactionLost ? "; the open transaction was rolled back by the server" : "") +
         ". The next run opens a new session.";
}

TQuerySession::TQuerySession(const TUniConnection& source) : Connection(source.Clone()), Lookups(source.Clone()) {
  // A statement's tables are read with the session's own quoting, its rows
  // read again with its settings, and its table locks kept by a post.
  Connection->TrackSqlMode = true;
  // The lookups know their own settings, to take over the session's.
  Lookups->TrackSqlMode = true;
}

// Closing tells the server and waits for no answer (the server rolls back a
// transaction left open).
TQuerySession::~TQuerySession() = default;

TQueryWorker::TQueryWorker(const TUniConnection& source, QObject* parent)
    : QObject(parent), FOwnConnection(source.Clone()), FKillSettings(source.Clone()) {
  FConnection = FOwnConnection.get();
}

TQueryWorker::TQueryWorker(std::shared_ptr<TQuerySession> session, QObject* parent)
    : QObject(parent), FSession(std::move(session)), FKillSettings(FSession->Connection->Clone()) {
  FConnection = FSession->Connection.get();
}

TQueryWorker::~TQueryWorker() {
  Stop();
  // The worker's own waits on the server end at once; a statement still
  // running there is ended by the kill. A session's connection stays: its
  // statement ends by the kill, which the worker's thread waits for.
  if (!FSession) FConnection->Cancel();
  if (FThread.joinable()) FThread.join();
  if (FKill.joinable()) FKill.join();
}

void TQueryWorker::Start() {
  if (FThread.joinable()) return;
  FState = TState::Connecting;
  FThread = std::thread([this] { Run(); });
}

void TQueryWorker::Fetch(int count) {
  if (count <= 0) return;
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FRequested != kAll) FRequested += count;
  }
  FWake.notify_all();
}

void TQueryWorker::FetchAll() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FRequested = kAll;
  }
  FWake.notify_all();
}

void TQueryWorker::Stop() {
  unsigned long id = 0;
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FStop) return;
    FStop = true;
    id = FThreadId;
  }
  FWake.notify_all();
  // A connect still waiting sees the flag; a statement or a stream on the
  // server is ended there.
  if (id != 0 && FState == TState::Working) StartKill();
  // A lookup waiting on the server is broken off (its connection is closed then).
  if (FSession && FInLookup) FSession->Lookups->Cancel();
}

void TQueryWorker::PostRow(TRowEdit edit, int lostSeen) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FPosts.push_back({std::move(edit), lostSeen});
  }
  FWake.notify_all();
}

void TQueryWorker::RereadRows(std::vector<std::vector<std::string>> keys) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FRereads.push_back(std::move(keys));
  }
  FWake.notify_all();
}

void TQueryWorker::StartKill() {
  if (FKillSent) return;
  FKillSent = true;
  if (!FSession) {
    KillQueryInBackground(*FKillSettings, FThreadId.load());
    return;
  }
  std::shared_ptr<TUniConnection> killer(FKillSettings->Clone());
  killer->ConnectionTimeout = 5;
  const std::string sql = "KILL QUERY " + std::to_string(FThreadId.load());
  // Once the run has ended no kill starts: it could meet a later statement.
  std::lock_guard<std::mutex> guard(FLock);
  if (FState != TState::Working) return;
  FKill = std::thread([killer, sql] {
    try {
      killer->Open();
      killer->ExecSQL(sql);
    } catch (const std::exception&) {
      // The statement ended already, or the server is gone: nothing left to end.
    }
    killer->Close();
  });
}

void TQueryWorker::TakeFailure(const EDatabaseError& error, TRunReport& report) {
  if (!FSession) {
    ReopenConnection(*FConnection);
    return;
  }
  // What the server said with its last answer, before the failing statement.
  const bool wasOpen = FConnection->Connected() && FConnection->ServerInTransaction();
  if (!EndsConnection(error.ErrorCode) && FConnection->Connected()) {
    if (!wasOpen) return;
    // The failure's answer does not say whether the transaction is still open.
    if (FConnection->RefreshServerStatus()) {
      FSession->InTransaction = FConnection->ServerInTransaction();
      report.TransactionRolledBack = !FSession->InTransaction && RollsBackTransaction(error.ErrorCode);
      return;
    }
  }
  report.SessionEnded = true;
  report.TransactionLost = FSession->InTransaction || wasOpen;
  FSession->InTransaction = false;
  FConnection->Close();
}

void TQueryWorker::Lookup(const std::function<void(TUniConnection&)>& lookup) {
  if (!FSession) {
    lookup(*FConnection);
    return;
  }
  TUniConnection& c = *FSession->Lookups;
  for (int attempt = 0;; ++attempt) {
    FInLookup = true;
    try {
      if (FStop) throw EDatabaseError("Stopped");
      c.CancelFlag = &FStop;
      c.Open();
      // What is read beside the session is read as the session reads it:
      // its time zone, sql_mode and character sets.
      c.TakeSessionSettings(*FSession->Connection);
      lookup(c);
      c.CancelFlag = nullptr;
      FInLookup = false;
      return;
    } catch (const EDatabaseError& e) {
      c.CancelFlag = nullptr;
      FInLookup = false;
      // Broken off by a stop, or ended by the server: the next lookup opens it anew.
      const bool ended = FStop || EndsConnection(e.ErrorCode) || !c.Connected();
      if (ended) c.Close();
      if (!ended || FStop || attempt > 0) throw;
    }
  }
}

void TQueryWorker::EndRun() {
  // The kill of a stop has ended before the session takes anything more.
  std::thread kill;
  {
    std::lock_guard<std::mutex> guard(FLock);
    FState = TState::Done;
    kill = std::move(FKill);
  }
  if (kill.joinable()) kill.join();
  if (FQuery) {
    try {
      // A stream cut by the kill ends at once; one the server had sent whole is read to its end.
      FQuery->Close();
    } catch (const std::exception&) {
      FConnection->Close();
    }
    FQuery.reset();
  }
  FSession->InTransaction = FConnection->Connected() && FConnection->ServerInTransaction();
  FConnection->CancelFlag = nullptr;
}

void TQueryWorker::Post(std::function<void()> f) {
  QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void TQueryWorker::Run() {
  TRunReport report;
  try {
    FConnection->CancelFlag = &FStop;
    if (!FSession || !FConnection->Connected()) {
      FConnection->Open();
      if (FSession && FSession->Opened++ > 0) report.NewSession = true;
    }
    {
      // From here on a Stop kills what this connection runs.
      std::lock_guard<std::mutex> guard(FLock);
      FThreadId = FConnection->ThreadId();
      FState = TState::Working;
    }
    if (FStop) throw EDatabaseError("Stopped");
    report.HasRows = RunStatements(report);
  } catch (const std::exception& e) {
    report.HasRows = false;
    if (FStop) {
      report.Stopped = true;
    } else {
      if (const auto* error = dynamic_cast<const EDatabaseError*>(&e); error && FSession) TakeFailure(*error, report);
      // A failure after the statements ran (a further result of the last
      // one, read with its first rows) is that statement's.
      const std::string message = e.what();
      const int line = FStatementLine, statement = FStatement, count = FStatementCount;
      Post([this, message, line, statement, count] {
        if (OnFailed) OnFailed(message, line, statement, count);
      });
    }
  }
  if (report.Stopped && Job.Script) {
    report.StoppedStatement = FStatement;
    report.StoppedLine = FStatementLine;
    report.StatementCount = FStatementCount;
    report.StoppedText = FStatementText;
  }
  if (FSession && FConnection->Connected()) FSession->InTransaction = FConnection->ServerInTransaction();
  Post([this, report] {
    if (OnFinished) OnFinished(report);
  });
  const bool hasRows = report.HasRows;
  if (hasRows && FQuery->Eof())
    SendWarnings();
  else if (hasRows)
    FetchLoop();
  if (hasRows && FTable && FTable->Pending) EditLoop();
  if (FSession) {
    EndRun();
    return;
  }
  // The rows not read are not read now: the stream is cut off.
  if (FQuery) {
    if (FQuery->IsStreaming())
      FQuery->Abort();
    else
      FQuery->Close();
    FQuery.reset();
  }
  FConnection->Close();
  FState = TState::Done;
}

namespace {

constexpr size_t kKeptWarnings = 100;

// The warnings the last statement left, up to kKeptWarnings in all; SHOW
// WARNINGS keeps them (a later SHOW WARNINGS of the user's lists them again).
void ReadWarnings(TUniConnection& connection, std::vector<std::string>& texts) {
  if (texts.size() >= kKeptWarnings) return;
  TUniQuery warnings(&connection);
  warnings.SQL = "SHOW WARNINGS";
  warnings.Open();
  for (; !warnings.Eof() && texts.size() < kKeptWarnings; warnings.Next())
    texts.push_back(warnings.Fields(0).AsString() + " " + warnings.Fields(1).AsString() + ": " +
                    warnings.Fields(2).AsString());
}

}  // namespace

void TQueryWorker::TakeWarnings(TRunReport& report) {
  const unsigned count = FConnection->WarningCount();
  if (count == 0) return;
  report.WarningCount += count;
  ReadWarnings(*FConnection, report.Warnings);
}

void TQueryWorker::SendWarnings() {
  if (!OnWarnings || FStop || !FConnection->Connected()) return;
  const int64_t count = FConnection->WarningCount();
  if (count == 0) return;
  auto texts = std::make_shared<std::vector<std::string>>();
  try {
    ReadWarnings(*FConnection, *texts);
  } catch (const EDatabaseError&) {
    // The count stays; the texts could not be read.
  }
  Post([this, count, texts] {
    if (OnWarnings) OnWarnings(count, *texts);
  });
}

bool TQueryWorker::RunStatements(TRunReport& report) {
  FQuery = std::make_unique<TUniQuery>(FConnection);
  FQuery->UniDirectional = true;
  FQuery->TrimFixedChar = false;
  FQuery->FetchRows = Job.FirstRows;
  FQuery->SpecificOptions.SetValue("FetchAll", "False");
  if (Job.Script) {
    TUniScript script(FConnection);
    script.DataSet = FQuery.get();
    script.SQL = Job.SQL;
    script.BeforeExecute = [&](TUniScript& s, const std::string& sql) {
      // The rows of the statement before were read to their end: its warnings.
      if (std::exchange(FRowsWarningsPending, false)) {
        try {
          TakeWarnings(report);
        } catch (const EDatabaseError&) {
          if (FStop) throw;  // the stop came meanwhile
        }
      }
      FStatementLine = s.CurrentLine();
      FStatementCount = s.StatementCount();
      FStatementText = sql;
      FStatement = s.CurrentStatement();
      FStatementDone = false;
    };
    script.AfterExecute = [&](TUniScript& s, const std::string& sql, int64_t rows, bool rowsReturned) {
      FStatementDone = true;
      if (rowsReturned) FRowsSql = sql;
      FRowsWarningsPending = rowsReturned;
      if (!rowsReturned && rows > 0) {
        const int64_t before = report.Affected;
        report.Affected += rows;
        if (report.Affected / 1000 != before / 1000) {
          const int64_t now = report.Affected;
          Post([this, now] {
            if (OnProgress) OnProgress(now);
          });
        }
      }
      if (!rowsReturned) {
        try {
          TakeWarnings(report);
        } catch (const EDatabaseError&) {
          if (FStop) throw;  // the stop came meanwhile
          // The count stays; the texts could not be read.
        }
      }
      if (FStop) s.BreakExec();
    };
    script.OnError = [&](TUniScript& s, const EDatabaseError& error, const std::string&, TErrorAction& action) {
      action = eaAbort;
      if (FStop) return;  // ended by Stop: no failure of the statement
      const std::string message = error.what();
      const int line = s.CurrentLine();
      const int statement = s.CurrentStatement();
      const int count = s.StatementCount();
      Post([this, message, line, statement, count] {
        if (OnFailed) OnFailed(message, line, statement, count);
      });
      TakeFailure(error, report);
    };
    script.Execute();
    FRowsWarningsPending = false;  // the last statement's come with its rows
    report.UnshownResultSets = script.UnshownResultSets();
    // A stop seen between statements cut none.
    report.StoppedWithin = !FStatementDone;
  } else {
    FQuery->SQL = Job.SQL;
    FRowsSql = Job.SQL;
    FQuery->QueryRecCount = Job.CountRecords;
    FQuery->Open();
  }
  if (FStop) {
    report.Stopped = true;
    return false;
  }
  if (!FQuery->Active()) return false;

  auto info = std::make_shared<TResultInfo>();
  for (int i = 0; i < FQuery->FieldCount(); ++i) {
    info->Names.push_back(FQuery->Fields(i).FieldName());
    info->Types.push_back(FQuery->Fields(i).DataType());
    FBinary.push_back(IsBinary(FQuery->Fields(i).DataType()));
  }
  if (Job.Editing) {
    // The statement read as the session reads it: its quotes by its sql_mode.
    TSqlQuoting quoting;
    if (FSession && FConnection->SqlModeKnown()) quoting = TSqlQuoting::OfSqlMode(FConnection->SqlMode());
    FTable = std::make_shared<TResultTable>(
        DescribeResultTable(FQuery->FieldOrigins(), info->Types, FRowsSql, quoting));
    info->Table = std::make_shared<const TResultTable>(*FTable);
  }
  if (Job.CountRecords) {
    try {
      info->RecordCount = FQuery->RecordCount();
    } catch (const std::exception&) {
      info->RecordCount = -1;  // no count: the rows are shown without one
    }
  }
  // A further result that failed raises here when the first rows are all.
  ReadRows(Job.FirstRows, info->FirstRows, false);
  info->AllFetched = FQuery->Eof();
  if (info->AllFetched) report.UnshownResultSets += FQuery->LaterResultSets();
  Post([this, info] {
    if (OnOpened) OnOpened(*info);
  });
  return true;
}

int64_t TQueryWorker::ReadRows(int64_t limit, TRowBatch& batch, bool send, int64_t* read) {
  const int columns = FQuery->FieldCount();
  auto sent = Clock::now();
  int64_t n = 0;
  for (; n < limit && !FQuery->Eof() && !FStop; ++n) {
    if (read) *read = n;
    const size_t rowStart = batch.Text.size();
    batch.RowStarts.push_back(static_cast<uint32_t>(rowStart));
    for (int c = 0; c < columns; ++c) {
      const TField& field = FQuery->Fields(c);
      if (FBinary[static_cast<size_t>(c)] && !field.IsNull())
        Append(batch, BytesToHex(field.AsStringView()));
      else
        Append(batch, field.AsStringView());
      batch.Nulls.push_back(field.IsNull());
      batch.CellEnds.push_back(static_cast<uint32_t>(batch.Text.size() - rowStart));
    }
    FQuery->Next();
    if (!send) continue;
    if (batch.RowCount() >= kBatchRows || batch.Text.size() >= kBatchBytes ||
        ((n & 255) == 0 && Clock::now() - sent >= kBatchWait)) {
      batch.ReadMs = MillisecondsSince(FReadMark);
      auto rows = Packed(batch);
      Post([this, rows] {
        if (OnRows) OnRows(*rows);
      });
      sent = Clock::now();
    }
  }
  if (read) *read = n;
  return n;
}

void TQueryWorker::FetchLoop() {
  for (;;) {
    int64_t wanted = 0;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FStop || FRequested > 0; });
      if (FStop) break;
      wanted = FRequested;
    }
    TRowBatch batch;
    std::string failure;
    int64_t read = 0;
    FReadMark = Clock::now();
    try {
      ReadRows(wanted, batch, true, &read);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    {
      std::lock_guard<std::mutex> guard(FLock);
      if (FRequested != kAll) FRequested = std::max<int64_t>(0, FRequested - read);
    }
    if (batch.RowCount() > 0) {
      batch.ReadMs = MillisecondsSince(FReadMark);
      auto rows = Packed(batch);
      Post([this, rows] {
        if (OnRows) OnRows(*rows);
      });
    }
    if (!failure.empty() || FQuery->Eof()) {
      // A stream ended by Stop fails on the server's side: that is no failure.
      const bool stopped = FStop && !failure.empty();
      if (stopped) failure.clear();
      if (failure.empty() && FQuery->LaterResultSets() > 0) {
        const int sets = FQuery->LaterResultSets();
        Post([this, sets] {
          if (OnLaterResultSets) OnLaterResultSets(sets);
        });
      }
      if (failure.empty() && !stopped) SendWarnings();
      Post([this, stopped, failure] {
        if (OnFetchEnded) OnFetchEnded(stopped, failure);
      });
      return;
    }
    if (FStop) break;
  }
  Post([this] {
    if (OnFetchEnded) OnFetchEnded(true, "");
  });
}

void TQueryWorker::EditLoop() {
  TResultTable& table = *FTable;
  if (FStop || !FQuery->Eof()) {
    table.Pending = false;
    table.ReadOnlyReason = "Not every row was read, so the cells cannot be edited.";
  } else {
    // The table's kind and keys, looked at beside the session.
    FQuery->Close();
    try {
      Lookup([&](TUniConnection& c) { ReadResultTableKey(c, table); });
    } catch (const std::exception& e) {
      table.Pending = false;
      table.ReadOnlyReason = "The table \"" + table.Table + "\" could not be looked at: " + e.what();
    }
  }
  auto found = std::make_shared<const TResultTable>(table);
  Post([this, found] {
    if (OnTableFound) OnTableFound(found);
  });
  if (!table.Editable()) return;
  for (;;) {
    TPostRequest post;
    std::vector<std::vector<std::string>> keys;
    bool reread = false;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FState = TState::Waiting;
      FWake.wait(lock, [this] { return FStop || !FPosts.empty() || !FRereads.empty(); });
      if (FStop) return;
      // Posts first: those queued behind one that lost the user's transaction
      // are answered (not written) before the rows are read again.
      if (!FRereads.empty() && FPosts.empty()) {
        keys = std::move(FRereads.front());
        FRereads.pop_front();
        reread = true;
      } else {
        post = std::move(FPosts.front());
        FPosts.pop_front();
      }
      FState = TState::Working;
    }
    if (reread)
      RereadOne(keys);
    else
      PostOne(std::move(post.Edit), post.LostSeen);
  }
}

void TQueryWorker::PostOne(TRowEdit edit, int lostSeen) {
  auto post = std::make_shared<TRowPost>();
  if (FSessionGone) {
    post->Error =
        "The row was not written: the server ended this window's session. Run the statement again to edit "
        "its rows.";
  } else if (lostSeen < FPostsLost) {
    post->Error = "The row was not written: the transaction it was to go into was rolled back by the server.";
  } else {
    // A transaction the user opened on the session: the post goes into it.
    // Table locks the session holds (or may hold, where the server does not
    // tell) stay: the post starts no transaction that would release them.
    TPostScope scope = TPostScope::OwnTransaction;
    if (FSession && FConnection->ServerInTransaction())
      scope = TPostScope::OpenTransaction;
    else if (FSession && (!FConnection->TableLocksKnown() || FConnection->HoldsTableLocks()))
      scope = TPostScope::TableLocks;
    *post = PostRowEdit(*FConnection, *FTable, edit, scope);
    if (post->TransactionLost) ++FPostsLost;
    if (post->SessionEnded && FSession) {
      // The next run opens a new session and says so.
      FSessionGone = true;
      FConnection->Close();
    }
    if (FSession) FSession->InTransaction = FConnection->Connected() && FConnection->ServerInTransaction();
  }
  Post([this, post] {
    if (OnPosted) OnPosted(*post);
  });
}

void TQueryWorker::RereadOne(const std::vector<std::vector<std::string>>& keys) {
  auto rows = std::make_shared<std::vector<TKeyedRow>>();
  std::string error;
  try {
    Lookup([&](TUniConnection& c) { *rows = ReadRowsByKey(c, *FTable, keys); });
  } catch (const std::exception& e) {
    rows->clear();
    error = e.what();
  }
  Post([this, rows, error] {
    if (OnRowsReread) OnRowsReread(*rows, error);
  });
}
