#include "platform/db/Uni.h"

#include <mariadb_ctype.h>
#include <mysql.h>

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/db/MysqlFieldTypes.h"
#include "platform/db/ServerWait.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"

namespace {

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

void EnsureClientLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// Reads and drops the further results of a statement (a CALL returns a status
// result after its rows, and a result set for each of its further queries),
// so the connection is ready for the next statement. Answers how many of
// them were result sets (results with columns, rows or not); a further result
// that failed ends the reading and leaves its error on the connection.
int ConsumeMoreResults(MYSQL* h) {
  int sets = 0;
  while (mysql_more_results(h)) {
    if (mysql_next_result(h) != 0) break;
    // Row by row: a large result set read only to be dropped is never held.
    if (MYSQL_RES* r = mysql_use_result(h)) {
      ++sets;
      while (mysql_fetch_row(r)) {
      }
      const bool failed = mysql_errno(h) != 0;
      mysql_free_result(r);
      if (failed) break;
    } else if (mysql_field_count(h) != 0) {
      break;
    }
  }
  return sets;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The first word of a statement after blanks, comments and opening brackets.
std::string FirstWord(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (IsSpace(c) || c == '(') {
      ++i;
      continue;
    }
    if (c == '#' || (c == '-' && i + 2 <= sql.size() && sql.substr(i, 2) == "--")) {
      size_t nl = sql.find('\n', i);
      i = nl == std::string_view::npos ? sql.size() : nl + 1;
      continue;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
      continue;
    }
    break;
  }
  size_t start = i;
  while (i < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[i])) || sql[i] == '_')) ++i;
  return Lower(sql.substr(start, i - start));
}

std::string WithoutTrailingDelimiter(std::string sql) {
  while (!sql.empty() && (IsSpace(sql.back()) || sql.back() == ';')) sql.pop_back();
  return sql;
}

// True for a statement that gives the connection a client character set
// other than utf8mb4: "SET NAMES <set> [COLLATE <collation>]", "SET CHARACTER
// SET <set>" or "SET CHARSET <set>", also inside an executable comment
// ("/*!40101 ... */"), as dumps and exported scripts begin.
bool SetsOtherClientCharset(std::string_view sql) {
  std::vector<std::string> words;
  std::string word;
  auto take = [&] {
    if (!word.empty()) words.push_back(Lower(word));
    word.clear();
  };
  std::string_view body = sql;
  while (!body.empty() && IsSpace(body.back())) body.remove_suffix(1);
  if (body.substr(0, 3) == "/*!" || body.substr(0, 4) == "/*M!") {
    if (body.size() < 6 || body.substr(body.size() - 2) != "*/") return false;
    body = body.substr(body[2] == '!' ? 3 : 4, body.size() - (body[2] == '!' ? 3 : 4) - 2);
    while (!body.empty() && std::isdigit(static_cast<unsigned char>(body.front()))) body.remove_prefix(1);
  }
  for (char c : body) {
    if (IsSpace(c)) {
      take();
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += c;
    } else if (c == '\'' || c == '"' || c == '`') {
      take();  // a quoted name stands as its word
    } else {
      return false;  // anything else (a comma, "=") is a statement of its own kind
    }
  }
  take();
  size_t name = 0;
  if (words.size() >= 3 && words[0] == "set" && words[1] == "names")
    name = 2;
  else if (words.size() >= 3 && words[0] == "set" && words[1] == "charset")
    name = 2;
  else if (words.size() >= 4 && words[0] == "set" && words[1] == "character" && words[2] == "set")
    name = 3;
  else
    return false;
  const size_t rest = words.size() - name - 1;
  if (rest != 0 && !(rest == 2 && name == 2 && words[1] == "names" && words[name + 1] == "collate")) return false;
  return words[name] != "utf8mb4";
}

}  // namespace

// ------------------------------------------------------------ TSpecificOptions

std::string TSpecificOptions::Values(const std::string& name) const {
  for (const auto& [n, v] : FItems)
    if (SameText(n, name)) return v;
  return {};
}

void TSpecificOptions::SetValue(const std::string& name, const std::string& value) {
  for (auto& [n, v] : FItems)
    if (SameText(n, name)) {
      v = value;
      return;
    }
  FItems.emplace_back(name, value);
}

bool TSpecificOptions::Has(const std::string& name) const {
  for (const auto& item : FItems)
    if (SameText(item.first, name)) return true;
  return false;
}

// ------------------------------------------------------------ TUniConnection

TUniConnection::TUniConnection() = default;

TUniConnection::~TUniConnection() {
  Close();
  for (TUniQuery* q : FQueries) q->FConnection = nullptr;
}

