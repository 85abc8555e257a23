#include "database/UResultRowWriter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "database/UDBType.h"
#include "database/UMysqlDBHelper.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/StrUtils.h"

const char* const kRowNotFoundText =
    "No row was changed: the row is no longer as it was read (changed or deleted on the server).";

const char* const kIntoOpenTransactionText =
    "The row was written into the transaction open in this window: it stays only when that transaction is "
    "committed (COMMIT), and ROLLBACK undoes it.";

const char* const kTransactionRolledBackText =
    "The server rolled back the transaction open in this window: every change it held is gone, and the grid shows "
    "the rows as the server now holds them.";

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string CannotEdit(const std::string& why) { return why + ", so its cells cannot be edited."; }

bool IsBinaryType(TFieldType type) { return type == ftBytes || type == ftVarBytes || type == ftBlob; }

int FindColumn(const TResultTable& table, const std::string& column) {
  for (size_t i = 0; i < table.Columns.size(); ++i)
    if (SameText(table.Columns[i], column)) return static_cast<int>(i);
  return -1;
}

std::string Literal(const TUniConnection& connection, const TResultTable& table, int col, const std::string& text) {
  if (table.Binary[static_cast<size_t>(col)]) return TMysqlDBHelper().GetBinaryLiteral(text);
  return connection.QuoteLiteral(text);
}

// The column holds the text: found through the column's own comparison,
// which an index serves (a key's column).
std::string KeyMatch(const TUniConnection& connection, const TResultTable& table, int col, const std::string& text) {
  const std::string name = TMysqlDBHelper().QuoteName(table.Columns[static_cast<size_t>(col)]);
  if (table.Bit[static_cast<size_t>(col)]) return name + " = CAST(" + connection.QuoteLiteral(text) + " AS UNSIGNED)";
  return name + " = " + Literal(connection, table, col, text);
}

// The column holds exactly what was read. A text is compared as the bytes of
// the text the server gives for the column (in the connection's utf8mb4, as
// the row was read), so no collation's letter case or trailing blanks, and
// no conversion of a number or date, hides a change.
std::string ExactMatch(const TUniConnection& connection, const TResultTable& table, int col, const std::string& text,
                       bool null) {
  const size_t c = static_cast<size_t>(col);
  const std::string name = TMysqlDBHelper().QuoteName(table.Columns[c]);
  if (null) return name + " IS NULL";
  if (table.Binary[c] || table.Bit[c]) return KeyMatch(connection, table, col, text);
  return "CAST(CONVERT(" + name + " USING utf8mb4) AS BINARY) = _binary" + connection.QuoteLiteral(text);
}

// A value in a sentence: quoted, or its length when it is long.
std::string Shown(const std::string& text) {
  size_t characters = 0;
  for (unsigned char ch : text)
    if ((ch & 0xC0) != 0x80) ++characters;
  if (characters <= 40) return "\"" + text + "\"";
  return std::to_string(characters) + " characters";
}

// The row by its key as the edit leaves it; the columns of the result.
std::string BuildRowReadBack(const TUniConnection& connection, const TResultTable& table, const TRowEdit& edit) {
  const TMysqlDBHelper dialect;
  std::string sql = "SELECT ";
  for (size_t i = 0; i < table.Columns.size(); ++i) sql += (i ? ", " : "") + dialect.QuoteName(table.Columns[i]);
  sql += " FROM " + dialect.GetExactTableName(table.Schema, table.Table);
  for (size_t i = 0; i < table.Key.size(); ++i) {
    const int col = table.Key[i];
    const std::string* value = &edit.Values[static_cast<size_t>(col)];
    for (const auto& [changed, text] : edit.Changes)
      if (changed == col) value = &text;
    sql += (i ? " AND " : " WHERE ") + KeyMatch(connection, table, col, *value);
  }
  return sql;
}

