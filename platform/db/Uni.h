#pragma once
// Connections, queries, scripts and catalogue data sets over MariaDB
// Connector/C. Only the MySQL provider connects.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/DB.h"
#include "platform/db/DBAccessIntf.h"
#include "platform/rtl/Classes.h"

struct st_mysql;
struct st_mysql_res;

// Name=value options of a component ("UseUnicode", "FetchAll", catalogue
// restrictions). Names compare without regard to letter case.
class TSpecificOptions {
public:
  // The value of a name; empty when absent.
  std::string Values(const std::string& name) const;
  void SetValue(const std::string& name, const std::string& value);
  bool Has(const std::string& name) const;
  void Clear() { FItems.clear(); }
  const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }

private:
  std::vector<std::pair<std::string, std::string>> FItems;
};

// Provider components, created by name by the logon of a database type.
class TUniProvider : public TComponent {
public:
  using TComponent::TComponent;
  virtual std::string GetProviderName() const = 0;
};
class TMySQLUniProvider : public TUniProvider {
public:
  using TUniProvider::TUniProvider;
  std::string GetProviderName() const override { return "MySQL"; }
};

class TUniQuery;

// Where a column of a result comes from, as the server describes it.
struct TFieldOrigin {
  std::string Name;    // the name the result gives it
  std::string Schema;  // the database of its table
  std::string Table;   // the table's (or view's) own name; empty for a computed column
  std::string Alias;   // the name the statement reads that table under
  std::string Column;  // the column's own name in that table
  bool NotNull = false;
  // The keys of the table the statement read, as the column's description
  // tells them: a column of its primary key; the one column of a unique key;
  // a column of any key.
  bool PrimaryKey = false;
  bool UniqueKey = false;
  bool PartOfKey = false;
  // A FLOAT: its text (six significant digits) does not name the stored
  // value exactly.
  bool Float = false;
  bool Bit = false;  // its text is the bits as a decimal number
  // A TIMESTAMP: an instant, its text the session's time zone's clock.
  bool Timestamp = false;
  // A JSON document (MySQL's JSON type, or MariaDB's "json" format of a text).
  bool Json = false;
};

// A connection to a MySQL or MariaDB server. Every connection talks utf8mb4,
// refuses LOAD DATA LOCAL, uses TCP when a port is set, takes packets up to
// kMaxAllowedPacket, and allows a long pause of the client while a result is
// streamed (net_write_timeout). A stop request of the process (see
// StopSignals) breaks off what an open connection waits for, and no
// connection opens after it.
//
// Opening waits at most ConnectionTimeout seconds for the server, and gives
// up within a tenth of a second once CancelFlag (when set) turns true or a
// stop is requested; a window can so offer Cancel while a worker connects.
class TUniConnection : public TObject, public IDBConnection {
public:
  TUniConnection();
  ~TUniConnection() override;
  TUniConnection(const TUniConnection&) = delete;
  TUniConnection& operator=(const TUniConnection&) = delete;

  std::string ProviderName;
  bool LoginPrompt = true;
  std::string Server;  // empty: "localhost"
  int Port = 0;        // 0: the default port 3306 (and the local socket for "localhost")
  std::string Username;
  std::string Password;
  std::string Database;
  int ConnectionTimeout = 15;  // seconds
  TSpecificOptions SpecificOptions;
  // Not owned; read while Open waits for the server (from any thread). Not
  // copied by Clone.
  const std::atomic<bool>* CancelFlag = nullptr;
  // A connection the server ended (restarted, killed, timed out), or that can
  // no longer reach it, stays Connected once a statement on it failed so
  // (Lost); the next statement, or Open, opens a new one in its place, and
  // while that fails it stays lost. Not copied by Clone. Off: the connection
  // stays as the failure left it.
  bool ReopenWhenLost = false;
  // The session's sql_mode is followed (SqlMode): at the connect the server
  // is asked to tell it with each change (session_track_system_variables
  // gets sql_mode), and says what it is. So are the other settings a row's
  // texts are read with (SessionSettings) and whether the session holds
  // table locks (HoldsTableLocks). Not copied by Clone.
  bool TrackSqlMode = false;
  // Opens after a stop request of the process too, and no stop request
  // breaks it off: a connection that ends on the server what a stopped run
  // left running there (KILL QUERY). Not copied by Clone.
  bool OpensAfterStop = false;

  // The session variables a row's texts depend on, in the order a session
  // that takes them over sets them: its character sets, its time zone, its
  // sql_mode.
  static const std::vector<std::string>& SessionSettingNames();