void TUniConnection::Open() {
  if (FHandle && !FLost) return;
  if (Stopped()) throw EDatabaseError("Stopped by " + StopSignalName());
  if (!ProviderName.empty() && Lower(ProviderName).find("mysql") == std::string::npos)
    throw EDatabaseError("Provider \"" + ProviderName + "\" is not supported");
  EnsureClientLibrary();
  MYSQL* h = mysql_init(nullptr);
  if (!h) throw EDatabaseError("Can not create a client connection: out of memory");
  mysql_optionsv(h, MYSQL_SET_CHARSET_NAME, kClientCharset);
  unsigned int localInfile = 0;
  mysql_optionsv(h, MYSQL_OPT_LOCAL_INFILE, &localInfile);
  unsigned long maxPacket = kMaxAllowedPacket;
  mysql_optionsv(h, MYSQL_OPT_MAX_ALLOWED_PACKET, &maxPacket);
  if (Port > 0) {
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(h, MYSQL_OPT_PROTOCOL, &protocol);
  }
  if (ConnectionTimeout > 0) {
    unsigned int timeout = static_cast<unsigned int>(ConnectionTimeout);
    mysql_optionsv(h, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  }
  const std::string init = "SET SESSION net_write_timeout=" + std::to_string(kNetWriteTimeout);
  mysql_optionsv(h, MYSQL_INIT_COMMAND, init.c_str());

  // The connect runs in the client library's non-blocking mode, so that the
  // wait for the server can be given up; later calls block as usual.
  size_t stackSize = 256 * 1024;
  mysql_optionsv(h, MYSQL_OPT_NONBLOCK, &stackSize);

  const std::string host = Server.empty() ? "localhost" : Server;
  if (!ConnectHandle(h, host)) {
    const bool cancelled = (CancelFlag && CancelFlag->load()) || Stopped();
    EDatabaseError error(cancelled ? (Stopped() ? "Stopped by " + StopSignalName() : "Connecting was cancelled")
                                   : std::string(mysql_error(h)),
                         cancelled ? 0 : static_cast<int>(mysql_errno(h)));
    mysql_close(h);
    throw error;
  }
  // A lost connection makes way for the new one only now: while no new one
  // could be made, it stays lost.
  if (FHandle) DropHandle();
  {
    std::lock_guard<std::mutex> guard(FHandleLock);
    FHandle = h;
  }
  FInTransaction = false;
  FLost = false;
  FSqlModeKnown = false;
  FSqlMode.clear();
  FSessionSettings.clear();
  FTransactionStateKnown = false;
  FTransactionState.clear();
  // A stop request (SIGTERM, SIGINT) breaks off what the connection waits for.
  if (!OpensAfterStop) FStopAction = AddStopAction([this] { Cancel(); });
  if (TrackSqlMode && (h->server_capabilities & CLIENT_SESSION_TRACKING)) {
    // Setting each to itself makes the server tell it now (collation_connection
    // sets character_set_connection as it is).
    const std::string track =
        "SET SESSION session_track_system_variables = CONCAT_WS(',', NULLIF(@@session_track_system_variables, ''), "
        "'sql_mode,time_zone,character_set_client,character_set_connection,collation_connection,"
        "character_set_results'), sql_mode = @@SESSION.sql_mode, time_zone = @@SESSION.time_zone, "
        "collation_connection = @@SESSION.collation_connection, character_set_client = "
        "@@SESSION.character_set_client, character_set_results = @@SESSION.character_set_results";
    if (mysql_real_query(h, track.data(), track.size()) == 0) TakeSessionState();
    // A server that does not know it leaves the table locks unknown.
    const std::string locks = "SET SESSION session_track_transaction_info = 'STATE'";
    if (mysql_real_query(h, locks.data(), locks.size()) == 0) TakeSessionState();
  }
}

const std::vector<std::string>& TUniConnection::SessionSettingNames() {
  static const std::vector<std::string> names = {"character_set_client",
                                                 "character_set_connection",
                                                 "collation_connection",
                                                 "character_set_results",
                                                 "time_zone",
                                                 "sql_mode"};
  return names;
}

void TUniConnection::TakeSessionState() {
  if (!TrackSqlMode || !FHandle) return;
  const char* data = nullptr;
  size_t length = 0;
  // Names and values, one after another.
  bool name = true;
  std::string current;
  for (int found = mysql_session_track_get_first(FHandle, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length); found == 0;
       found = mysql_session_track_get_next(FHandle, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length)) {
    const std::string_view text(data ? data : "", data ? length : 0);
    if (name) {
      current = Lower(text);
    } else {
      if (current == "sql_mode") {
        FSqlMode.assign(text);
        FSqlModeKnown = true;
      }
      const auto& names = SessionSettingNames();
      if (std::find(names.begin(), names.end(), current) != names.end()) {
        // A new connection character set brings its own collation, which the
        // server does not always tell (SET NAMES).
        if (current == "character_set_connection") FSessionSettings.erase("collation_connection");
        FSessionSettings[current].assign(text);
      }
    }
    name = !name;
  }
  if (mysql_session_track_get_first(FHandle, SESSION_TRACK_TRANSACTION_STATE, &data, &length) == 0) {
    FTransactionState.assign(data ? data : "", data ? length : 0);
    FTransactionStateKnown = true;
  }
}

bool TUniConnection::HoldsTableLocks() const {
  // The eighth mark of the state is "L" while tables are locked.
  return FHandle && FTransactionState.size() >= 8 && FTransactionState[7] == 'L';
}

void TUniConnection::TakeSessionSettings(const TUniConnection& other) {
  std::string sql;
  for (const std::string& name : SessionSettingNames()) {
    const auto theirs = other.FSessionSettings.find(name);
    if (theirs == other.FSessionSettings.end()) continue;
    const auto mine = FSessionSettings.find(name);
    if (mine != FSessionSettings.end() && mine->second == theirs->second) continue;
    // character_set_results NULL (texts as the server stores them) is told as the empty text.
    const bool null = theirs->second.empty() && name == "character_set_results";
    sql += (sql.empty() ? "SET SESSION " : ", ") + name + " = " + (null ? "NULL" : QuoteLiteral(theirs->second));
  }
  if (!sql.empty()) ExecSQL(sql);
}

bool TUniConnection::NoBackslashEscapes() const {
  return FHandle && (FHandle->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
}

bool TUniConnection::ConnectHandle(MYSQL* h, const std::string& host) {
  using Clock = std::chrono::steady_clock;
  auto givenUp = [this] { return (CancelFlag && CancelFlag->load()) || Stopped(); };
  if (givenUp()) return false;
  MYSQL* connected = nullptr;
  int wait = mysql_real_connect_start(&connected, h, host.c_str(), Username.c_str(), Password.c_str(),
                                      Database.empty() ? nullptr : Database.c_str(),
                                      static_cast<unsigned int>(Port > 0 ? Port : 0), nullptr, CLIENT_MULTI_RESULTS);
  auto waitStart = Clock::now();
  while (wait != 0) {
    if (givenUp()) return false;
    pollfd p{mysql_get_socket(h), 0, 0};
    if (wait & MYSQL_WAIT_READ) p.events |= POLLIN;
    if (wait & MYSQL_WAIT_WRITE) p.events |= POLLOUT;
    if (wait & MYSQL_WAIT_EXCEPT) p.events |= POLLPRI;
    // Short slices, so that a cancel is seen at once.
    const int ready = poll(&p, 1, 100);
    int happened = 0;
    if (ready > 0) {
      if (p.revents & POLLIN) happened |= MYSQL_WAIT_READ;
      if (p.revents & POLLOUT) happened |= MYSQL_WAIT_WRITE;
      if (p.revents & POLLPRI) happened |= MYSQL_WAIT_EXCEPT;
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) happened |= wait & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
    } else if ((wait & MYSQL_WAIT_TIMEOUT) &&
               Clock::now() - waitStart >= std::chrono::milliseconds(mysql_get_timeout_value_ms(h))) {
      happened = MYSQL_WAIT_TIMEOUT;
    } else {
      continue;
    }
    wait = mysql_real_connect_cont(&connected, h, happened);
    waitStart = Clock::now();
  }
  return connected != nullptr;
}

void TUniConnection::Close() {
  FLost = false;
  if (!FHandle) return;
  DropHandle();
  FInTransaction = false;
}

void TUniConnection::DropHandle() {
  RemoveStopAction(FStopAction);
  FStopAction = 0;
  bool cut = false;
  for (TUniQuery* q : FQueries) {
    if (q->FStreaming) cut = true;
    q->DropResult();
  }
  MYSQL* h = nullptr;
  {
    std::lock_guard<std::mutex> guard(FHandleLock);
    h = FHandle;
    FHandle = nullptr;
  }
  // A result still on the wire is not read: the link is cut instead.
  if (cut) mariadb_cancel(h);
  mysql_close(h);
}

bool TUniConnection::Stopped() const { return !OpensAfterStop && StopSignal() != 0; }

void TUniConnection::CheckOpen() const {
  if (!FHandle) throw EDatabaseError("Connection is not opened");
}

void TUniConnection::RaiseError(const std::string& context) {
  std::string message = FHandle ? mysql_error(FHandle) : "Connection is not opened";
  int code = FHandle ? static_cast<int>(mysql_errno(FHandle)) : 0;
  if (!context.empty()) message = context + message;
  NoteFailure(code);
  throw EDatabaseError(message, code);
}

void TUniConnection::NoteFailure(int code) {
  if (ReopenWhenLost && FHandle && EndsConnection(code)) FLost = true;
}

int64_t TUniConnection::ExecSQL(const std::string& sql) {
  Open();
  if (mysql_real_query(FHandle, sql.data(), sql.size()) != 0) RaiseError();
  int64_t affected = 0;
  if (MYSQL_RES* r = mysql_store_result(FHandle)) {
    mysql_free_result(r);
  } else if (mysql_field_count(FHandle) != 0) {
    RaiseError();
  } else {
    affected = static_cast<int64_t>(mysql_affected_rows(FHandle));
    TakeSessionState();
  }
  ConsumeMoreResults(FHandle);
  if (mysql_errno(FHandle) != 0) RaiseError();
  return affected;
}

std::string TUniConnection::QueryFirstValue(const std::string& sql) {
  TUniQuery q(this);
  q.SQL = sql;
  q.Open();
  return (q.Eof() || q.FieldCount() == 0) ? std::string() : q.Fields(0).AsString();
}

bool TUniConnection::ServerInTransaction() const {
  return FHandle && (FHandle->server_status & SERVER_STATUS_IN_TRANS) != 0;
}

unsigned TUniConnection::WarningCount() const { return FHandle ? mysql_warning_count(FHandle) : 0; }

void TUniConnection::StartTransaction() {
  ExecSQL("START TRANSACTION");
  FInTransaction = true;
}

void TUniConnection::Commit() {
  CheckOpen();
  if (mysql_commit(FHandle) != 0) RaiseError();
  FInTransaction = false;
}

void TUniConnection::Rollback() {
  CheckOpen();
  if (mysql_rollback(FHandle) != 0) RaiseError();
  FInTransaction = false;
}

bool TUniConnection::RefreshServerStatus() {
  if (!FHandle || FLost) return false;
  // Switching off what is off (the connection never runs several statements
  // in one text) is no statement: the server answers with its status flags.
  if (mysql_set_server_option(FHandle, MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0) {
    // A server (or a proxy) that refuses the command leaves the state as its last answer said.
    const int code = static_cast<int>(mysql_errno(FHandle));
    NoteFailure(code);
    return !(EndsConnection(code) || code >= 2000);
  }
  const unsigned char* p = FHandle->net.read_pos;
  const unsigned long n = FHandle->packet_length;
  if (n == 5 && p[0] == 0xFE) {
    // An end packet: the header, the warnings, the status flags.
    FHandle->server_status = static_cast<unsigned>(p[3] | (p[4] << 8));
  } else if (n >= 7 && (p[0] == 0x00 || p[0] == 0xFE)) {
    // An OK packet: the header, two numbers of variable length, the status flags.
    size_t at = 1;
    for (int i = 0; i < 2 && at < n; ++i) at += p[at] < 0xFB ? 1 : p[at] == 0xFC ? 3 : p[at] == 0xFD ? 4 : 9;
    if (at + 2 <= n) FHandle->server_status = static_cast<unsigned>(p[at] | (p[at + 1] << 8));
  }
  return true;
}

bool TUniConnection::Ping() {
  if (!FHandle) return false;
  for (TUniQuery* q : FQueries)
    if (q->FStreaming) return true;  // busy streaming: alive, and must not be interrupted
  return mysql_ping(FHandle) == 0;
}

void TUniConnection::Cancel() {
  std::lock_guard<std::mutex> guard(FHandleLock);
  if (FHandle) mariadb_cancel(FHandle);
}

unsigned long TUniConnection::ThreadId() const {
  std::lock_guard<std::mutex> guard(FHandleLock);
  return FHandle ? mysql_thread_id(FHandle) : 0;
}

std::string TUniConnection::ServerVersionText() const {
  std::lock_guard<std::mutex> guard(FHandleLock);
  const char* text = FHandle ? mysql_get_server_info(FHandle) : nullptr;
  return text ? text : "";
}

unsigned long TUniConnection::ServerVersionNumber() const {
  std::lock_guard<std::mutex> guard(FHandleLock);
  return FHandle ? mysql_get_server_version(FHandle) : 0;
}

std::string TUniConnection::ClientCharset() const {
  std::lock_guard<std::mutex> guard(FHandleLock);
  const char* name = FHandle ? mysql_character_set_name(FHandle) : nullptr;
  return name ? name : "";
}

bool TUniConnection::TracksSessionState() const {
  std::lock_guard<std::mutex> guard(FHandleLock);
  unsigned long capabilities = 0;
  if (!FHandle || mariadb_get_infov(FHandle, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities) != 0) return false;
  return (capabilities & CLIENT_SESSION_TRACKING) != 0;
}

std::unique_ptr<TUniConnection> TUniConnection::Clone() const {
  auto c = std::make_unique<TUniConnection>();
  c->ProviderName = ProviderName;
  c->LoginPrompt = LoginPrompt;
  c->Server = Server;
  c->Port = Port;
  c->Username = Username;
  c->Password = Password;
  c->Database = Database;
  c->ConnectionTimeout = ConnectionTimeout;
  c->SpecificOptions = SpecificOptions;
  return c;
}

bool TUniConnection::UseUnicode() const {
  std::string v = Lower(SpecificOptions.Values("UseUnicode"));
  return v == "true" || v == "1" || v == "-1" || v == "yes";
}

int64_t TUniConnection::LastMatchedRows() const {
  if (!FHandle) return -1;
  // "Rows matched: 1  Changed: 0  Warnings: 0"
  const char* info = mysql_info(FHandle);
  const char* at = info ? std::strstr(info, "matched:") : nullptr;
  if (!at) return -1;
  at += 8;
  while (*at == ' ') ++at;
  int64_t n = -1;
  const auto [end, ec] = std::from_chars(at, at + std::strlen(at), n);
  return ec == std::errc() && end != at ? n : -1;
}

std::string TUniConnection::QuoteLiteral(std::string_view text) const {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  if (FHandle) {
    std::string buf(text.size() * 2 + 1, '\0');
    unsigned long n = mysql_real_escape_string(FHandle, buf.data(), text.data(), text.size());
    out.append(buf.data(), n);
  } else {
    for (char c : text) {
      switch (c) {
        case '\0': out += "\\0"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\x1a': out += "\\Z"; break;
        default: out += c;
      }
    }
  }
  out += '\'';
  return out;
}

void TUniConnection::AddQuery(TUniQuery* query) {
  if (std::find(FQueries.begin(), FQueries.end(), query) == FQueries.end()) FQueries.push_back(query);
}

void TUniConnection::RemoveQuery(TUniQuery* query) {
  FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), query), FQueries.end());
}

