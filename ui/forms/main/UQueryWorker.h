#pragma once
// The statements of a window and the rows of their result, run by a thread of
// their own on a connection of their own (a clone of the logon, a tunnel's
// local port included), or on the session a query window keeps
// (TQuerySession), so that the window's thread never waits on the server: it
// only shows what arrives.
//
//   auto worker = std::make_unique<TQueryWorker>(*factory->GetConnection());
//   worker->Job.SQL = "update t set a = 1; select * from t";
//   worker->Job.Script = true;
//   worker->OnFinished = [](bool stopped, int64_t affected, bool hasRows) { ... };
//   worker->Start();
//   ...
//   worker->Fetch(50);    // more rows of the result (FetchAll: every row)
//   worker->Stop();       // ends what runs on the server; the rows sent stay
//
// Every event comes on the window's thread, through the worker's own event
// queue (so none arrives once the worker is gone), in this order: OnProgress
// while a script's affected rows grow, OnFailed for a failing statement,
// OnOpened when the last statement returned rows (with the first rows), then
// OnFinished; afterwards OnRows for each batch fetched, OnWarnings once they
// are all read (when that statement left warnings) and OnFetchEnded once no
// more rows come; then, when the job edits, OnTableFound, OnPosted for each
// row posted and OnRowsReread for each RereadRows. An event handler must not
// destroy the worker.
//
// On a session, the worker sends nothing of its own between the user's
// statements: the table behind a result is looked at on a connection of the
// session's own beside it (TQuerySession::Lookups), so that what the server
// keeps for the user's session (FOUND_ROWS(), ROW_COUNT(), LAST_INSERT_ID(),
// the warnings) is what the user's statements left; it takes over the
// session's time zone, sql_mode and character sets (as the server tells them
// to the session's connection) before each lookup, so that rows read there
// read as the session would read them. A statement's warnings
// are read as `mariadb --show-warnings` reads them: one SHOW WARNINGS right
// after a statement that left any (which keeps them, and leaves ROW_COUNT()
// -1, as in that client). Whether a transaction is open is what the server
// said with its last answer; after a failing statement, whose answer does not
// say, the server is asked without a statement (RefreshServerStatus).
//
// Every text is sent once, as written: a script is split into its statements
// (see SplitSqlStatements) and each runs once; a single query runs as it is.
// Stop ends a statement running on the server within a moment (KILL QUERY over
// a second connection, made from the same settings) and ends the fetching;
// a connect still waiting for the server is given up. Destroying the worker
// stops it and waits for its thread, which its stop ends at once; the kill
// runs on, detached, for as long as the server takes to answer it. On a
// session, the stop ends the statement and keeps the session: the worker's
// thread waits for the kill, then reads a cut stream of rows to its end, so
// that no kill meets a later statement and the session takes the next one.
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "database/UResultRowWriter.h"
#include "platform/db/FieldType.h"

class TUniConnection;
class TUniQuery;

// Rows as texts, packed: every cell's text one after another.
struct TRowBatch {
  std::vector<char> Text;
  std::vector<uint32_t> RowStarts;  // where each row's first cell starts in Text
  std::vector<uint32_t> CellEnds;   // each cell's end, counted from its row's start
  std::vector<bool> Nulls;          // each cell: NULL
  // The milliseconds the worker spent reading these rows (waits for the
  // window's next request not counted).
  uint64_t ReadMs = 0;
  int RowCount() const { return static_cast<int>(RowStarts.size()); }
};

// The columns of a result, its first rows and, when it was counted, its row count.
struct TResultInfo {
  std::vector<std::string> Names;
  std::vector<TFieldType> Types;
  // Editing: what the description tells of the table the rows come from.
  std::shared_ptr<const TResultTable> Table;
  int64_t RecordCount = -1;
  TRowBatch FirstRows;
  bool AllFetched = false;  // the first rows were all there is
};