  // The client character set a connection opens with.
  static constexpr const char* kClientCharset = "utf8mb4";
  // Seconds the server waits for the client to take a streamed row.
  static constexpr int kNetWriteTimeout = 3600;
  // The largest packet the client takes (the protocol's limit of 1 GiB), so
  // a long value is read whatever the server's own max_allowed_packet says;
  // no server setting is changed for it.
  static constexpr unsigned long kMaxAllowedPacket = 1UL << 30;

  // Opens a closed connection, or a new one in place of a lost one; nothing
  // when it is open.
  void Open() override;
  void Close() override;
  void Connect() { Open(); }
  void Disconnect() { Close(); }
  bool Connected() const { return FHandle != nullptr; }
  // ReopenWhenLost: the server ended the connection, found by a failing
  // statement; the next one opens a new connection.
  bool Lost() const { return FLost; }
  void SetConnected(bool value) { value ? Open() : Close(); }

  // Runs one statement and discards what it returns; the affected rows.
  int64_t ExecSQL(const std::string& sql);
  // The rows the last UPDATE found (changed or not), as the server told
  // them; -1 when it told none.
  int64_t LastMatchedRows() const;
  // The warnings the last statement left, as the server counted them.
  unsigned WarningCount() const;
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FInTransaction; }
  // True when the server said, with its answer to the last statement, that a
  // transaction is open on the session (begun by any statement: START
  // TRANSACTION, BEGIN, or a change with autocommit off).
  bool ServerInTransaction() const;
  // TrackSqlMode: the session's sql_mode as the server said it at the
  // connect and with each statement that changed it (a SET STATEMENT ... FOR
  // changes it for its own statement only); false when it is not known (a
  // server that does not tell it).
  bool SqlModeKnown() const { return FSqlModeKnown; }
  const std::string& SqlMode() const { return FSqlMode; }
  // TrackSqlMode: the values of SessionSettingNames the server told (at the
  // connect, and with each change), by name; a name it did not tell is
  // missing (character_set_results NULL is the empty text).
  const std::map<std::string, std::string>& SessionSettings() const { return FSessionSettings; }
  // Sets what differs of the other connection's SessionSettings on this one
  // (open, with TrackSqlMode, so that it knows its own), in one statement;
  // nothing when they are the same.
  void TakeSessionSettings(const TUniConnection& other);
  // TrackSqlMode: the server tells whether the session holds table locks
  // (LOCK TABLES, FLUSH TABLES ... WITH READ LOCK), and HoldsTableLocks is
  // what its last answer that told it said (session_track_transaction_info).
  bool TableLocksKnown() const { return FTransactionStateKnown; }
  bool HoldsTableLocks() const;
  // The server said with its last answer that a backslash in a string is a
  // character like any other (NO_BACKSLASH_ESCAPES).
  bool NoBackslashEscapes() const;
  // True when the server answers; never raises.
  bool Ping();
  // Asks the server for the session's state (ServerInTransaction) without a
  // statement, which an answer to a failing statement does not carry: the
  // general log shows nothing, and the diagnostics area (SHOW WARNINGS,
  // @@warning_count), FOUND_ROWS() and LAST_INSERT_ID() stay as they were;
  // ROW_COUNT() reads -1 afterwards, as it does after a failing statement.
  // False when the server could not be asked (the connection is gone); a
  // server that refuses to answer leaves the state as its last answer said.
  bool RefreshServerStatus();

  // Breaks off what the open connection is doing; callable from another
  // thread while this one waits on the server: its reads and writes fail from
  // then on, and the connection must be closed.
  void Cancel();
  // The server's id of this connection (what KILL QUERY names); 0 when closed.
  unsigned long ThreadId() const;
  // The server's version as the logon's handshake gave it, asking the server
  // nothing: its text ("10.11.6-MariaDB") and its number (major * 10000 +
  // minor * 100 + patch); empty and 0 when closed.
  std::string ServerVersionText() const;
  unsigned long ServerVersionNumber() const;
  // The client character set in force on the session (the server tells each
  // change with its answer, where it tracks the session's state); empty
  // when closed.
  std::string ClientCharset() const;
  // The server tells the changes of the session's state with its answers.
  bool TracksSessionState() const;
  // A closed connection with the same settings.
  std::unique_ptr<TUniConnection> Clone() const;
  // The "UseUnicode" option read as a Boolean.
  bool UseUnicode() const;
  // The text as a quoted SQL string literal, escaped for this server.
  std::string QuoteLiteral(std::string_view text) const;

  // What the SQL dialect code reads of a connection.
  std::string GetProviderName() const override { return ProviderName; }
  std::string GetUsername() const override { return Username; }
  std::string GetServer() const override { return Server; }
  int GetPort() const override { return Port; }
  std::string GetDatabase() const override { return Database; }
  std::string GetSpecificOption(const std::string& name) const override { return SpecificOptions.Values(name); }
  std::string QueryFirstValue(const std::string& sql) override;

  // The client handle (null when closed). For the layer's own components.
  st_mysql* Handle() const { return FHandle; }