bool EndsConnection(int errorCode) {
  switch (errorCode) {
    case 1053:  // the server shuts down
    case 1927:  // the connection was killed
    case 4031:  // the client was inactive too long
    case 2006:  // the server has gone away
    case 2013:  // the connection was lost during a statement
    case 2055:  // the connection was lost (extended)
      return true;
    default: return false;
  }
}

bool IsConnectionFailure(int errorCode) {
  switch (errorCode) {
    case 1040:  // too many connections
    case 2001:  // no socket
    case 2002:  // no connection through the socket
    case 2003:  // no connection to the host
    case 2005:  // unknown host
      return true;
    default: return EndsConnection(errorCode);
  }
}

void KillQueryInBackground(const TUniConnection& settings, unsigned long threadId) {
  if (threadId == 0) return;
  std::shared_ptr<TUniConnection> killer(settings.Clone());
  killer->ConnectionTimeout = 5;
  const std::string sql = "KILL QUERY " + std::to_string(threadId);
  std::thread([killer, sql] {
    try {
      killer->Open();
      killer->ExecSQL(sql);
    } catch (const std::exception&) {
      // The statement ended already, or the server is gone: nothing left to end.
    }
    killer->Close();
  }).detach();
}

// ------------------------------------------------------------ TUniQuery::TReadAhead

