/*
 * Reads a connection's catalogue through TUniMetaData queries and turns the rows into name=value
 * string lists. SetConnection must come first: it keeps the connection and makes the provider's
 * helper, which quotes catalogue table names and decides whether a record count can be taken.
 * GetTableInfo gathers column names, formatted types, NOT NULL flags and defaults, then index
 * kinds and index columns through ReadIndexes, then ReadTableExtras. GetUniqueColumns reuses
 * ReadIndexes to pick single-column unique indexes. TUniDBDictionary adds table and view lists
 * filtered by catalogue, schema and type.
 */
#include "database/UDBDictionary.h"

#include "database/UDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBType.h"
#include "foundation/ULog.h"
#include "platform/rtl/StrUtils.h"

namespace {

// Keeps one entry per name and joins later values with commas. Adding "IX=a" and then "IX=b"
// leaves "IX=a,b", the form GetUniqueColumns looks for commas in.
void AppendValue(TStringList& list, const std::string& name, const std::string& value) {
  int i = list.IndexOfName(name);
  if (i < 0)
    list.Add(name + "=" + value);
  else
    list.SetValueFromIndex(i, list.ValueFromIndex(i) + "," + value);
}

// Text that does not parse as a boolean counts as false, just as a parsed false does.
bool IsTrueText(const std::string& text) {
  bool value = false;
  return TryStrToBool(text, value) && value;
}

}  // namespace

TDBDictionary::TDBDictionary() = default;
TDBDictionary::~TDBDictionary() = default;

// The connection is dereferenced at once, so it must not be null. The helper made here from its
// provider name serves GetFullTableName and CanGetRecordCount.
void TDBDictionary::SetConnection(TUniConnection* connection) {
  FConnection = connection;
  FDBHelper = TDBObjectFactory::CreateDBHelper(connection->ProviderName);
}

std::string TDBDictionary::GetProviderName() const { return FConnection->ProviderName; }

// The provider name is compared without regard to case: access, sqlite and dbf count as file
// databases, and any other name counts as a server.
bool TDBDictionary::IsServerDatabase() const {
  const std::string p = LowerCase(GetProviderName());
  return !(p == "access" || p == "sqlite" || p == "dbf");
}

std::string TDBDictionary::GetDatabaseName() const { return FConnection->Database; }

std::string TDBDictionary::GetFullTableName(const std::string& schema, const std::string& table) const {
  // Names from the catalogue: quoted as they are, never taken for quoted ones.
  return FDBHelper->GetCatalogTableName(schema, table);
}

std::string TDBDictionary::GetSelectAllSql(const std::string& schema, const std::string& table) const {
  return "select * from " + GetFullTableName(schema, table);
}

bool TDBDictionary::CanGetRecordCount(const std::string& sql) const {
  return FDBHelper->CanGetRecordCount(FConnection, sql);
}

// Names pass through unchanged here. The metadata restrictions and the log line of GetTableInfo go
// through this.
std::string TDBDictionary::NormalizeName(const std::string& name) { return name; }

void TDBDictionary::ReadTableExtras(const std::string&, const std::string&, TTableInfo&) {}

std::string TDBDictionary::GetDropTableSql(const std::string& schema, const std::string& table) {
  return "drop table " + GetFullTableName(schema, table);
}

// First pass: one kind per index name, UNIQUE or NON_UNIQUE, where a repeated name overwrites the
// earlier kind. Second pass: each index's columns are comma-joined in the order the metadata
// yields them.
void TDBDictionary::ReadIndexes(const std::string& schema, const std::string& table, TTableInfo& tableInfo) {
  TUniMetaData md(FConnection);
  md.MetaDataKind = "Indexes";
  md.Restrictions.SetValue("TABLE_SCHEMA", NormalizeName(schema));
  md.Restrictions.SetValue("TABLE_NAME", NormalizeName(table));
  md.Open();
  for (; !md.Eof(); md.Next()) {
    const std::string index = md.FieldByName("INDEX_NAME").AsString();
    tableInfo.IndexKinds.SetValue(index, IsTrueText(md.FieldByName("UNIQUE").AsString()) ? "UNIQUE" : "NON_UNIQUE");
  }
  md.MetaDataKind = "IndexColumns";
  md.Restrictions.Clear();
  md.Restrictions.SetValue("TABLE_SCHEMA", schema);
  md.Restrictions.SetValue("TABLE_NAME", table);
  md.Open();
  for (; !md.Eof(); md.Next())
    AppendValue(tableInfo.IndexColumns, md.FieldByName("INDEX_NAME").AsString(),
                md.FieldByName("COLUMN_NAME").AsString());
}