private:
  friend class TUniQuery;
  // mysql_real_connect, driven so that CancelFlag and stop requests are seen.
  bool ConnectHandle(st_mysql* h, const std::string& host);
  void CheckOpen() const;
  // A stop request of the process gives up what this connection does.
  bool Stopped() const;
  [[noreturn]] void RaiseError(const std::string& context = "");
  // A failure of that code on the connection: a lost one is marked (ReopenWhenLost).
  void NoteFailure(int code);
  // Closes the client handle and frees the results of the queries on it.
  void DropHandle();
  // TrackSqlMode: takes what the server's last answer told of the session's sql_mode.
  void TakeSessionState();
  void AddQuery(TUniQuery* query);
  void RemoveQuery(TUniQuery* query);

  st_mysql* FHandle = nullptr;
  mutable std::mutex FHandleLock;  // FHandle against Cancel from another thread
  int FStopAction = 0;
  bool FInTransaction = false;
  bool FLost = false;
  bool FSqlModeKnown = false;
  std::string FSqlMode;
  std::map<std::string, std::string> FSessionSettings;
  bool FTransactionStateKnown = false;
  std::string FTransactionState;     // as the server tells it: "T______L"
  std::vector<TUniQuery*> FQueries;  // queries holding a result of this connection
};

// The error tells that the server ended the connection (shut down, killed
// it, timed it out), or that it can no longer be reached on it.
bool EndsConnection(int errorCode);
// The error tells that no connection to the server could be made or kept:
// EndsConnection, or the server could not be reached.
bool IsConnectionFailure(int errorCode);

// Ends the statement that the server runs for the connection of that id
// (KILL QUERY), over a connection of its own made from the settings (a
// clone; the connect waits at most 5 seconds), on a thread of its own:
// nothing waits for it, and a statement that has ended meanwhile, or a
// server that is gone, leaves nothing to do.
void KillQueryInBackground(const TUniConnection& settings, unsigned long threadId);

// A query. Buffered by default; UniDirectional streams the rows from the
// server one at a time (the current row is the one most recently read, so
// Eof means "no current row"), which keeps memory independent of the result
// size but leaves the connection busy until the rows are read or the query is
// closed.
class TUniQuery : public TDataSet {
public:
  explicit TUniQuery(TUniConnection* connection = nullptr);
  ~TUniQuery() override;

  std::string SQL;
  bool UniDirectional = false;
  // Rows per round trip: a setting kept for the callers; the text protocol
  // streams rows as the server sends them.
  int FetchRows = 25;
  // Count the rows of an opened uni-directional query (one count query runs
  // before the rows are streamed).
  bool QueryRecCount = false;
  bool TrimFixedChar = true;
  // Uni-directional: the first rows read, up to this many, are kept, so that
  // First can go back over them while no later row has been read (a sample
  // of the first rows and the full read share one execution).
  int KeepFirstRows = 0;
  // Uni-directional: the rows are fetched by a thread of their own, ahead of
  // the row shown, in batches of FetchRows rows (of at most 256 KiB, a
  // longer row alone), at most 8 batches ahead. The thread that shows them
  // waits only when no row has arrived, and then through RunServerWait
  // (ServerWait.h): a window keeps answering while the server is slow. Set
  // before Open, or on a streaming query before its next row is read.
  bool ReadAhead = false;
  TSpecificOptions SpecificOptions;

  TUniConnection* Connection() const { return FConnection; }
  void SetConnection(TUniConnection* connection);

  // Runs SQL and opens its rows; raises when the statement returns none.
  void Open() override;
  // Runs SQL; true when it returned rows, which are then open.
  bool Execute();
  // Runs SQL and discards any rows.
  void ExecSQL();
  // Closes the rows. An unfinished streamed result is read to its end so the
  // connection stays usable (see Abort).
  void Close() override;
  // Closes at once: an unfinished streamed result is dropped by closing the
  // connection (its owner's choice when a long export stops early).
  void Abort();
  // Closes the rows after reading the statement's further results (see
  // LaterResultSets, kept); raises the error of a further result that failed.
  void EndResults();