namespace {
constexpr size_t kAheadBatchBytes = 256 * 1024;
constexpr size_t kAheadBatches = 8;
constexpr std::chrono::milliseconds kAheadShortWait(2);
char kEmptyValue[] = "";
}  // namespace

// The rows of a streamed result, fetched by a thread of its own and handed
// over in batches: the fetching thread appends each row to the last batch of
// the queue (a new one once that is full), the showing thread takes the
// first. The fetching thread holds the result (and the connection's reads)
// until it has ended: at the result's end (freeing it), on a failure, or
// when stopped.
class TUniQuery::TReadAhead {
public:
  struct TBatch {
    std::vector<char> Text;
    std::vector<size_t> Ends;          // each cell's end in Text, row after row
    std::vector<unsigned char> Nulls;  // each cell's NULL flag
    size_t Rows = 0;
    size_t Row = 0;  // the row shown (the showing thread's)
    void Clear() {
      Text.clear();
      Ends.clear();
      Nulls.clear();
      Rows = Row = 0;
    }
  };

  TReadAhead(MYSQL_RES* result, MYSQL* handle, int rowsPerBatch)
      : FResult(result),
        FHandle(handle),
        FColumns(mysql_num_fields(result)),
        FRowsPerBatch(static_cast<size_t>(std::max(rowsPerBatch, 1))) {
    FThread = std::thread([this] { Run(); });
  }
  ~TReadAhead() {
    Stop(false);
    Join();
  }

  // Moves on to the next row of the batch shown, or to the next batch
  // (waiting for it through RunServerWait); false once every row was shown.
  bool Next() {
    if (FShown.Rows > 0 && FShown.Row + 1 < FShown.Rows) {
      ++FShown.Row;
      return true;
    }
    return Take();
  }
  // The row shown, as the client library gives a row.
  void ShownRow(char**& row, unsigned long*& lengths) {
    FRow.resize(FColumns);
    FLengths.resize(FColumns);
    const size_t first = FShown.Row * FColumns;
    for (size_t c = 0; c < FColumns; ++c) {
      const size_t k = first + c;
      const size_t begin = k == 0 ? 0 : FShown.Ends[k - 1];
      const size_t length = FShown.Ends[k] - begin;
      FRow[c] = FShown.Nulls[k] ? nullptr : length == 0 ? kEmptyValue : FShown.Text.data() + begin;
      FLengths[c] = static_cast<unsigned long>(length);
    }
    row = FRow.data();
    lengths = FLengths.data();
  }
  // Ends the fetching: drain reads the rest of the result and drops it;
  // otherwise the thread stops at its next row (the caller breaks off a
  // fetch that waits on the server).
  void Stop(bool drain) {
    std::lock_guard<std::mutex> guard(FLock);
    (drain ? FDrain : FBreak) = true;
    FQueue.clear();
    FChanged.notify_all();
  }
  void Join() {
    if (FThread.joinable()) FThread.join();
  }
  // Once the thread has ended: whether it read the result to its end (and
  // freed it), and the failure that ended it (empty when none).
  bool ResultFreed() const { return FFreed; }
  // The result sets that followed the one read to its end (see ConsumeMoreResults).
  int LaterResultSets() const { return FLaterResultSets; }
  const std::string& Error() const { return FError; }
  int ErrorCode() const { return FErrorCode; }

private:
  bool Take() {
    std::unique_lock<std::mutex> lock(FLock);
    auto arrived = [this] { return !FQueue.empty() || FEnded; };
    if (!arrived()) {
      // The next rows are mostly a moment away: they are waited for here
      // that moment (far below what a window's user would notice) before the
      // wait goes to RunServerWait, whose worker costs a thread each time.
      FTakerWaits = true;
      FChanged.wait_for(lock, kAheadShortWait, arrived);
      FTakerWaits = false;
    }
    if (!arrived()) {
      FTakerWaits = true;
      lock.unlock();
      try {
        RunServerWait([this, &arrived] {
          std::unique_lock<std::mutex> wait(FLock);
          FChanged.wait(wait, arrived);
        });
      } catch (...) {
        lock.lock();
        FTakerWaits = false;
        throw;
      }
      lock.lock();
      FTakerWaits = false;
    }
    if (FQueue.empty()) return false;
    // The batch shown so far is filled again by the fetching thread.
    FSpare = std::move(FShown);
    FShown = std::move(FQueue.front());
    FQueue.pop_front();
    FShown.Row = 0;
    if (FFetcherWaits && FQueue.size() <= kAheadBatches / 2) FChanged.notify_all();
    return true;
  }

