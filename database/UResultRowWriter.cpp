#include "database/UResultRowWriter.h"

#include <algorithm>
#include <map>

#include "database/UMysqlDBHelper.h"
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
    table.Columns.push_back(o.Column);
    const bool binary = i < types.size() && IsBinaryType(types[i]);
    table.Binary.push_back(binary);
    table.Compared.push_back(!o.Approximate);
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
    // A key column the result lacks, one that may be NULL, or one whose
    // text names no exact value does not find the row.
    if (col < 0 || nullable || !table.Compared[static_cast<size_t>(col)])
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
  // The key first, then every other column that finds the row by its value.
  std::vector<int> where = table.Key;
  for (int col = 0; col < static_cast<int>(table.Columns.size()); ++col)
    if (table.Compared[static_cast<size_t>(col)] && std::find(where.begin(), where.end(), col) == where.end())
      where.push_back(col);
  for (size_t i = 0; i < where.size(); ++i) {
    const int col = where[i];
    const size_t c = static_cast<size_t>(col);
    sql += i ? " AND " : " WHERE ";
    sql += dialect.QuoteName(table.Columns[c]);
    sql += edit.Nulls[c] ? std::string(" IS NULL") : " = " + Literal(connection, table, col, edit.Values[c]);
  }
  return sql;
}

std::string PostRowEdit(TUniConnection& connection, const TResultTable& table, const TRowEdit& edit) {
  if (!table.Editable()) return table.ReadOnlyReason;
  if (edit.Changes.empty()) return {};
  const std::string sql = BuildRowUpdate(connection, table, edit);
  try {
    connection.StartTransaction();
    connection.ExecSQL(sql);
    const int64_t found = connection.LastMatchedRows();
    if (found != 1) {
      connection.Rollback();
      if (found <= 0) return kRowNotFoundText;
      return "No row was changed: the row was found " + std::to_string(found) + " times.";
    }
    connection.Commit();
    return {};
  } catch (const std::exception& e) {
    try {
      if (connection.InTransaction()) connection.Rollback();
    } catch (const std::exception&) {
      // The connection is gone: nothing of the statement stayed.
    }
    return e.what();
  }
}