// What a run did, as the window tells it.
struct TRunReport {
  bool Stopped = false;  // ended by Stop
  int64_t Affected = 0;  // the rows the statements changed
  bool HasRows = false;  // the last statement returned rows (OnOpened came first)
  // Stopped (a script): the statement that was running then, or the last
  // one that ran (from 1), the line it starts on and its text, and how many
  // statements the script holds.
  int StoppedStatement = 0;
  bool StoppedWithin = false;  // the stop cut that statement (else it came after it)
  int StoppedLine = 0;
  int StatementCount = 0;
  std::string StoppedText;
  // Result sets the statements returned that the grid does not show (those
  // of earlier statements, a procedure's further ones); the last statement's
  // further ones are known once its rows are read (OnLaterResultSets).
  int UnshownResultSets = 0;
  // The warnings the statements left: their count, and the first of them as
  // the server lists them ("Warning 1265: Data truncated ...").
  int64_t WarningCount = 0;
  std::vector<std::string> Warnings;
  // A session: this run opened a new one in place of one that had ended.
  bool NewSession = false;
  // A session: the server ended it (found by a failing statement), and a
  // transaction was open on it then (the server rolled it back).
  bool SessionEnded = false;
  bool TransactionLost = false;
  // A session: a statement failed and the server rolled back the whole
  // transaction that was open before it (a deadlock's victim, a lock wait
  // timeout with innodb_rollback_on_timeout); the session stays.
  bool TransactionRolledBack = false;
};

// What a window says of a session the server ended: "The server ended this
// window's session[; the open transaction was rolled back by the server]. The
// next run opens a new session."
std::string SessionEndedText(bool transactionLost);

// The session a query window keeps with the server for its life: one
// connection made from the logon's settings, opened by the first run and kept
// from run to run, so that what a run leaves (an open transaction, variables,
// temporary tables, the current database) is there for the next. One worker
// at a time uses it. A session the server ended is closed when a run finds
// that out, and the next run opens a new one. Destroying it closes the
// connection, which waits for no answer of the server (the server rolls back
// a transaction left open).
struct TQuerySession {
  explicit TQuerySession(const TUniConnection& source);
  ~TQuerySession();
  TQuerySession(const TQuerySession&) = delete;
  TQuerySession& operator=(const TQuerySession&) = delete;
  std::unique_ptr<TUniConnection> Connection;
  // The window's own lookups (the table behind a result, its keys, its rows
  // read again), made from the same settings: opened when first needed and
  // kept, opened anew when the server ended it. The worker threads only.
  std::unique_ptr<TUniConnection> Lookups;
  // A transaction is open, as the server said after the session's last statement.
  std::atomic<bool> InTransaction{false};
  // The worker threads only: how many times a run opened the connection.
  int Opened = 0;
};

class TQueryWorker : public QObject {
  Q_OBJECT
public:
  // The connection's settings are cloned (nothing of it is used afterwards).
  explicit TQueryWorker(const TUniConnection& source, QObject* parent = nullptr);
  // Runs on the session (see TQuerySession), which stays open.
  explicit TQueryWorker(std::shared_ptr<TQuerySession> session, QObject* parent = nullptr);
  ~TQueryWorker() override;

  struct TJob {
    std::string SQL;
    // Split into statements run one after another (a failing one stops the
    // rest); else one statement that must return rows.
    bool Script = false;
    // One statement: its rows are counted first (a count query beside it).
    bool CountRecords = false;
    // Rows sent with OnOpened.
    int FirstRows = 50;
    // The rows may be edited: once all are read, the table they come from
    // is looked at (OnTableFound), and the connection stays open for
    // PostRow until the worker stops.
    bool Editing = false;
  } Job;

  std::function<void(int64_t affected)> OnProgress;  // at every thousandth affected row
  // A failing statement: the message and, in a script, the line (from 1) of
  // the SQL it starts on, which statement it was (from 1) and how many the
  // script holds (all 0 for a single query).
  std::function<void(const std::string& message, int line, int statement, int count)> OnFailed;
  std::function<void(TResultInfo& info)> OnOpened;
  // The statements ended (see TRunReport).
  std::function<void(const TRunReport& report)> OnFinished;
  std::function<void(TRowBatch& rows)> OnRows;
  // No more rows come: all were read (message empty, stopped false), Stop
  // ended them, or the server failed (the message).
  std::function<void(bool stopped, const std::string& message)> OnFetchEnded;
  // The rows of the last statement were all read, and it left warnings: their
  // count, and the first of them as the server lists them ("Warning 1265:
  // Data truncated ..."). Read only when the event is set.
  std::function<void(int64_t count, const std::vector<std::string>& warnings)> OnWarnings;
  // The rows of the last statement were all read, and it returned this many
  // further result sets (not shown); before OnFetchEnded.
  std::function<void(int sets)> OnLaterResultSets;
  // Editing: the table the rows can be written to, or why none (after
  // OnFetchEnded, or after OnFinished when the first rows were all).
  std::function<void(std::shared_ptr<const TResultTable> table)> OnTableFound;
  // A row of PostRow written, and read back, or not (see TRowPost).
  std::function<void(const TRowPost& post)> OnPosted;
  // The rows of RereadRows as the server holds them (one for each key, in
  // their order), or why they could not be read.
  std::function<void(std::vector<TKeyedRow>& rows, const std::string& error)> OnRowsReread;