  void Run() {
    bool freed = false;
    std::string error;
    int code = 0;
    int laterSets = 0;
    for (;;) {
      MYSQL_ROW row = mysql_fetch_row(FResult);
      if (!row) {
        bool broken = false;
        {
          std::lock_guard<std::mutex> guard(FLock);
          broken = FBreak;
        }
        if (broken) break;
        if (const unsigned err = mysql_errno(FHandle)) {
          error = mysql_error(FHandle);
          code = static_cast<int>(err);
        } else {
          // Every row read: the connection is ready for the next statement.
          mysql_free_result(FResult);
          laterSets = ConsumeMoreResults(FHandle);
          freed = true;
          if (const unsigned later = mysql_errno(FHandle)) {
            error = mysql_error(FHandle);
            code = static_cast<int>(later);
          }
        }
        break;
      }
      const unsigned long* lengths = mysql_fetch_lengths(FResult);
      std::unique_lock<std::mutex> lock(FLock);
      if (FBreak) break;
      if (FDrain) continue;  // read on to the end, keeping nothing
      if (FQueue.empty() || Full(FQueue.back())) {
        if (FQueue.size() >= kAheadBatches) {
          // Far enough ahead: on once the showing thread has taken half.
          FFetcherWaits = true;
          FChanged.wait(lock, [this] { return FQueue.size() <= kAheadBatches / 2 || FBreak || FDrain; });
          FFetcherWaits = false;
          if (FBreak) break;
          if (FDrain) continue;
        }
        FQueue.push_back(std::move(FSpare));
        FQueue.back().Clear();
      }
      Append(FQueue.back(), row, lengths);
      if (FTakerWaits) FChanged.notify_all();
    }
    std::lock_guard<std::mutex> guard(FLock);
    FFreed = freed;
    FLaterResultSets = laterSets;
    FError = error;
    FErrorCode = code;
    FEnded = true;
    FChanged.notify_all();
  }

  bool Full(const TBatch& batch) const { return batch.Rows >= FRowsPerBatch || batch.Text.size() >= kAheadBatchBytes; }

  void Append(TBatch& batch, MYSQL_ROW row, const unsigned long* lengths) {
    for (size_t c = 0; c < FColumns; ++c) {
      if (row[c]) batch.Text.insert(batch.Text.end(), row[c], row[c] + lengths[c]);
      batch.Nulls.push_back(row[c] == nullptr);
      batch.Ends.push_back(batch.Text.size());
    }
    ++batch.Rows;
  }

  MYSQL_RES* const FResult;
  MYSQL* const FHandle;
  const size_t FColumns;
  const size_t FRowsPerBatch;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FChanged;
  // Guarded by FLock:
  std::deque<TBatch> FQueue;
  TBatch FSpare;
  bool FTakerWaits = false;
  bool FFetcherWaits = false;
  bool FBreak = false;
  bool FDrain = false;
  bool FEnded = false;
  bool FFreed = false;
  int FLaterResultSets = 0;
  std::string FError;
  int FErrorCode = 0;
  // The showing thread's:
  TBatch FShown;
  std::vector<char*> FRow;
  std::vector<unsigned long> FLengths;
};

// ------------------------------------------------------------ TUniQuery

TUniQuery::TUniQuery(TUniConnection* connection) { SetConnection(connection); }

TUniQuery::~TUniQuery() {
  Close();
  if (FConnection) FConnection->RemoveQuery(this);
}

void TUniQuery::SetConnection(TUniConnection* connection) {
  if (connection == FConnection) return;
  Close();
  if (FConnection) FConnection->RemoveQuery(this);
  FConnection = connection;
  if (FConnection) FConnection->AddQuery(this);
}

void TUniQuery::Open() { RunStatement(true); }

bool TUniQuery::Execute() {
  RunStatement(false);
  return FActive;
}

void TUniQuery::ExecSQL() {
  RunStatement(false);
  Close();
}

void TUniQuery::CountRows(const std::string& sql) {
  MYSQL* h = FConnection->Handle();
  const std::string countSql = "select count(*) from (\n" + WithoutTrailingDelimiter(sql) + "\n) kx_count";
  FRowCount = -1;
  FCountError.clear();
  if (mysql_real_query(h, countSql.data(), countSql.size()) != 0) {
    FCountError = mysql_error(h);
    return;
  }
  MYSQL_RES* r = mysql_store_result(h);
  if (!r) {
    FCountError = mysql_errno(h) ? mysql_error(h) : "The count query returned no rows";
    return;
  }
  MYSQL_ROW row = mysql_fetch_row(r);
  int64_t n = -1;
  if (row && row[0]) {
    const char* p = row[0];
    std::from_chars(p, p + std::char_traits<char>::length(p), n);
  }
  mysql_free_result(r);
  ConsumeMoreResults(h);
  if (n >= 0)
    FRowCount = n;
  else
    FCountError = "The count query returned no number";
}

