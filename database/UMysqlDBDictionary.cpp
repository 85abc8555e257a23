/*
 * Reads MySQL catalogue data from INFORMATION_SCHEMA through the dictionary's connection: schema
 * names, a table's column types, and a full table description covering columns, nullability,
 * auto-increment, defaults, primary key and indexes. Results are TStringList entries of the form
 * name=value, keyed by column or index name, with flags written as "-1" or "0". Column defaults
 * are passed through NormalizeColumnDefault, which strips SQL quoting and escapes so a default
 * reads as its plain value.
 */
#include "database/UMysqlDBDictionary.h"

#include "foundation/ULog.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/StrUtils.h"

KX_REGISTER_CLASS(UMysqlDBDictionary, TMysqlDBDictionary);

std::string NormalizeColumnDefault(const TField& columnDefault) {
  // A null field and the text NULL both give an empty default, so "no default" and "default NULL"
  // look the same.
  if (columnDefault.IsNull()) return {};
  const std::string text = columnDefault.AsString();
  if (text == "NULL") return {};
  // Only text wrapped in single quotes is unescaped; other text, such as CURRENT_TIMESTAMP or 0,
  // is returned as it is.
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      char c = text[i];
      // Requiring i + 2 < size keeps the closing quote out of a doubled quote or an escape; for
      // example 'it''s' gives it's.
      if (c == '\'' && i + 2 < text.size() && text[i + 1] == '\'') {
        out += '\'';
        ++i;
      } else if (c == '\\' && i + 2 < text.size()) {
        char n = text[++i];
        switch (n) {
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case '0': out += '\0'; break;
          case 'Z': out += '\x1a'; break;
          // Any other escaped character is taken literally, so a doubled backslash gives one
          // backslash.
          default: out += n;
        }
      } else {
        out += c;
      }
    }
    return out;
  }
  return text;
}

std::unique_ptr<TStringList> TMysqlDBDictionary::GetSchemaNames() {
  auto result = std::make_unique<TStringList>();
  TUniQuery q(FConnection);
  q.SQL = "select SCHEMA_NAME from INFORMATION_SCHEMA.SCHEMATA order by SCHEMA_NAME";
  q.Open();
  for (; !q.Eof(); q.Next()) result->Add(q.FieldByName("SCHEMA_NAME").AsString());
  return result;
}

std::string TMysqlDBDictionary::GetDefaultSchema() { return FConnection->Database; }

std::unique_ptr<TStringList> TMysqlDBDictionary::GetTableNames(const std::string& schema) {
  return GetTableList(schema, "BASE TABLE");
}

std::unique_ptr<TStringList> TMysqlDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table) {
  TLog::Global()->Info("TMysqlDBDictionary.GetDBFieldTypes: " + schema + "." + table);
  auto result = std::make_unique<TStringList>();
  TUniQuery q(FConnection);
  q.SQL = "SELECT COLUMN_NAME, COLUMN_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA=" +
          FConnection->QuoteLiteral(schema) + " and TABLE_NAME =" + FConnection->QuoteLiteral(table) +
          " ORDER BY ORDINAL_POSITION";
  q.Open();
  for (; !q.Eof(); q.Next())
    result->Add(q.FieldByName("COLUMN_NAME").AsString() + "=" + LowerCase(q.FieldByName("COLUMN_TYPE").AsString()));
  return result;
}

std::unique_ptr<TTableInfo> TMysqlDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
  TLog::Global()->Info("TMysqlDBDictionary.GetTableInfo: " + schema + "." + table);
  auto info = std::make_unique<TTableInfo>();
  info->Schema = schema;
  info->TableName = table;
  const std::string where = " WHERE TABLE_SCHEMA=" + FConnection->QuoteLiteral(schema) +
                            " and TABLE_NAME =" + FConnection->QuoteLiteral(table);
  TUniQuery q(FConnection);
  q.SQL =
      "SELECT COLUMN_NAME, DATA_TYPE, COLUMN_DEFAULT, IS_NULLABLE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION,"
      " NUMERIC_SCALE, EXTRA FROM INFORMATION_SCHEMA.COLUMNS" +
      where + " ORDER BY ORDINAL_POSITION";
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const std::string column = q.FieldByName("COLUMN_NAME").AsString();
    std::string type = LowerCase(q.FieldByName("DATA_TYPE").AsString());
    // Decimal and numeric types get precision and scale, for example decimal(10,2); char, varchar,
    // enum and varbinary get CHARACTER_MAXIMUM_LENGTH, for example varchar(255); any other type
    // stays bare, for example int.
    if (type.find("decimal") != std::string::npos || type.find("numeric") != std::string::npos)
      type += "(" + q.FieldByName("NUMERIC_PRECISION").AsString() + "," + q.FieldByName("NUMERIC_SCALE").AsString() +
              ")";
    else if (type == "char" || type == "varchar" || type == "enum" || type == "varbinary")
      type += "(" + q.FieldByName("CHARACTER_MAXIMUM_LENGTH").AsString() + ")";
    info->ColumnNames.Add(column);
    info->ColumnTypes.Add(column + "=" + type);
    info->NotNullFlags.Add(column + "=" + (q.FieldByName("IS_NULLABLE").AsString() == "NO" ? "-1" : "0"));
    info->AutoIncrementFlags.Add(column + "=" + (q.FieldByName("EXTRA").AsString() == "auto_increment" ? "-1" : "0"));
    info->DefaultValues.Add(column + "=" + NormalizeColumnDefault(q.FieldByName("COLUMN_DEFAULT")));
  }
  // The same query object is reused with a new SQL text; ordering by SEQ_IN_INDEX keeps each
  // index's columns in key order.
  q.SQL = "SELECT INDEX_NAME,COLUMN_NAME,NON_UNIQUE  FROM INFORMATION_SCHEMA.STATISTICS " + where +
          " ORDER BY INDEX_NAME, SEQ_IN_INDEX";
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const std::string index = q.FieldByName("INDEX_NAME").AsString();
    const std::string column = q.FieldByName("COLUMN_NAME").AsString();
    // Primary-key columns are recorded only as flags and never enter IndexColumns or IndexKinds.
    if (index == "PRIMARY") {
      info->PrimaryKeyFlags.Add(column + "=-1");
      continue;
    }
    int i = info->IndexColumns.IndexOfName(index);
    // The first row of an index adds "idx=a", and each later row appends to it, giving "idx=a,b".
    if (i < 0)
      info->IndexColumns.Add(index + "=" + column);
    else
      info->IndexColumns.SetValueFromIndex(i, info->IndexColumns.ValueFromIndex(i) + "," + column);
    // This is set again on every row of the index, so the value from its last row is the one kept.
    info->IndexKinds.SetValue(index, q.FieldByName("NON_UNIQUE").AsString() == "0" ? "UNIQUE" : "NON_UNIQUE");
  }
  return info;
}