// Reads the row back into the post; false when the key finds no single row.
bool ReadRowBack(TUniConnection& connection, const TResultTable& table, const TRowEdit& edit, TRowPost& post) {
  TUniQuery query(&connection);
  query.TrimFixedChar = false;
  query.SQL = BuildRowReadBack(connection, table, edit);
  query.Open();
  if (query.Eof()) return false;
  for (int c = 0; c < query.FieldCount(); ++c) {
    const TField& field = query.Fields(c);
    const bool null = field.IsNull();
    post.Values.push_back(table.Binary[static_cast<size_t>(c)] && !null ? BytesToHex(field.AsStringView())
                                                                        : field.AsString());
    post.Nulls.push_back(null);
  }
  query.Next();
  if (!query.Eof()) {
    post.Values.clear();
    post.Nulls.clear();
    return false;
  }
  return true;
}

// A number written plainly ("-012.50"): its digits without the zeros that
// tell nothing ("-12.5"); empty for any other text.
std::string PlainNumber(const std::string& text) {
  size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
  const size_t point = text.find('.');
  std::string whole = text.substr(i, point == std::string::npos ? std::string::npos : point - i);
  std::string part = point == std::string::npos ? std::string() : text.substr(point + 1);
  if (whole.empty() && part.empty()) return {};
  for (const std::string* digits : {&whole, &part})
    for (char ch : *digits)
      if (ch < '0' || ch > '9') return {};
  whole.erase(0, whole.find_first_not_of('0'));
  part.erase(part.find_last_not_of('0') + 1);
  if (whole.empty() && part.empty()) return "0";
  return (text[0] == '-' ? "-" : "") + (whole.empty() ? "0" : whole) + (part.empty() ? "" : "." + part);
}

// The server holds the text typed: the same text, or, in a column of
// numbers, the same number written otherwise ("2.50" for "2.5").
bool HoldsAsTyped(const TResultTable& table, int col, const std::string& held, const std::string& typed) {
  if (held == typed) return true;
  if (!table.Number[static_cast<size_t>(col)]) return false;
  const std::string number = PlainNumber(held);
  return !number.empty() && number == PlainNumber(typed);
}

// What the server holds otherwise than typed; empty when it holds what was typed.
std::string ChangedByServer(const TResultTable& table, const TRowEdit& edit, const TRowPost& post) {
  std::string changed;
  for (const auto& [col, text] : edit.Changes) {
    const size_t c = static_cast<size_t>(col);
    if (!post.Nulls[c] && HoldsAsTyped(table, col, post.Values[c], text)) continue;
    if (!changed.empty()) changed += ", ";
    changed += Quoted(table.Columns[c]) + " as " + (post.Nulls[c] ? std::string("NULL") : Shown(post.Values[c])) +
               " (typed " + Shown(text) + ")";
  }
  return changed;
}

// A token of a statement: a word (a name or a keyword, bare or quoted in
// backticks), a string or a mark.
struct TToken {
  enum TKind { Word, QuotedWord, String, Mark } Kind;
  std::string Text;  // a word's name (without its backticks), a mark's character
};

bool IsWordByte(unsigned char ch) { return std::isalnum(ch) || ch == '_' || ch == '$' || ch >= 0x80; }