std::unique_ptr<TTableInfo> TDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
  TLog::Global()->Info("TDBDictionary.GetTableInfo: " + NormalizeName(schema) + "." + NormalizeName(table));
  auto info = std::make_unique<TTableInfo>();
  info->Schema = schema;
  info->TableName = table;
  TUniMetaData md(FConnection);
  md.MetaDataKind = "Columns";
  md.Restrictions.SetValue("TABLE_SCHEMA", NormalizeName(schema));
  md.Restrictions.SetValue("TABLE_NAME", NormalizeName(table));
  md.Open();
  for (; !md.Eof(); md.Next()) {
    const std::string column = md.FieldByName("COLUMN_NAME").AsString();
    std::string type = LowerCase(md.FieldByName("DATA_TYPE").AsString());
    const std::string length = md.FieldByName("DATA_LENGTH").AsString();
    // A decimal with precision 10 and scale 2 becomes "decimal(10,2)", and a varchar of length -1
    // becomes "varchar(MAX)". Types outside these branches keep only the lower-cased name.
    if (type == "decimal" || type == "numeric") {
      type += "(" + md.FieldByName("DATA_PRECISION").AsString() + "," + md.FieldByName("DATA_SCALE").AsString() + ")";
    } else if (type == "varchar" || type == "nvarchar" || type == "varchar2" || type == "nvarchar2" ||
               type == "vargraphic" || type == "varbinary") {
      type += "(" + (length == "-1" ? std::string("MAX") : length) + ")";
    } else if (type == "char" || type == "nchar") {
      type += "(" + length + ")";
    }
    info->ColumnNames.Add(column);
    info->ColumnTypes.Add(column + "=" + type);
    // NULLABLE "0" gives the flag "-1" (not null), and any other text gives "0".
    info->NotNullFlags.Add(column + "=" + (md.FieldByName("NULLABLE").AsString() == "0" ? "-1" : "0"));
    info->DefaultValues.Add(column + "=" + md.FieldByName("DEFAULT_VALUE").AsString());
  }
  ReadIndexes(schema, table, *info);
  ReadTableExtras(schema, table, *info);
  return info;
}

std::unique_ptr<TStringList> TDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table) {
  TLog::Global()->Info("TDBDictionary.GetDBFieldTypes: " + schema + "." + table);
  auto result = std::make_unique<TStringList>();
  TUniMetaData md(FConnection);
  md.MetaDataKind = "Columns";
  md.Restrictions.SetValue("TABLE_SCHEMA", NormalizeName(schema));
  md.Restrictions.SetValue("TABLE_NAME", NormalizeName(table));
  md.Open();
  for (; !md.Eof(); md.Next()) {
    std::string type = LowerCase(md.FieldByName("DATA_TYPE").AsString());
    // Unlike GetTableInfo, char and nchar share the length branch with varchar, varchar2 and
    // nvarchar2 get no length, and a length of -1 stays as it is.
    if (type == "decimal" || type == "numeric")
      type += "(" + md.FieldByName("DATA_PRECISION").AsString() + "," + md.FieldByName("DATA_SCALE").AsString() + ")";
    else if (type == "varchar" || type == "nvarchar" || type == "char" || type == "nchar" || type == "vargraphic" ||
             type == "varbinary")
      type += "(" + md.FieldByName("DATA_LENGTH").AsString() + ")";
    result->Add(md.FieldByName("COLUMN_NAME").AsString() + "=" + type);
  }
  return result;
}

// A column is listed only when a unique index covers it alone. An index whose column text has a
// comma, or has no columns, is skipped: indexes PK=id and UQ=a,b give just "id".
std::unique_ptr<TStringList> TDBDictionary::GetUniqueColumns(const std::string& schema, const std::string& table) {
  TTableInfo info;
  ReadIndexes(schema, table, info);
  auto result = std::make_unique<TStringList>();
  for (int i = 0; i < info.IndexKinds.Count(); ++i) {
    if (info.IndexKinds.ValueFromIndex(i) != "UNIQUE") continue;
    const std::string columns = info.IndexColumns.Values(info.IndexKinds.Names(i));
    if (!columns.empty() && columns.find(',') == std::string::npos) result->Add(columns);
  }
  return result;
}

// ------------------------------------------------------------ TUniDBDictionary

std::string TUniDBDictionary::GetConnectionDescription() { return GetConnectionText(*FConnection); }

// GetTableNames and GetViewNames pass "TABLE" or "VIEW" as the type. The catalogue is restricted
// to the connection's database.
std::unique_ptr<TStringList> TUniDBDictionary::GetTableList(const std::string& schema, const std::string& tableType) {
  auto result = std::make_unique<TStringList>();
  TUniMetaData md(FConnection);
  md.MetaDataKind = "Tables";
  md.Restrictions.SetValue("TABLE_CATALOG", FConnection->Database);
  md.Restrictions.SetValue("TABLE_SCHEMA", NormalizeName(schema));
  md.Restrictions.SetValue("TABLE_TYPE", tableType);
  md.Open();
  for (; !md.Eof(); md.Next()) result->Add(md.FieldByName("TABLE_NAME").AsString());
  return result;
}

std::unique_ptr<TStringList> TUniDBDictionary::GetTableNames(const std::string& schema) {
  return GetTableList(schema, "TABLE");
}

std::unique_ptr<TStringList> TUniDBDictionary::GetViewNames(const std::string& schema) {
  return GetTableList(schema, "VIEW");
}
