/*
 * Runs parameterized statements as server-side prepared statements of the MySQL C API. SetSQL
 * rewrites each ":name" outside quotes and comments into "?" and records which parameter each "?"
 * refers to. Execute prepares the statement on demand, and RunAt binds the values at one position
 * of every referenced parameter, executes, and drains any result sets. TUniParam keeps one typed
 * value per position, so one prepared statement can run once per position. LastMatchedRows reads
 * the "Rows matched" count from the connection's info text.
 */
#include "platform/db/UniSQL.h"

#include <mysql.h>

#include <charconv>
#include <cstring>

#include "platform/rtl/StrUtils.h"

namespace {

// Bytes of 0x80 and above count as name characters, so a parameter name may contain non-ASCII
// UTF-8 letters.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (static_cast<unsigned char>(c) & 0x80);
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// The end of the quoted text that starts at sql[i] (one past its closing quote).
size_t SkipQuoted(const std::string& sql, size_t i) {
  // A backslash skips the following character except inside backquoted identifiers, and a doubled
  // quote ('it''s') stays inside the text; text without a closing quote runs to the end of the
  // statement.
  const char quote = sql[i++];
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\\' && quote != '`') {
      i += 2;
      continue;
    }
    ++i;
    if (c == quote) {
      if (i < sql.size() && sql[i] == quote) {
        ++i;
        continue;
      }
      return i;
    }
  }
  return sql.size();
}

}  // namespace

// ------------------------------------------------------------ TUniParam

void TUniParam::SetValueCount(int count) { FValues.assign(static_cast<size_t>(count < 1 ? 1 : count), TValue{}); }

// This is the single range check for every value access: valid positions are 0 to ValueCount()-1,
// and because SetValueCount keeps at least one, position 0 always exists.
TUniParam::TValue& TUniParam::At(int position) {
  if (position < 0 || position >= ValueCount())
    throw EDatabaseError("Parameter '" + FName + "': position " + std::to_string(position) + " out of range");
  return FValues[static_cast<size_t>(position)];
}

// The const overload reuses the checking one; the value is only read.
const TUniParam::TValue& TUniParam::At(int position) const { return const_cast<TUniParam*>(this)->At(position); }

void TUniParam::Clear(int position) { At(position) = TValue{}; }
bool TUniParam::IsNull(int position) const { return At(position).Kind == TKind::Null; }

void TUniParam::SetAsString(std::string_view text, int position) {
  TValue& v = At(position);
  // Resetting the whole value first drops the data of an earlier kind, e.g. the text of a value
  // that now becomes an integer.
  v = TValue{};
  v.Kind = TKind::Text;
  v.Text.assign(text);
}

void TUniParam::SetAsInteger(int64_t value, int position) {
  TValue& v = At(position);
  v = TValue{};
  v.Kind = TKind::Integer;
  v.Integer = value;
}

void TUniParam::SetAsFloat(double value, int position) {
  TValue& v = At(position);
  v = TValue{};
  v.Kind = TKind::Float;
  v.Float = value;
}

// Booleans are sent as the integers 1 and 0.
void TUniParam::SetAsBoolean(bool value, int position) { SetAsInteger(value ? 1 : 0, position); }

void TUniParam::SetAsBytes(std::string_view bytes, int position) {
  TValue& v = At(position);
  v = TValue{};
  v.Kind = TKind::Bytes;
  v.Text.assign(bytes);
}

std::string TUniParam::AsString(int position) const {
  const TValue& v = At(position);
  switch (v.Kind) {
    case TKind::Null: return {};
    case TKind::Integer: return std::to_string(v.Integer);
    case TKind::Float: {
      char buf[32];
      // std::to_chars without a precision writes the shortest text that reads back as the same
      // double, e.g. 0.1 gives "0.1"; a conversion failure yields "".
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.Float);
      return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    default: return v.Text;
  }
}

// ------------------------------------------------------------ TUniSQL

TUniSQL::TUniSQL(TUniConnection* connection) : Connection(connection) {}

TUniSQL::~TUniSQL() { Unprepare(); }

void TUniSQL::SetSQL(const std::string& sql) {
  // A statement prepared for the old text no longer fits, and all parameters with their values are
  // dropped.
  Unprepare();
  FSQL = sql;
  FServerSQL.clear();
  FReferences.clear();
  FParams.clear();
  size_t i = 0;
  const size_t n = sql.size();
  while (i < n) {
    const char c = sql[i];
    // Quoted strings and identifiers are copied unchanged, so a ":x" inside them is not a
    // parameter.
    if (c == '\'' || c == '"' || c == '`') {
      const size_t end = SkipQuoted(sql, i);
      FServerSQL.append(sql, i, end - i);
      i = end;
    } else if (c == '#' || (c == '-' && i + 2 < n && sql[i + 1] == '-' &&
                            (sql[i + 2] == ' ' || sql[i + 2] == '\t' || sql[i + 2] == '\n' || sql[i + 2] == '\r'))) {
      // The newline itself is not consumed here; it is copied on the next step like any other
      // character.
      size_t end = sql.find('\n', i);
      end = end == std::string::npos ? n : end;
      FServerSQL.append(sql, i, end - i);
      i = end;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      end = end == std::string::npos ? n : end + 2;
      FServerSQL.append(sql, i, end - i);
      i = end;
    } else if (c == ':' && i + 1 < n && IsNameStart(sql[i + 1]) && (i == 0 || sql[i - 1] != ':')) {
      // A colon followed by a name starts a reference unless it follows another colon, so "a::b"
      // stays as it is; e.g. "a = :id OR b = :ID" becomes "a = ? OR b = ?" with one parameter "id"
      // and references {0, 0}.
      size_t end = i + 1;
      while (end < n && IsNameChar(sql[end])) ++end;
      const std::string name = sql.substr(i + 1, end - i - 1);
      // Names are compared ignoring case, so a repeated name reuses the parameter created for its
      // first spelling.
      int index = -1;
      for (size_t p = 0; p < FParams.size(); ++p)
        if (SameText(FParams[p]->Name(), name)) index = static_cast<int>(p);
      if (index < 0) {
        FParams.push_back(std::make_unique<TUniParam>(name));
        index = static_cast<int>(FParams.size()) - 1;
      }
      FReferences.push_back(index);
      FServerSQL += '?';
      i = end;
    } else {
      FServerSQL += c;
      ++i;
    }
  }
}