// The statement's tokens as a session of that quoting reads them; comments
// are passed over, the text of an executable comment ("/*!...*/") is read as
// statement text.
std::vector<TToken> Tokens(const std::string& sql, TSqlQuoting quoting) {
  std::vector<TToken> tokens;
  const size_t n = sql.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char ch = static_cast<unsigned char>(sql[i]);
    if (std::isspace(ch)) {
      ++i;
    } else if (ch == '#' || (ch == '-' && sql.compare(i, 2, "--") == 0 &&
                             (i + 2 >= n || std::isspace(static_cast<unsigned char>(sql[i + 2]))))) {
      while (i < n && sql[i] != '\n' && sql[i] != '\r') ++i;
    } else if (sql.compare(i, 3, "/*!") == 0 || sql.compare(i, 4, "/*M!") == 0) {
      i += sql[i + 2] == 'M' ? 4 : 3;
      while (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
    } else if (sql.compare(i, 2, "/*") == 0) {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (sql.compare(i, 2, "*/") == 0) {
      i += 2;  // the end of an executable comment
    } else if (ch == '\'' || ch == '"' || ch == '`') {
      const bool name = ch == '`' || (ch == '"' && quoting.AnsiQuotes);
      const bool escapes = !name && !quoting.NoBackslashEscapes;
      std::string text;
      size_t j = i + 1;
      for (; j < n; ++j) {
        if (sql[j] == '\\' && escapes && j + 1 < n) {
          text += sql[++j];
        } else if (sql[j] == static_cast<char>(ch)) {
          if (j + 1 < n && sql[j + 1] == static_cast<char>(ch)) {
            text += sql[++j];
          } else {
            break;
          }
        } else {
          text += sql[j];
        }
      }
      tokens.push_back({name ? TToken::QuotedWord : TToken::String, text});
      i = j + 1;
    } else if (IsWordByte(ch)) {
      size_t j = i;
      while (j < n && IsWordByte(static_cast<unsigned char>(sql[j]))) ++j;
      tokens.push_back({TToken::Word, sql.substr(i, j - i)});
      i = j;
    } else {
      tokens.push_back({TToken::Mark, std::string(1, static_cast<char>(ch))});
      ++i;
    }
  }
  return tokens;
}

bool IsName(const TToken& token) { return token.Kind == TToken::Word || token.Kind == TToken::QuotedWord; }
bool IsKeyword(const TToken& token, const char* word) {
  return token.Kind == TToken::Word && SameText(token.Text, word);
}
bool IsMark(const TToken& token, char mark) { return token.Kind == TToken::Mark && token.Text[0] == mark; }

// How the statement reads the table: the times it names it as a table it
// reads (after FROM or JOIN, or a comma of a FROM list), whether the name is
// also the name of a derived table or a common table expression, and
// whether the SELECT that reads it reads other tables beside it (a join).
struct TTableReads {
  int Reads = 0;
  bool Derived = false;
  bool Joined = false;
};

TTableReads ReadsOfTable(const std::string& sql, const std::string& schema, const std::string& table,
                         TSqlQuoting quoting) {
  const std::vector<TToken> t = Tokens(sql, quoting);
  const size_t n = t.size();
  TTableReads reads;
  // Per depth of brackets: within a FROM list, and which SELECT.
  std::vector<bool> fromList{false};
  std::vector<int> select{0};
  int selects = 0;
  std::map<int, int> items;  // per SELECT: the tables and derived tables it reads
  int readIn = -1;           // the SELECT that reads the table
  auto startsItem = [&](size_t i) {
    if (i == 0) return false;
    const TToken& previous = t[i - 1];
    return IsKeyword(previous, "FROM") || IsKeyword(previous, "JOIN") || IsKeyword(previous, "STRAIGHT_JOIN") ||
           (IsMark(previous, ',') && fromList.back());
  };
  for (size_t i = 0; i < n; ++i) {
    if (startsItem(i) && (IsName(t[i]) || IsMark(t[i], '('))) {
      ++items[select.back()];
      if (IsName(t[i])) {
        // "name" or "database.name".
        std::string database = schema;
        size_t last = i;
        if (i + 2 < n && IsMark(t[i + 1], '.') && IsName(t[i + 2])) {
          database = t[i].Text;
          last = i + 2;
        }
        if (SameText(t[last].Text, table) && SameText(database, schema)) {
          ++reads.Reads;
          readIn = select.back();
        }
        i = last;
        continue;
      }
    }
    if (IsMark(t[i], '(')) {
      fromList.push_back(false);
      select.push_back(select.back());
      continue;
    }
    if (IsMark(t[i], ')')) {
      if (fromList.size() > 1) {
        fromList.pop_back();
        select.pop_back();
      }
      continue;
    }
    if (IsKeyword(t[i], "SELECT")) select.back() = ++selects;
    if (IsKeyword(t[i], "FROM") || IsKeyword(t[i], "JOIN") || IsKeyword(t[i], "STRAIGHT_JOIN")) {
      fromList.back() = true;
      continue;
    }
    for (const char* end : {"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "WINDOW",
                            "ON", "USING", "INTO", "FOR", "LOCK", "PROCEDURE", "RETURNING", "SELECT"})
      if (IsKeyword(t[i], end)) fromList.back() = false;
    if (!IsName(t[i]) || !SameText(t[i].Text, table)) continue;
    if (i + 1 < n && IsMark(t[i + 1], '.')) continue;  // "table.column", or a database's name
    // "(...) name" and "(...) AS name": a derived table.
    if (i >= 1 && (IsMark(t[i - 1], ')') || (IsKeyword(t[i - 1], "AS") && i >= 2 && IsMark(t[i - 2], ')')))) {
      reads.Derived = true;
      continue;
    }
    // "name AS (" and "name (columns) AS (": a common table expression.
    size_t after = i + 1;
    if (after < n && IsMark(t[after], '(')) {
      while (after < n && !IsMark(t[after], ')')) ++after;
      ++after;
    }
    if (after + 1 < n && IsKeyword(t[after], "AS") && IsMark(t[after + 1], '(')) reads.Derived = true;
  }
  reads.Joined = readIn >= 0 && items[readIn] > 1;
  return reads;
}

// The key found by the table's name is a key of the table the statement
// read, as the result's own description tells it: a temporary table of the
// session that read it hides the database's table of that name from the
// statement, while the window's lookups, beside that session, see the
// database's. The key's columns are non-null there and show as columns of
// its primary key, or of a unique key (of its own where it is one column);
// the columns shown as the primary key's are those of the database table's
// primary key that the result holds (of one of its unique keys, or none,
// where it has no primary key: the server takes a unique key of non-null
// columns as the primary key of a table without one).
bool ReadTableHasKey(const TResultTable& table, const std::vector<std::vector<int>>& primaries) {
  const size_t n = table.Columns.size();
  if (table.ReadPrimaryKey.size() != n || table.ReadUniqueKey.size() != n || table.ReadPartOfKey.size() != n ||
      table.ReadNotNull.size() != n)
    return false;
  std::vector<int> primary;
  for (size_t c = 0; c < n; ++c)
    if (table.ReadPrimaryKey[c]) primary.push_back(static_cast<int>(c));
  bool known = false;
  for (std::vector<int> candidate : primaries) {
    std::sort(candidate.begin(), candidate.end());
    known = known || candidate == primary;
  }
  if (!known) return false;
  for (int col : table.Key) {
    const size_t c = static_cast<size_t>(col);
    if (!table.ReadNotNull[c]) return false;
    if (!table.ReadPrimaryKey[c] && (table.Key.size() == 1 ? !table.ReadUniqueKey[c] : !table.ReadPartOfKey[c]))
      return false;
  }
  return true;
}

// The WHERE of the row: the key finds it; then every column must hold
// exactly what was read.
std::string RowWhere(const TUniConnection& connection, const TResultTable& table, const TRowEdit& edit) {
  std::string where;
  for (int col : table.Key) {
    where += where.empty() ? " WHERE " : " AND ";
    where += KeyMatch(connection, table, col, edit.Values[static_cast<size_t>(col)]);
  }
  for (int col = 0; col < static_cast<int>(table.Columns.size()); ++col) {
    const size_t c = static_cast<size_t>(col);
    // A key's binary or bit column is compared exactly already.
    const bool exactKey = (table.Binary[c] || table.Bit[c]) &&
                          std::find(table.Key.begin(), table.Key.end(), col) != table.Key.end();
    if (exactKey) continue;
    where += where.empty() ? " WHERE " : " AND ";
    where += ExactMatch(connection, table, col, edit.Values[c], edit.Nulls[c]);
  }
  return where;
}

// The rows that hold what the edit read, counted with a locking read (the
// rows found stay locked for the transaction, where the engine locks rows).
int64_t CountRowsAsRead(TUniConnection& connection, const TResultTable& table, const TRowEdit& edit) {
  const std::string count = connection.QueryFirstValue("SELECT COUNT(*) FROM " +
                                                       TMysqlDBHelper().GetExactTableName(table.Schema, table.Table) +
                                                       RowWhere(connection, table, edit) + " FOR UPDATE");
  int64_t n = -1;
  std::from_chars(count.data(), count.data() + count.size(), n);
  return n;
}

std::string NotOneRowText(int64_t found) {
  return found <= 0 ? std::string(kRowNotFoundText)
                    : "No row was changed: the row was found " + std::to_string(found) + " times.";
}

}  // namespace