  void Start();
  // Asks for count more rows of the result (FetchAll: all of them).
  void Fetch(int count);
  void FetchAll();
  void Stop();
  bool StopRequested() const { return FStop; }
  // Editing: writes the row (PostRowEdit) on the worker's connection, after
  // the rows posted before it; answered by OnPosted. lostSeen: how many posts
  // that lost the user's transaction (TRowPost::TransactionLost) the caller
  // had been told of when it posted; a row posted before the caller knew of
  // such a loss is not written (it was meant for the transaction that is
  // gone), nor is any once the server ended the session.
  void PostRow(TRowEdit edit, int lostSeen = 0);
  // Editing: reads the rows of the keys (see ReadRowsByKey) again, as the
  // server holds them, beside the session; answered by OnRowsReread.
  void RereadRows(std::vector<std::vector<std::string>> keys);

private:
  enum class TState { Idle, Connecting, Working, Waiting, Done };
  void Run();
  bool RunStatements(TRunReport& report);
  // The warnings of the statement that just ran, into the report.
  void TakeWarnings(TRunReport& report);
  void FetchLoop();
  // Editing: the table of the rows read, then their posts until Stop.
  void EditLoop();
  // Reads rows into the batch until limit rows, the end or Stop; sends full
  // batches on the way when send is set. The rows read (also in *read, which
  // holds the count so far when a row fails).
  int64_t ReadRows(int64_t limit, TRowBatch& batch, bool send, int64_t* read = nullptr);
  void Post(std::function<void()> f);
  void StartKill();

  // A failing statement: when the server ended the session, the report says
  // so and the session is closed, for the next run to open a new one; when
  // it rolled back the transaction that was open, the report says that.
  void TakeFailure(const EDatabaseError& error, TRunReport& report);
  // The rows of the last statement were all read: its warnings (OnWarnings).
  void SendWarnings();
  // Runs the window's own lookup on the session's lookup connection (the
  // worker's own connection when there is no session), opened anew once when
  // the server had ended it.
  void Lookup(const std::function<void(TUniConnection&)>& lookup);
  // Editing: one post, or one reread.
  void PostOne(TRowEdit edit, int lostSeen);
  void RereadOne(const std::vector<std::vector<std::string>>& keys);
  // A session: the kill ended, then the rest of a stream cut by it read.
  void EndRun();

  std::shared_ptr<TQuerySession> FSession;
  std::unique_ptr<TUniConnection> FOwnConnection;
  TUniConnection* FConnection = nullptr;  // the session's, or the worker's own
  std::unique_ptr<TUniConnection> FKillSettings;
  std::thread
      FKill;  // a session's kill, waited for by the worker's thread  // never opened: the kill's connections are clones
  std::unique_ptr<TUniQuery> FQuery;
  std::vector<bool> FBinary;
  std::shared_ptr<TResultTable> FTable;  // editing: what the description told
  std::string FRowsSql;                  // the statement whose rows are read
  // A script: the statement running (from 1), its line, its text, the count.
  int FStatement = 0;
  bool FStatementDone = false;
  int FStatementLine = 0, FStatementCount = 0;
  std::string FStatementText;
  struct TPostRequest {
    TRowEdit Edit;
    int LostSeen;
  };
  std::deque<TPostRequest> FPosts;                             // guarded by FLock
  std::deque<std::vector<std::vector<std::string>>> FRereads;  // guarded by FLock
  int FPostsLost = 0;                                          // worker thread: posts that lost the user's transaction
  bool FSessionGone = false;                                   // worker thread: a post found the session ended
  std::atomic<bool> FInLookup{false};                          // a lookup waits on the server
  bool FRowsWarningsPending = false;  // a script: the rows of the statement before were read to their end
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FWake;
  int64_t FRequested = 0;  // rows asked for and not read yet (guarded by FLock)
  std::atomic<bool> FStop{false};
  bool FKillSent = false;  // window's thread only
  std::atomic<unsigned long> FThreadId{0};
  std::atomic<TState> FState{TState::Idle};
  std::chrono::steady_clock::time_point FReadMark;  // worker thread only: where the reading time counts from
};