  bool Active() const override { return FActive; }
  bool Eof() const override { return FEof; }
  void Next() override;
  // Moves to the first row. A uni-directional query goes back over the rows it
  // kept (KeepFirstRows) and raises when a row it did not keep was read.
  void First() override;
  // True when First can move to the first row.
  bool CanRewind() const;
  int RecNo() const override { return FEof ? 0 : FRecNo; }
  // Buffered: the rows held. Uni-directional: the count taken at open when
  // QueryRecCount is on; raises when no count is available.
  int RecordCount() override;
  // Moves a buffered query to the 1-based row.
  void SetRecNo(int recNo);
  int64_t RowsAffected() const { return FRowsAffected; }
  // True while a streamed result still has rows on the wire.
  bool IsStreaming() const { return FStreaming; }
  // The result sets the statement returned after the one open (a procedure's
  // further queries), which were read and dropped: known once the rows open
  // were read to their end (at once for a buffered query), 0 before. A
  // further result that fails raises from the read that reaches that end.
  int LaterResultSets() const { return FLaterResultSets; }
  // Where each field of the open rows comes from.
  const std::vector<TFieldOrigin>& FieldOrigins() const { return FOrigins; }

protected:
  // The text that is run; TUniMetaData builds it from its restrictions.
  virtual std::string StatementText() { return SQL; }

private:
  friend class TUniConnection;
  class TReadAhead;
  void RunStatement(bool wantRows);
  // The next row from the fetching thread (started at the first call).
  void FetchAhead();
  // Ends the fetching thread: the rest of the result read and dropped
  // (drain), or the connection's reads broken off.
  void EndReadAhead(bool drain);
  void BuildFields();
  void FetchCurrent();
  void SetFieldsFromRow(char** row, unsigned long* lengths);
  void KeepCurrentRow();
  void ShowKeptRow(size_t index);
  void FinishResult(bool drain);
  void DropResult();  // the connection is going away: no draining
  void CountRows(const std::string& sql);

  TUniConnection* FConnection = nullptr;
  st_mysql_res* FResult = nullptr;
  bool FActive = false;
  bool FEof = true;
  bool FStreaming = false;
  bool FBuffered = false;
  int FRecNo = 0;
  int64_t FRowCount = -1;
  std::string FCountError;
  int64_t FRowsAffected = 0;
  int FLaterResultSets = 0;
  std::vector<bool> FBitFields;
  std::vector<TFieldOrigin> FOrigins;
  // The first rows read from the stream (value, NULL flag per field), the
  // number of rows read from it, and the kept row shown (-1: the stream's).
  std::vector<std::vector<std::pair<std::string, bool>>> FKept;
  size_t FRowsRead = 0;
  int FReplay = -1;
  // The fetching thread of ReadAhead and the batch of rows shown from.
  std::unique_ptr<TReadAhead> FAhead;
};

// One statement of a script and the 1-based line it starts on; for a script
// of bytes, the client character set it is foreseen to be read in (empty
// where that can not be foreseen).
struct TSqlStatement {
  std::string SQL;
  int Line = 1;
  std::string Charset;
};

// How the bytes of a client character set group into characters, as far as
// telling a script's statements apart needs it. A character of sjis, cp932,
// gbk, big5 or gb18030 may hold the byte of "\" or "`" after its first byte;
// in every other character set the server has, a byte below 0x80 is always
// an ASCII character of its own. A name the runner does not know is not Known.
class TClientCharset {
public:
  explicit TClientCharset(std::string_view name);
  const std::string& Name() const { return FName; }
  bool Known() const { return FKind != TKind::Unknown; }
  // The bytes of the character at pos: 1 for an ASCII byte, and for a byte
  // that begins no character of several bytes (the server reads it alone).
  size_t CharLength(std::string_view text, size_t pos) const;
  // Both group the bytes of any text into the same characters.
  bool SplitsAs(const TClientCharset& other) const { return FKind == other.FKind; }

private:
  enum class TKind { Single, Sjis, Gbk, Big5, Gb18030, Unknown };
  std::string FName;
  TKind FKind = TKind::Unknown;
};

// A script of bytes split as the server reads them: each statement in the
// client character set in force when it runs, that of the connection
// (charset) at first, then the one the script's own statements give (SET
// NAMES, SET CHARACTER SET, SET character_set_client, also in executable
// comments, through user variables that saved it). Problem tells why the
// script can not be split so (bytes that are no ASCII, outside comments, in
// a character set the runner does not know or can not foresee); the
// statements are then those before the place.
struct TSqlScriptSplit {
  std::vector<TSqlStatement> Statements;
  int UnclosedCommentLine = 0;
  std::string Problem;
};
TSqlScriptSplit SplitSqlScriptBytes(std::string_view script, const std::string& charset);

