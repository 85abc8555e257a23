#include "database/UResultRowWriter.h"

#include <algorithm>
#include <map>

#include "database/UDBType.h"
#include "database/UMysqlDBHelper.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/StrUtils.h"

const char* const kRowNotFoundText =
    "No row was changed: the row is no longer as it was read (changed or deleted on the server).";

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
  sql += " FROM " + dialect.GetFullTableName(table.Schema, table.Table);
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

}  // namespace

std::string TResultTable::CellReason(int col) const {
  if (!ReadOnlyReason.empty()) return ReadOnlyReason;
  if (col < 0 || static_cast<size_t>(col) >= CellReasons.size()) return {};
  return CellReasons[static_cast<size_t>(col)];
}

TResultTable DescribeResultTable(const std::vector<TFieldOrigin>& origins, const std::vector<TFieldType>& types) {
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
    const bool binary = i < types.size() && IsBinaryType(types[i]);
    table.Binary.push_back(binary);
    table.Bit.push_back(o.Bit);
    table.Number.push_back(i < types.size() && IsNumericFieldType(types[i]));
    table.CellReasons.push_back(binary || o.Bit ? "The column " + Quoted(o.Column) +
                                                      " holds binary data, which the grid does not edit."
                                                : std::string());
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
      return;
    }
  table.ReadOnlyReason = CannotEdit(
      "The table " + Quoted(table.Table) +
      " has no primary key or unique key of non-null columns that the result holds whole");
}

std::string BuildRowUpdate(const TUniConnection& connection, const TResultTable& table, const TRowEdit& edit) {
  const TMysqlDBHelper dialect;
  std::string sql = "UPDATE " + dialect.GetFullTableName(table.Schema, table.Table) + " SET ";
  for (size_t i = 0; i < edit.Changes.size(); ++i) {
    const auto& [col, text] = edit.Changes[i];
    if (i) sql += ", ";
    sql += dialect.QuoteName(table.Columns[static_cast<size_t>(col)]) + " = " + Literal(connection, table, col, text);
  }
  // The key finds the row; then every column must hold exactly what was read.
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
  return sql + where;
}

TRowPost PostRowEdit(TUniConnection& connection, const TResultTable& table, const TRowEdit& edit) {
  TRowPost post;
  if (!table.Editable()) {
    post.Error = table.ReadOnlyReason;
    return post;
  }
  if (edit.Changes.empty()) return post;
  const std::string sql = BuildRowUpdate(connection, table, edit);
  try {
    connection.StartTransaction();
    connection.ExecSQL(sql);
    const int64_t found = connection.LastMatchedRows();
    if (found != 1) {
      connection.Rollback();
      post.Error = found <= 0 ? std::string(kRowNotFoundText)
                              : "No row was changed: the row was found " + std::to_string(found) + " times.";
      return post;
    }
    if (!ReadRowBack(connection, table, edit, post))
      post.Note =
          "The row was written, but the server holds its key otherwise than typed, so the grid could not read it "
          "back: run the statement again to see it and to edit it.";
    else if (const std::string changed = ChangedByServer(table, edit, post); !changed.empty())
      post.Note = "The row was written; the server holds " + changed + ".";
    connection.Commit();
    return post;
  } catch (const std::exception& e) {
    try {
      if (connection.InTransaction()) connection.Rollback();
    } catch (const std::exception&) {
      // The connection is gone: nothing of the statement stayed.
    }
    post = TRowPost();
    post.Error = e.what();
    return post;
  }
}