std::string TResultTable::CellReason(int col) const {
  if (!ReadOnlyReason.empty()) return ReadOnlyReason;
  if (col < 0 || static_cast<size_t>(col) >= CellReasons.size()) return {};
  return CellReasons[static_cast<size_t>(col)];
}

TSqlQuoting TSqlQuoting::OfSqlMode(const std::string& sqlMode) {
  TSqlQuoting quoting;
  quoting.Known = true;
  size_t start = 0;
  while (start <= sqlMode.size()) {
    const size_t end = std::min(sqlMode.find(',', start), sqlMode.size());
    const std::string mode = sqlMode.substr(start, end - start);
    // ANSI and ORACLE name the modes they stand for too.
    if (SameText(mode, "ANSI_QUOTES") || SameText(mode, "ANSI") || SameText(mode, "ORACLE")) quoting.AnsiQuotes = true;
    if (SameText(mode, "NO_BACKSLASH_ESCAPES")) quoting.NoBackslashEscapes = true;
    start = end + 1;
  }
  return quoting;
}

TResultTable DescribeResultTable(const std::vector<TFieldOrigin>& origins, const std::vector<TFieldType>& types,
                                 const std::string& sql, TSqlQuoting quoting) {
  TResultTable table;
  if (origins.empty()) {
    table.ReadOnlyReason = "The result has no columns, so its cells cannot be edited.";
    return table;
  }
  for (size_t i = 0; i < origins.size(); ++i) {
    const TFieldOrigin& o = origins[i];
    if (o.Table.empty() || o.Column.empty()) {
      table.ReadOnlyReason = "The column " + Quoted(o.Name) + " is computed, so the result's cells cannot be edited.";
      return table;
    }
    if (i == 0) {
      table.Schema = o.Schema;
      table.Table = o.Table;
    } else if (o.Schema != table.Schema || o.Table != table.Table) {
      table.ReadOnlyReason = CannotEdit("The result comes from more than one table");
      return table;
    } else if (o.Alias != origins[0].Alias) {
      table.ReadOnlyReason = CannotEdit("The statement reads the table " + Quoted(o.Table) +
                                        " more than once (joined with itself, or in a subquery)");
      return table;
    }
    if (FindColumn(table, o.Column) >= 0) {
      table.ReadOnlyReason = CannotEdit("The result holds the column " + Quoted(o.Column) + " twice");
      return table;
    }
    if (o.Float) {
      table.ReadOnlyReason = "The column " + Quoted(o.Column) +
                             " is a FLOAT, whose text is not its exact value, so the result's cells cannot be edited.";
      return table;
    }
    table.Columns.push_back(o.Column);
    table.ReadPrimaryKey.push_back(o.PrimaryKey);
    table.ReadUniqueKey.push_back(o.UniqueKey);
    table.ReadPartOfKey.push_back(o.PartOfKey);
    table.ReadNotNull.push_back(o.NotNull);
    const bool binary = i < types.size() && IsBinaryType(types[i]);
    table.Binary.push_back(binary);
    table.Bit.push_back(o.Bit);
    table.Number.push_back(i < types.size() && IsNumericFieldType(types[i]));
    table.CellReasons.push_back(binary || o.Bit ? "The column " + Quoted(o.Column) +
                                                      " holds binary data, which the grid does not edit."
                                                : std::string());
  }
  // The server names a derived table or a common table expression as the
  // columns' table: the statement itself must read the table, by that name,
  // once, read with the session's quoting. Names compare without regard to
  // letter case (as the server compares them with lower_case_table_names),
  // so that a second read of the table never passes for another table's.
  // Where the quoting is not known, it takes edits only where it reads the
  // table once, alone, under each rule. (A SET STATEMENT sql_mode = ... FOR
  // does not change how its statement is read: the server reads it whole
  // first, with the session's sql_mode.)
  std::vector<TSqlQuoting> rules;
  if (quoting.Known) {
    rules.push_back(quoting);
  } else {
    for (const bool ansiQuotes : {false, true})
      for (const bool noBackslashEscapes : {false, true})
        rules.push_back(TSqlQuoting{true, ansiQuotes, noBackslashEscapes});
  }
  TTableReads reads;
  for (const TSqlQuoting& rule : rules) {
    const TTableReads read = ReadsOfTable(sql, table.Schema, table.Table, rule);
    if (read.Derived || read.Reads == 0)
      reads.Derived = true;
    else
      reads.Reads = std::max(reads.Reads, read.Reads);
    reads.Joined = reads.Joined || read.Joined;
  }
  if (reads.Derived || reads.Reads == 0) {
    table.ReadOnlyReason = CannotEdit("The result comes from " + Quoted(table.Table) +
                                      ", which the statement does not read as a table of the database (a derived "
                                      "table or a common table expression)");
    return table;
  }
  if (reads.Reads > 1) {
    table.ReadOnlyReason = CannotEdit("The statement reads the table " + Quoted(table.Table) +
                                      " more than once (joined with itself, or in a subquery)");
    return table;
  }
  if (reads.Joined) {
    table.ReadOnlyReason = CannotEdit("The result comes from a join of " + Quoted(table.Table) +
                                      " with other tables, which may show a row of it more than once");
    return table;
  }
  table.Pending = true;
  return table;
}