// Splits a script into statements: ";" ends a statement outside quotes
// ('...', "...", `...`) and comments (-- , #, /* */); a line
// "DELIMITER <text>" changes the terminator. Statements are trimmed and
// those holding only comments are left out. A "/*" comment that the script
// never closes runs to its end; unclosedCommentLine (when given) receives
// the line it opens on, 0 when every comment is closed.
std::vector<TSqlStatement> SplitSqlStatements(const std::string& script, int* unclosedCommentLine = nullptr);

// Runs the statements of a script in order, through DataSet when one is set
// (the rows of the last statement stay open there, when it returns rows;
// those of an earlier statement are read to their end, with the statement's
// further results, before the next statement: a further result that failed
// fails its statement). A statement of a script of text that sets another
// client character set runs as kUtf8Names; a script of bytes (Bytes) runs
// every statement as it stands.
class TUniScript : public TObject {
public:
  using TErrorEvent = std::function<void(TUniScript& sender, const EDatabaseError& error, const std::string& sql,
                                         TErrorAction& action)>;
  // After each statement that ran: the rows it changed (0 when it returned
  // rows) and whether it returned rows (open in DataSet; an earlier
  // statement's are read to their end after the event).
  using TAfterExecuteEvent =
      std::function<void(TUniScript& sender, const std::string& sql, int64_t rowsAffected, bool hasRows)>;

  // Before each statement runs (CurrentLine and CurrentStatement are its own).
  using TBeforeExecuteEvent = std::function<void(TUniScript& sender, const std::string& sql)>;

  explicit TUniScript(TUniConnection* connection = nullptr) : Connection(connection) {}

  // What runs in place of a statement that would give the connection
  // another client character set ("SET NAMES latin1" ...): the script's text
  // is sent as utf8mb4 whatever file it came from.
  static const std::string kUtf8Names;

  TUniConnection* Connection = nullptr;
  TUniQuery* DataSet = nullptr;
  std::string SQL;
  // SQL holds the bytes of a file, handed to the server as they stand, as
  // the mariadb client hands them: the client character set in force (the
  // connection's, then what the script's own SET NAMES ... gives) decides
  // what they mean, and the statements are told apart in it
  // (SplitSqlScriptBytes). A script that can not be split so raises before
  // any statement runs; one whose character set the server reports
  // otherwise than foreseen stops before the statement that would be read
  // wrongly.
  bool Bytes = false;
  // Called for a failing statement with the action eaFail; eaContinue goes on
  // with the next statement, eaAbort stops quietly, eaFail and eaException
  // raise the error.
  TErrorEvent OnError;
  TBeforeExecuteEvent BeforeExecute;
  TAfterExecuteEvent AfterExecute;

  void Execute();
  // Stops the running Execute before its next statement (from an event, or
  // from a handler of the window messages processed during one).
  void BreakExec() { FBreak = true; }
  // True when the last Execute ended on BreakExec.
  bool Terminated() const { return FTerminated; }
  // The line of SQL (from 1) on which the statement running now, or the last
  // one that ran, starts.
  int CurrentLine() const { return FCurrentLine; }
  // The statement running now, or the last one that ran (from 1), and how
  // many statements the script holds.
  int CurrentStatement() const { return FCurrentStatement; }
  int StatementCount() const { return FStatementCount; }
  // The result sets of the statements run whose rows the DataSet does not
  // hold open: those of statements before the last, and the further results
  // of each statement (known for the last one once its rows are read).
  int UnshownResultSets() const { return FUnshownResultSets; }

private:
  void RunOne(const std::string& sql);
  bool FBreak = false;
  bool FTerminated = false;
  int FCurrentLine = 0;
  int FCurrentStatement = 0;
  int FStatementCount = 0;
  int FUnshownResultSets = 0;
};

// Catalogue data sets of kind "Tables", "Columns", "Indexes" and
// "IndexColumns", filtered by Restrictions (TABLE_CATALOG, TABLE_SCHEMA,
// TABLE_NAME, TABLE_TYPE, INDEX_NAME). A missing schema restriction means the
// connection's database. Rows come in catalogue order (ordinal positions).
class TUniMetaData : public TUniQuery {
public:
  explicit TUniMetaData(TUniConnection* connection = nullptr) : TUniQuery(connection) {}

  std::string MetaDataKind;
  TSpecificOptions Restrictions;

protected:
  std::string StatementText() override;
};