void TUniQuery::RunStatement(bool wantRows) {
  Close();
  if (!FConnection) throw EDatabaseError("Connection is not defined");
  FConnection->Open();
  MYSQL* h = FConnection->Handle();
  const std::string sql = StatementText();
  const bool stream = UniDirectional;
  if (stream && QueryRecCount) {
    std::string word = FirstWord(sql);
    if (word == "select" || word == "with") CountRows(sql);
  }
  if (mysql_real_query(h, sql.data(), sql.size()) != 0) FConnection->RaiseError();
  MYSQL_RES* res = stream ? mysql_use_result(h) : mysql_store_result(h);
  FLaterResultSets = 0;
  if (res && !stream) {
    // Every row is held: the further results are read now.
    FLaterResultSets = ConsumeMoreResults(h);
    if (mysql_errno(h) != 0) {
      mysql_free_result(res);
      FConnection->RaiseError();
    }
    FConnection->TakeSessionState();
  }
  if (!res) {
    if (mysql_field_count(h) != 0) FConnection->RaiseError();
    FRowsAffected = static_cast<int64_t>(mysql_affected_rows(h));
    FConnection->TakeSessionState();
    FLaterResultSets = ConsumeMoreResults(h);
    if (mysql_errno(h) != 0) FConnection->RaiseError();
    FRowCount = -1;
    if (wantRows) throw EDatabaseError("The SQL statement does not return rows");
    return;
  }
  FResult = res;
  FKept.clear();
  FRowsRead = 0;
  FReplay = -1;
  FStreaming = stream;
  FBuffered = !stream;
  FActive = true;
  FRowsAffected = 0;
  if (FBuffered) FRowCount = static_cast<int64_t>(mysql_num_rows(res));
  BuildFields();
  FRecNo = 0;
  FEof = false;
  FetchCurrent();
}

void TUniQuery::BuildFields() {
  FFields.clear();
  FBitFields.clear();
  FOrigins.clear();
  const unsigned n = mysql_num_fields(FResult);
  const MYSQL_FIELD* defs = mysql_fetch_fields(FResult);
  const bool unicode = FConnection->UseUnicode();
  for (unsigned i = 0; i < n; ++i) {
    const MYSQL_FIELD& f = defs[i];
    TFieldType type = MysqlFieldType(static_cast<int>(f.type), f.flags, f.charsetnr, unicode);
    long size = static_cast<long>(f.length);
    switch (type) {
      case ftString:
      case ftWideString:
      case ftMemo:
      case ftWideMemo: {
        const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(f.charsetnr);
        if (cs && cs->char_maxlen > 1) size /= static_cast<long>(cs->char_maxlen);
        break;
      }
      default: break;
    }
    auto field = std::make_unique<TField>(std::string(f.name, f.name_length), type,
                                          static_cast<int>(std::min<long>(size, INT32_MAX)));
    if (type == ftBCD) {
      int scale = static_cast<int>(f.decimals);
      int precision = static_cast<int>(f.length) - (scale > 0 ? 1 : 0) - ((f.flags & UNSIGNED_FLAG) ? 0 : 1);
      field->SetPrecision(precision, scale);
    }
    FFields.push_back(std::move(field));
    FBitFields.push_back(f.type == MYSQL_TYPE_BIT);
    TFieldOrigin origin;
    origin.Name.assign(f.name, f.name_length);
    origin.Schema.assign(f.db, f.db_length);
    origin.Table.assign(f.org_table, f.org_table_length);
    origin.Alias.assign(f.table, f.table_length);
    origin.Column.assign(f.org_name, f.org_name_length);
    origin.NotNull = (f.flags & NOT_NULL_FLAG) != 0;
    origin.PrimaryKey = (f.flags & PRI_KEY_FLAG) != 0;
    origin.UniqueKey = (f.flags & UNIQUE_KEY_FLAG) != 0;
    origin.PartOfKey = (f.flags & PART_KEY_FLAG) != 0;
    origin.Bit = f.type == MYSQL_TYPE_BIT;
    origin.Float = f.type == MYSQL_TYPE_FLOAT;
    origin.Timestamp = f.type == MYSQL_TYPE_TIMESTAMP || f.type == MYSQL_TYPE_TIMESTAMP2;
    MARIADB_CONST_STRING format{};
    origin.Json = f.type == MYSQL_TYPE_JSON ||
                  (mariadb_field_attr(&format, &f, MARIADB_FIELD_ATTR_FORMAT_NAME) == 0 && format.length == 4 &&
                   std::string_view(format.str, format.length) == "json");
    FOrigins.push_back(std::move(origin));
  }
}

void TUniQuery::SetFieldsFromRow(char** row, unsigned long* lengths) {
  for (size_t i = 0; i < FFields.size(); ++i) {
    const char* data = row ? row[i] : nullptr;
    const size_t len = (row && lengths) ? lengths[i] : 0;
    if (FBitFields[i])
      FFields[i]->SetBitData(data, len, data == nullptr);
    else
      FFields[i]->SetRawData(data, len, data == nullptr);
  }
}

void TUniQuery::FetchAhead() {
  if (!FAhead) FAhead = std::make_unique<TReadAhead>(FResult, FConnection->Handle(), FetchRows);
  if (!FAhead->Next()) {
    FAhead->Join();
    const std::string error = FAhead->Error();
    const int code = FAhead->ErrorCode();
    if (FAhead->ResultFreed()) FResult = nullptr;
    FLaterResultSets = FAhead->LaterResultSets();
    FAhead.reset();
    FEof = true;
    SetFieldsFromRow(nullptr, nullptr);
    if (!error.empty()) {
      FConnection->Close();  // the stream broke: the connection is unusable
      throw EDatabaseError(error, code);
    }
    FinishResult(true);
    return;
  }
  ++FRecNo;
  char** row = nullptr;
  unsigned long* lengths = nullptr;
  FAhead->ShownRow(row, lengths);
  SetFieldsFromRow(row, lengths);
  if (++FRowsRead <= static_cast<size_t>(std::max(KeepFirstRows, 0))) KeepCurrentRow();
}

void TUniQuery::EndReadAhead(bool drain) {
  FAhead->Stop(drain);
  // A fetch waiting on the server is broken off (the connection is being
  // closed); a drain waits for the rest, the window answering meanwhile.
  if (drain) {
    RunServerWait([this] { FAhead->Join(); });
  } else {
    if (FConnection) FConnection->Cancel();
    FAhead->Join();
  }
  if (FAhead->ResultFreed()) FResult = nullptr;
  FAhead.reset();
}