void ReadResultTableKey(TUniConnection& connection, TResultTable& table) {
  table.Pending = false;
  const std::string schema = connection.QuoteLiteral(table.Schema);
  const std::string name = connection.QuoteLiteral(table.Table);
  TUniQuery kind(&connection);
  kind.SQL = "select TABLE_TYPE from information_schema.TABLES where TABLE_SCHEMA = " + schema +
             " and TABLE_NAME = " + name;
  kind.Open();
  const std::string type = kind.Eof() ? std::string() : kind.Fields(0).AsString();
  kind.Close();
  if (type.empty()) {
    // A derived table of the statement, a temporary table.
    table.ReadOnlyReason = CannotEdit("The result comes from " + Quoted(table.Table) +
                                      ", which is no table of the database");
    return;
  }
  if (type.find("VIEW") != std::string::npos) {
    table.ReadOnlyReason = CannotEdit("The result comes from the view " + Quoted(table.Table));
    return;
  }
  // Columns the server computes from others take no value.
  TUniQuery generated(&connection);
  generated.SQL = "select COLUMN_NAME from information_schema.COLUMNS where TABLE_SCHEMA = " + schema +
                  " and TABLE_NAME = " + name + " and (EXTRA like '%GENERATED%' or EXTRA in ('VIRTUAL', 'PERSISTENT'))";
  generated.Open();
  for (; !generated.Eof(); generated.Next()) {
    const int col = FindColumn(table, generated.Fields(0).AsString());
    if (col >= 0 && table.CellReasons[static_cast<size_t>(col)].empty())
      table.CellReasons[static_cast<size_t>(col)] =
          "The column " + Quoted(table.Columns[static_cast<size_t>(col)]) +
          " is generated by the server from other columns, so its cells cannot be edited.";
  }
  generated.Close();
  // Every unique key of the table, the primary key first, as its columns.
  // STATISTICS names each key column's nullability itself: a join with
  // COLUMNS would make the server read the definition of every table of every
  // database (it looks up only by constants), and stumble over those being
  // changed meanwhile.
  TUniQuery keys(&connection);
  keys.SQL = "select INDEX_NAME, COLUMN_NAME, NULLABLE from information_schema.STATISTICS where TABLE_SCHEMA = " +
             schema + " and TABLE_NAME = " + name +
             " and NON_UNIQUE = 0 order by INDEX_NAME <> 'PRIMARY', INDEX_NAME, SEQ_IN_INDEX";
  keys.Open();
  std::vector<std::string> order;
  std::map<std::string, std::vector<int>> columns;
  std::map<std::string, bool> usable;
  for (; !keys.Eof(); keys.Next()) {
    const std::string index = keys.Fields(0).AsString();
    if (!columns.count(index)) {
      order.push_back(index);
      usable[index] = true;
    }
    const int col = keys.Fields(1).IsNull() ? -1 : FindColumn(table, keys.Fields(1).AsString());
    const bool nullable = keys.Fields(2).IsNull() || !keys.Fields(2).AsString().empty();
    // A key column the result lacks, or one that may be NULL, does not find the row.
    if (col < 0 || nullable)
      usable[index] = false;
    else
      columns[index].push_back(col);
  }
  keys.Close();
  for (const std::string& index : order)
    if (usable[index]) {
      table.Key = columns[index];
      std::vector<std::vector<int>> primaries;
      if (columns.count("PRIMARY")) {
        primaries.push_back(columns["PRIMARY"]);
      } else {
        primaries.emplace_back();
        for (const std::string& other : order) primaries.push_back(columns[other]);
      }
      if (!ReadTableHasKey(table, primaries)) {
        table.Key.clear();
        table.ReadOnlyReason = CannotEdit(
            "The statement read a table " + Quoted(table.Table) +
            " whose keys are not those of the database's table of that name (a temporary table of this "
            "window's session, which the window cannot look at)");
      }
      return;
    }
  table.ReadOnlyReason = CannotEdit(
      "The table " + Quoted(table.Table) +
      " has no primary key or unique key of non-null columns that the result holds whole");
}