TUniParam* TUniSQL::FindParam(std::string_view name) {
  for (auto& p : FParams)
    if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

TUniParam& TUniSQL::ParamByName(std::string_view name) {
  if (TUniParam* p = FindParam(name)) return *p;
  throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

void TUniSQL::RaiseError() {
  // Without a prepared statement there is no server error to report, so the code raised is 0.
  std::string message = FStmt ? mysql_stmt_error(FStmt) : "Statement is not prepared";
  int code = FStmt ? static_cast<int>(mysql_stmt_errno(FStmt)) : 0;
  throw EDatabaseError(message, code);
}

void TUniSQL::Prepare() {
  if (!Connection) throw EDatabaseError("Connection is not defined");
  Connection->Open();
  // An existing statement is reused only while it belongs to the connection's current client
  // handle; once the connection has a new handle, the statement is prepared again.
  if (FStmt && FPreparedOn == Connection->Handle()) return;
  Unprepare();
  FStmt = mysql_stmt_init(Connection->Handle());
  if (!FStmt) throw EDatabaseError("Can not create a statement: out of memory");
  FPreparedOn = Connection->Handle();
  if (mysql_stmt_prepare(FStmt, FServerSQL.data(), FServerSQL.size()) != 0) {
    // The message and code are copied before Unprepare because they are read from the statement
    // that Unprepare closes.
    EDatabaseError error(mysql_stmt_error(FStmt), static_cast<int>(mysql_stmt_errno(FStmt)));
    Unprepare();
    throw error;
  }
}

void TUniSQL::Unprepare() {
  if (FStmt) mysql_stmt_close(FStmt);
  FStmt = nullptr;
  FPreparedOn = nullptr;
}

void TUniSQL::Execute() {
  FRowsAffected = 0;
  // Only a statement this call had to prepare is released afterwards, on success and on failure
  // alike; one the caller prepared stays prepared.
  const bool temporary = !Prepared();
  try {
    RunAt(0);
  } catch (...) {
    if (temporary) Unprepare();
    throw;
  }
  if (temporary) Unprepare();
}

void TUniSQL::Execute(int count, int offset) {
  FRowsAffected = 0;
  const bool temporary = !Prepared();
  try {
    // Each run reads the values at offset+i; a run that raises ends the loop, and FRowsAffected
    // keeps the sum of the runs before it.
    for (int i = 0; i < count; ++i) RunAt(offset + i);
  } catch (...) {
    if (temporary) Unprepare();
    throw;
  }
  if (temporary) Unprepare();
}

void TUniSQL::RunAt(int position) {
  // Prepare returns at once when the statement is already prepared on the current handle, so each
  // run costs only a check.
  Prepare();
  // There is one bind per "?" rather than per parameter, so a name used twice is bound twice to
  // the same value. The lengths vector must live until mysql_stmt_execute, because the binds point
  // into it.
  std::vector<MYSQL_BIND> binds(FReferences.size());
  std::vector<unsigned long> lengths(FReferences.size());
  std::memset(binds.data(), 0, binds.size() * sizeof(MYSQL_BIND));
  for (size_t r = 0; r < FReferences.size(); ++r) {
    TUniParam::TValue& v = FParams[static_cast<size_t>(FReferences[r])]->At(position);
    MYSQL_BIND& b = binds[r];
    switch (v.Kind) {
      case TUniParam::TKind::Null: b.buffer_type = MYSQL_TYPE_NULL; break;
      case TUniParam::TKind::Integer:
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        // The buffers point into the parameter's stored value, which stays in place until the
        // execute below.
        b.buffer = &v.Integer;
        break;
      case TUniParam::TKind::Float:
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &v.Float;
        break;
      case TUniParam::TKind::Text:
      case TUniParam::TKind::Bytes:
        b.buffer_type = v.Kind == TUniParam::TKind::Text ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
        b.buffer = v.Text.data();
        lengths[r] = static_cast<unsigned long>(v.Text.size());
        b.buffer_length = lengths[r];
        b.length = &lengths[r];
        break;
    }
  }
  // The server's count of placeholders is compared with the references SetSQL found; they differ
  // when a bare "?" was written in the text.
  if (mysql_stmt_param_count(FStmt) != binds.size())
    throw EDatabaseError("The statement takes " + std::to_string(mysql_stmt_param_count(FStmt)) + " parameters, " +
                         std::to_string(binds.size()) + " were found");
  if (!binds.empty() && mysql_stmt_bind_param(FStmt, binds.data()) != 0) RaiseError();
  if (mysql_stmt_execute(FStmt) != 0) RaiseError();
  // A result set produced by the statement is fetched and discarded, so the connection can take
  // the next command.
  if (mysql_stmt_field_count(FStmt) > 0) {
    mysql_stmt_store_result(FStmt);
    mysql_stmt_free_result(FStmt);
  }
  const my_ulonglong affected = mysql_stmt_affected_rows(FStmt);
  // The API reports (my_ulonglong)-1 for a failure or for a statement that returned rows; such
  // runs add nothing.
  if (affected != static_cast<my_ulonglong>(-1)) FRowsAffected += static_cast<int64_t>(affected);
  // Any further results of a multi-statement call are skipped one by one until none is left.
  while (mysql_stmt_next_result(FStmt) == 0) {
    if (mysql_stmt_field_count(FStmt) > 0) mysql_stmt_free_result(FStmt);
  }
}

int64_t LastMatchedRows(const TUniConnection& connection) {
  if (!connection.Handle()) return -1;
  // The info text reads like "Rows matched: 3  Changed: 1  Warnings: 0", which gives 3; missing
  // text or a count that cannot be read gives -1.
  const char* info = mysql_info(connection.Handle());
  if (!info) return -1;
  const char* p = std::strstr(info, "Rows matched:");
  if (!p) return -1;
  p += std::strlen("Rows matched:");
  while (*p == ' ') ++p;
  int64_t n = -1;
  std::from_chars(p, p + std::strlen(p), n);
  return n;
}