void TUniQuery::FetchCurrent() {
  if (FStreaming && (ReadAhead || FAhead)) {
    FetchAhead();
    return;
  }
  MYSQL_ROW row = mysql_fetch_row(FResult);
  if (!row) {
    FEof = true;
    SetFieldsFromRow(nullptr, nullptr);
    if (FStreaming) {
      MYSQL* h = FConnection->Handle();
      if (unsigned err = mysql_errno(h)) {
        EDatabaseError error(mysql_error(h), static_cast<int>(err));
        // The client's own errors (2000 on) mean the stream broke and the
        // connection is unusable; the server's error (a statement killed)
        // ends the result and leaves the session as it was.
        if (err >= 2000) FConnection->Close();
        throw error;
      }
      // All rows were read: release the connection for further statements.
      FinishResult(true);
      // A further result of the statement failed.
      if (unsigned err = mysql_errno(h)) throw EDatabaseError(mysql_error(h), static_cast<int>(err));
      // What a procedure changed of the session, told with its last answer.
      FConnection->TakeSessionState();
    }
    return;
  }
  ++FRecNo;
  SetFieldsFromRow(row, mysql_fetch_lengths(FResult));
  if (!FBuffered && ++FRowsRead <= static_cast<size_t>(std::max(KeepFirstRows, 0))) KeepCurrentRow();
}

void TUniQuery::KeepCurrentRow() {
  auto& row = FKept.emplace_back();
  row.reserve(FFields.size());
  for (const auto& field : FFields) row.emplace_back(std::string(field->AsStringView()), field->IsNull());
}

void TUniQuery::ShowKeptRow(size_t index) {
  FReplay = static_cast<int>(index);
  const auto& row = FKept[index];
  for (size_t i = 0; i < FFields.size(); ++i)
    FFields[i]->SetRawData(row[i].first.data(), row[i].first.size(), row[i].second);
}

void TUniQuery::Next() {
  if (!FActive) throw EDatabaseError("Dataset is not active");
  if (FEof) return;
  if (FReplay >= 0) {
    const size_t next = static_cast<size_t>(FReplay) + 1;
    if (next < FKept.size()) {
      ShowKeptRow(next);
      ++FRecNo;
      return;
    }
    // Past the kept rows: on with the stream, whose current row was the last kept one.
    FReplay = -1;
    if (!FResult) {
      FEof = true;
      SetFieldsFromRow(nullptr, nullptr);
      return;
    }
  }
  FetchCurrent();
}

bool TUniQuery::CanRewind() const {
  if (!FActive) return false;
  if (FBuffered || FReplay >= 0 || FRowsRead <= FKept.size()) return true;
  return FRowsRead == 1 && !FEof;  // still on the first row
}

void TUniQuery::First() {
  if (!FActive) throw EDatabaseError("Dataset is not active");
  if (FBuffered) {
    mysql_data_seek(FResult, 0);
    FRecNo = 0;
    FEof = false;
    FetchCurrent();
    return;
  }
  if (!CanRewind()) throw EDatabaseError("A uni-directional data set can not move back");
  if (FKept.empty()) return;  // no row read, or still on the first
  ShowKeptRow(0);
  FRecNo = 1;
  FEof = false;
}

void TUniQuery::SetRecNo(int recNo) {
  if (!FActive) throw EDatabaseError("Dataset is not active");
  if (!FBuffered) throw EDatabaseError("A uni-directional data set can not move back");
  if (recNo < 1 || recNo > FRowCount) throw EDatabaseError("Record number out of range: " + std::to_string(recNo));
  mysql_data_seek(FResult, static_cast<unsigned long long>(recNo - 1));
  FRecNo = recNo - 1;
  FEof = false;
  FetchCurrent();
}

int TUniQuery::RecordCount() {
  if (!FActive) return 0;
  if (FRowCount >= 0) return static_cast<int>(std::min<int64_t>(FRowCount, INT32_MAX));
  if (!FCountError.empty()) throw EDatabaseError(FCountError);
  throw EDatabaseError("The record count of a uni-directional query is not known");
}

void TUniQuery::FinishResult(bool drain) {
  if (FAhead) {
    // The fetching thread holds the result until it has ended; a result it
    // did not read to its end is not read further.
    EndReadAhead(drain);
    drain = false;
  }
  if (FResult) {
    if (FStreaming && !drain) FResult->handle = nullptr;  // do not read the rest
    mysql_free_result(FResult);
    FResult = nullptr;
    if (drain && FConnection && FConnection->Handle()) FLaterResultSets = ConsumeMoreResults(FConnection->Handle());
  }
  FStreaming = false;
}

void TUniQuery::DropResult() {
  FinishResult(false);
  FKept.clear();
  FReplay = -1;
  if (FActive) SetFieldsFromRow(nullptr, nullptr);
  FActive = false;
  FEof = true;
}

void TUniQuery::Close() {
  FinishResult(true);
  FLaterResultSets = 0;
  FActive = false;
  FEof = true;
  FBuffered = false;
  FRecNo = 0;
  FRowCount = -1;
  FCountError.clear();
  FFields.clear();
  FBitFields.clear();
  FOrigins.clear();
  FKept.clear();
  FRowsRead = 0;
  FReplay = -1;
}

void TUniQuery::EndResults() {
  // A stream read to its end reads the further results, and raises the error
  // of one that failed; a buffered query read them when it opened.
  try {
    if (FActive && FStreaming) {
      while (!FEof) {
        if (FAhead)
          FetchAhead();
        else
          FetchCurrent();
      }
    }
  } catch (...) {
    Close();
    throw;
  }
  const int later = FLaterResultSets;
  Close();
  FLaterResultSets = later;
}

void TUniQuery::Abort() {
  if (FStreaming && FConnection) FConnection->Close();
  Close();
}

// ------------------------------------------------------------ TUniScript

const std::string TUniScript::kUtf8Names = "SET NAMES utf8mb4";

void TUniScript::RunOne(const std::string& sql) {
  // A script of text is sent in the connection's utf8mb4 whatever the bytes
  // of a file it was read from: a statement that names the character set of
  // those bytes (a dump's or an exported script's "SET NAMES latin1") would
  // make the server misread every text after it, so it sets utf8mb4.
  const std::string& sent = !Bytes && SetsOtherClientCharset(sql) ? kUtf8Names : sql;
  int64_t affected = 0;
  bool hasRows = false;
  if (DataSet) {
    if (Connection) DataSet->SetConnection(Connection);
    DataSet->Close();
    DataSet->SQL = sent;
    hasRows = DataSet->Execute();
    if (!hasRows) affected = DataSet->RowsAffected();
  } else {
    if (!Connection) throw EDatabaseError("Connection is not defined");
    affected = Connection->ExecSQL(sent);
  }
  if (AfterExecute) AfterExecute(*this, sql, affected, hasRows);
}