std::string BuildRowUpdate(const TUniConnection& connection, const TResultTable& table, const TRowEdit& edit) {
  const TMysqlDBHelper dialect;
  std::string sql = "UPDATE " + dialect.GetExactTableName(table.Schema, table.Table) + " SET ";
  for (size_t i = 0; i < edit.Changes.size(); ++i) {
    const auto& [col, text] = edit.Changes[i];
    if (i) sql += ", ";
    sql += dialect.QuoteName(table.Columns[static_cast<size_t>(col)]) + " = " + Literal(connection, table, col, text);
  }
  // One row at most, whatever the table's keys (the rows were counted first).
  return sql + RowWhere(connection, table, edit) + " LIMIT 1";
}

TRowPost PostRowEdit(TUniConnection& connection, const TResultTable& table, const TRowEdit& edit, TPostScope scope) {
  TRowPost post;
  if (!table.Editable()) {
    post.Error = table.ReadOnlyReason;
    return post;
  }
  if (edit.Changes.empty()) return post;
  const std::string sql = BuildRowUpdate(connection, table, edit);
  if (scope == TPostScope::OpenTransaction) {
    try {
      connection.ExecSQL("SAVEPOINT kx_row_post");
      int64_t found = CountRowsAsRead(connection, table, edit);
      if (found == 1) {
        connection.ExecSQL(sql);
        found = connection.LastMatchedRows();
      }
      if (found != 1) {
        connection.ExecSQL("ROLLBACK TO SAVEPOINT kx_row_post");
        post.Error = NotOneRowText(found);
        return post;
      }
      std::string note;
      if (!ReadRowBack(connection, table, edit, post))
        note =
            "The server holds the row's key otherwise than typed, so the grid could not read it back: run the "
            "statement again to see it and to edit it.";
      else if (const std::string changed = ChangedByServer(table, edit, post); !changed.empty())
        note = "The server holds " + changed + ".";
      connection.ExecSQL("RELEASE SAVEPOINT kx_row_post");
      post.Note = std::string(kIntoOpenTransactionText) + (note.empty() ? "" : " " + note);
      return post;
    } catch (const std::exception& e) {
      post = TRowPost();
      post.Error = e.what();
      const auto* error = dynamic_cast<const EDatabaseError*>(&e);
      // The answer to a failing statement does not say whether the
      // transaction is still open: the server is asked.
      if ((error && EndsConnection(error->ErrorCode)) || !connection.RefreshServerStatus()) {
        post.SessionEnded = true;
        post.TransactionLost = true;
      } else if (!connection.ServerInTransaction()) {
        post.TransactionLost = true;  // rolled back whole: no savepoint is left
      } else {
        try {
          connection.ExecSQL("ROLLBACK TO SAVEPOINT kx_row_post");
        } catch (const std::exception&) {
          // The statement left nothing to undo.
        }
      }
      return post;
    }
  }
  // Under table locks nothing starts a transaction (START TRANSACTION would
  // release the locks): what the statements begin with autocommit off is
  // ended by COMMIT or ROLLBACK, which leave the locks held.
  const bool locked = scope == TPostScope::TableLocks;
  const auto end = [&](bool commit) {
    if (locked && !connection.ServerInTransaction()) return;
    commit ? connection.Commit() : connection.Rollback();
  };
  try {
    if (!locked) connection.StartTransaction();
    int64_t found = CountRowsAsRead(connection, table, edit);
    if (found == 1) {
      connection.ExecSQL(sql);
      found = connection.LastMatchedRows();
    }
    if (found != 1) {
      end(false);
      post.Error = NotOneRowText(found);
      return post;
    }
    if (!ReadRowBack(connection, table, edit, post))
      post.Note =
          "The row was written, but the server holds its key otherwise than typed, so the grid could not read it "
          "back: run the statement again to see it and to edit it.";
    else if (const std::string changed = ChangedByServer(table, edit, post); !changed.empty())
      post.Note = "The row was written; the server holds " + changed + ".";
    end(true);
    return post;
  } catch (const std::exception& e) {
    post = TRowPost();
    post.Error = e.what();
    const auto* error = dynamic_cast<const EDatabaseError*>(&e);
    if (error && EndsConnection(error->ErrorCode)) {
      post.SessionEnded = true;  // nothing of the statement stayed
      return post;
    }
    try {
      if (locked && connection.RefreshServerStatus() && connection.ServerInTransaction())
        connection.Rollback();
      else if (!locked && connection.InTransaction())
        connection.Rollback();
    } catch (const std::exception&) {
      // The connection is gone: nothing of the statement stayed.
    }
    return post;
  }
}