void TUniScript::Execute() {
  FBreak = false;
  FTerminated = false;
  FCurrentLine = 0;
  FCurrentStatement = 0;
  FUnshownResultSets = 0;
  std::vector<TSqlStatement> statements;
  if (Bytes) {
    if (!Connection) throw EDatabaseError("Connection is not defined");
    TSqlScriptSplit split = SplitSqlScriptBytes(SQL, Connection->ClientCharset());
    if (!split.Problem.empty()) throw EDatabaseError("The script can not be run: " + split.Problem);
    statements = std::move(split.Statements);
  } else {
    statements = SplitSqlStatements(SQL);
  }
  FStatementCount = static_cast<int>(statements.size());
  // From which statement on the script holds no byte that is no ASCII: up
  // to there, how it is split depends on the character set.
  size_t plain = 0;
  if (Bytes)
    for (size_t i = statements.size(); i > 0; --i)
      if (std::any_of(statements[i - 1].SQL.begin(), statements[i - 1].SQL.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        plain = i;
        break;
      }
  const bool tracked = Bytes && Connection->TracksSessionState();
  for (size_t index = 0; index < statements.size(); ++index) {
    const TSqlStatement& statement = statements[index];
    if (FBreak) {
      FTerminated = true;
      return;
    }
    // The server reports the client character set: a statement that would
    // be read in another one than it was split for (one a procedure or a
    // prepared statement set, which no SET statement of the script shows)
    // is not sent, nor any after it.
    if (tracked && index < plain && !statement.Charset.empty()) {
      const std::string actual = Connection->ClientCharset();
      if (!TClientCharset(actual).SplitsAs(TClientCharset(statement.Charset)))
        throw EDatabaseError("The statement on line " + std::to_string(statement.Line) +
                             " was not run: the script was split for the client character set \"" + statement.Charset +
                             "\" there, and the server reads it in \"" + actual +
                             "\", which an earlier statement set in a way the script runner can not foresee.");
    }
    FCurrentLine = statement.Line;
    ++FCurrentStatement;
    try {
      if (BeforeExecute) BeforeExecute(*this, statement.SQL);
      RunOne(statement.SQL);
      if (DataSet && DataSet->Active()) {
        if (FCurrentStatement < FStatementCount) {
          // Not the last statement: its rows are not shown; a further result
          // that failed fails this statement.
          DataSet->EndResults();
          FUnshownResultSets += 1 + DataSet->LaterResultSets();
        }
      } else if (DataSet) {
        FUnshownResultSets += DataSet->LaterResultSets();
      }
    } catch (const EDatabaseError& error) {
      TErrorAction action = eaFail;
      if (OnError) OnError(*this, error, statement.SQL, action);
      if (action == eaContinue) continue;
      if (action == eaAbort) return;
      throw;
    }
  }
}

// ------------------------------------------------------------ TUniMetaData

std::string TUniMetaData::StatementText() {
  const TUniConnection& c = *Connection();
  auto literal = [&](const std::string& v) { return c.QuoteLiteral(v); };
  std::string schema = Restrictions.Values("TABLE_SCHEMA");
  if (schema.empty()) schema = Restrictions.Values("TABLE_CATALOG");
  const std::string schemaExpr = schema.empty() ? std::string("DATABASE()") : literal(schema);
  const std::string table = Restrictions.Values("TABLE_NAME");
  std::string where = " WHERE TABLE_SCHEMA = " + schemaExpr;
  if (!table.empty()) where += " AND TABLE_NAME = " + literal(table);
  const std::string kind = Lower(MetaDataKind);

  if (kind == "tables") {
    std::string type = Restrictions.Values("TABLE_TYPE");
    if (SameText(type, "TABLE")) type = "BASE TABLE";
    if (!type.empty()) where += " AND TABLE_TYPE = " + literal(type);
    return "SELECT TABLE_SCHEMA AS TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE"
           " FROM INFORMATION_SCHEMA.TABLES" +
           where + " ORDER BY TABLE_NAME";
  }
  if (kind == "columns") {
    return "SELECT TABLE_SCHEMA AS TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME,"
           " ORDINAL_POSITION AS COLUMN_POSITION, DATA_TYPE,"
           " CHARACTER_MAXIMUM_LENGTH AS DATA_LENGTH, NUMERIC_PRECISION AS DATA_PRECISION,"
           " NUMERIC_SCALE AS DATA_SCALE, IF(IS_NULLABLE = 'YES', 1, 0) AS NULLABLE,"
           " COLUMN_DEFAULT AS DEFAULT_VALUE"
           " FROM INFORMATION_SCHEMA.COLUMNS" +
           where + " ORDER BY TABLE_NAME, ORDINAL_POSITION";
  }
  const std::string index = Restrictions.Values("INDEX_NAME");
  if (!index.empty()) where += " AND INDEX_NAME = " + literal(index);
  if (kind == "indexes") {
    return "SELECT TABLE_SCHEMA AS TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,"
           " INDEX_SCHEMA AS INDEX_CATALOG, INDEX_SCHEMA, INDEX_NAME,"
           " IF(MIN(NON_UNIQUE) = 0, 1, 0) AS `UNIQUE`"
           " FROM INFORMATION_SCHEMA.STATISTICS" +
           where +
           " GROUP BY TABLE_SCHEMA, TABLE_NAME, INDEX_SCHEMA, INDEX_NAME"
           " ORDER BY TABLE_NAME, INDEX_NAME";
  }
  if (kind == "indexcolumns") {
    return "SELECT TABLE_SCHEMA AS TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,"
           " INDEX_SCHEMA AS INDEX_CATALOG, INDEX_SCHEMA, INDEX_NAME, COLUMN_NAME,"
           " SEQ_IN_INDEX AS COLUMN_POSITION, IF(COLLATION = 'D', 'DESC', 'ASC') AS SORT_ORDER"
           " FROM INFORMATION_SCHEMA.STATISTICS" +
           where + " ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX";
  }
  throw EDatabaseError("Unknown catalogue kind \"" + MetaDataKind + "\"");
}