std::vector<TKeyedRow> ReadRowsByKey(TUniConnection& connection, const TResultTable& table,
                                     const std::vector<std::vector<std::string>>& keys) {
  std::vector<TKeyedRow> rows(keys.size());
  if (table.Key.empty()) return rows;
  const TMysqlDBHelper dialect;
  std::string columns;
  for (size_t i = 0; i < table.Columns.size(); ++i) columns += ", " + dialect.QuoteName(table.Columns[i]);
  const std::string from = " FROM " + dialect.GetExactTableName(table.Schema, table.Table);
  // Each key looked up by itself (its own index lookup), its place in the
  // list going along with its row.
  constexpr size_t kKeysPerStatement = 200;
  for (size_t first = 0; first < keys.size(); first += kKeysPerStatement) {
    std::string sql;
    const size_t end = std::min(keys.size(), first + kKeysPerStatement);
    for (size_t k = first; k < end; ++k) {
      if (keys[k].size() != table.Key.size()) continue;
      sql += (sql.empty() ? "SELECT " : " UNION ALL SELECT ") + std::to_string(k) + columns + from;
      for (size_t i = 0; i < table.Key.size(); ++i)
        sql += (i ? " AND " : " WHERE ") + KeyMatch(connection, table, table.Key[i], keys[k][i]);
    }
    if (sql.empty()) continue;
    TUniQuery query(&connection);
    query.TrimFixedChar = false;
    query.SQL = sql;
    query.Open();
    for (; !query.Eof(); query.Next()) {
      const std::string_view place = query.Fields(0).AsStringView();
      size_t k = rows.size();
      std::from_chars(place.data(), place.data() + place.size(), k);
      if (k >= rows.size()) continue;
      TKeyedRow& row = rows[k];
      row.Found = true;
      row.Values.clear();
      row.Nulls.clear();
      for (int c = 1; c < query.FieldCount(); ++c) {
        const TField& field = query.Fields(c);
        const bool null = field.IsNull();
        row.Values.push_back(table.Binary[static_cast<size_t>(c - 1)] && !null ? BytesToHex(field.AsStringView())
                                                                               : field.AsString());
        row.Nulls.push_back(null);
      }
    }
  }
  return rows;
}
