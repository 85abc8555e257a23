#include "engine/UTableSourceOptions.h"

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "database/USqlCreator.h"
#include "database/UUniDBReader.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/UApp.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "platform/db/ServerWait.h"
#include "platform/db/Uni.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

KX_REGISTER_CLASS(UTableSourceOptions, TTableSourceOptions);

TTableSourceOptions::TTableSourceOptions() {
  if (!SourceDBObjectFactory || !SourceDBConvertObjectFactory)
    throw Exception("TTableSourceOptions: no source database");
  FDBHelper = TDBObjectFactory::CreateDBHelper(SourceDBObjectFactory->GetProviderName());
  FSchemaOptions = std::make_unique<TSourceSchemaOptions>();
  FTableOptions = std::make_unique<TSourceTableOptions>();
  FTableOptions->FSchema = FSchemaOptions->FSchema;
  CreateParts();
}

TTableSourceOptions::~TTableSourceOptions() = default;

std::unique_ptr<TTableStruct> TTableSourceOptions::CreateTableStruct() {
  auto result = std::make_unique<TDBTableStruct>();
  result->SetDBObjectFactory(SourceDBObjectFactory);
  FDBTableStruct = result.get();
  return result;
}

std::unique_ptr<TDataReader> TTableSourceOptions::CreateDataReader() {
  std::unique_ptr<TUniDBReader> reader = SourceDBConvertObjectFactory->CreateDBReader();
  FDBReader = reader.get();
  return reader;
}

void TTableSourceOptions::SetSourceSchema(const std::string& schema) {
  FSchemaOptions->FSchema = schema;
  FTableOptions->FSchema = schema;
}

void TTableSourceOptions::SetSourceTable(const std::string& table) {
  FTableOptions->FTable = table;
  FItemName = table;
  FDefaultDestName = table;
}

namespace {

// A MySQL or MariaDB name (schema, table) holds at most 64 characters: a
// longer one names nothing on the server, and is refused before a statement
// is built from it (a huge one would only be copied, sent and echoed).
constexpr size_t kMaxServerNameLength = 64;

// Whether the server has an object of exactly that name (letter case and
// blanks as given): a schema (table empty), or a table or view of the schema
// (the connection's database when the schema is empty).
bool ServerHasName(TUniConnection& connection, const std::string& schema, const std::string& table) {
  TUniQuery query(&connection);
  query.SQL = table.empty() ? "SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA WHERE SCHEMA_NAME = " +
                                  connection.QuoteLiteral(schema)
                            : "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = " +
                                  (schema.empty() ? std::string("DATABASE()") : connection.QuoteLiteral(schema)) +
                                  " AND TABLE_NAME = " + connection.QuoteLiteral(table);
  query.UniDirectional = true;
  RunServerWait([&query] { query.Open(); });
  // The catalogue compares names regardless of letter case: the name is
  // taken only where it is spelt exactly so.
  const std::string& name = table.empty() ? schema : table;
  bool found = false;
  for (; !query.Eof() && !found; query.Next()) found = query.Fields(0).AsString() == name;
  query.Close();
  return found;
}

}  // namespace

void TTableSourceOptions::ResolveServerNames(bool lookUp) {
  const std::string& schema = GetSourceSchema();
  const std::string& table = GetSourceTable();
  const std::string of = schema + std::string(1, '\0') + table;
  if (of == FServerNamesOf) return;
  // A name longer than a server's names can be names nothing there (and is
  // refused before a statement is built from it).
  const auto blank = [](const std::string& name) {
    return Trim(name) != name && Utf8CharCount(name) <= kMaxServerNameLength;
  };
  const bool blankSchema = blank(schema), blankTable = blank(table);
  if (!lookUp && (blankSchema || blankTable)) {
    FServerSchema = Trim(schema);
    FServerTable = Trim(table);
    return;
  }
  TUniConnection* connection = SourceDBObjectFactory->GetConnection();
  FServerSchema = blankSchema && !(connection && ServerHasName(*connection, schema, "")) ? Trim(schema) : schema;
  FServerTable = blankTable && !(connection && ServerHasName(*connection, FServerSchema, table)) ? Trim(table) : table;
  FServerNamesOf = of;
}

std::string TTableSourceOptions::ServerSchema(bool lookUp) {
  ResolveServerNames(lookUp);
  return FServerSchema;
}

std::string TTableSourceOptions::ServerTable(bool lookUp) {
  ResolveServerNames(lookUp);
  return FServerTable;
}

std::string TTableSourceOptions::ServerTableSql() {
  ResolveServerNames(true);
  return FDBHelper->GetExactTableName(FServerSchema, FServerTable);
}

void TTableSourceOptions::ConfigReader(const std::string& sql) {
  FDBReader->SetSourceKind("Table");
  FDBReader->SetSchemaName(ServerSchema());
  FDBReader->SetTableName(ServerTable());
  FDBReader->SetSql(sql);
  FDBReader->SetSampleOpensRun(FRunFromSample);
  FItemName = GetSourceTable();
  FDefaultDestName = GetSourceTable();
}

std::string TTableSourceOptions::SampleSql() { return "select * from " + ServerTableSql(); }

void TTableSourceOptions::ConfigSampleReader() { ConfigReader(SampleSql()); }

void TTableSourceOptions::Refresh() {
  // The preparation of the run decides again whether the run reads from its sample.
  FRunFromSample = false;
  TSourceOptions::Refresh();
}

namespace {

void CheckServerName(const char* key, const std::string& name) {
  if (name.size() <= kMaxServerNameLength || Utf8CharCount(Trim(name)) <= kMaxServerNameLength) return;
  throw Exception("The name \"" + LogValueText(name) + "\" in the key \"" + key +
                  "\" is longer than a MySQL or MariaDB name can be (64 characters).");
}

}  // namespace

void TTableSourceOptions::BeforePrepareConvert() {
  CheckServerName("SourceSchema", GetSourceSchema());
  CheckServerName("SourceTable", GetSourceTable());
  // Nothing is shown before the rows are read, so one statement serves the
  // column list and the rows: "select *" is the run's statement when every
  // column is taken in the table's order.
  FRunFromSample = TApp::IsUnattended() && FSelectedColumns.IsEmpty() && FSelectedColumnNames.IsEmpty();
}

void TTableSourceOptions::CheckSourceThere() {
  CheckServerName("SourceSchema", GetSourceSchema());
  CheckServerName("SourceTable", GetSourceTable());
  TUniQuery query(SourceDBObjectFactory->GetConnection());
  query.SQL = SampleSql() + " where 1=0";
  query.UniDirectional = true;
  RunServerWait([&query] { query.Open(); });
  query.Close();
}

void TTableSourceOptions::ConfigDataReader() { ConfigReader(FRunFromSample ? SampleSql() : BuildSelectSql()); }

std::string TTableSourceOptions::BuildSelectSql() {
  return "select " + FDBHelper->QuoteNameList(GetSelectedColumnNames().ToVector()) + " from " + ServerTableSql();
}

TDataReader* TTableSourceOptions::DataReader() { return FDataReader.get(); }

void TTableSourceOptions::ApplyColumnsToTableStruct() {
  FDBTableStruct->Clear();
  FDBTableStruct->Schema = ServerSchema();
  FDBTableStruct->TableName = ServerTable();
  FDBTableStruct->FillStruct(&FSampleFields);
  if (!FOriginColumnNames.IsEmpty()) FDBTableStruct->SetColumnNames(GetSelectedColumnNames());
}

std::string TTableSourceOptions::SelectionSource() { return GetSourceSchema() + "\n" + GetSourceTable(); }

std::string TTableSourceOptions::SourceInMessages() { return "the table \"" + LogValueText(GetSourceTable()) + "\""; }

TStringList TTableSourceOptions::GetSelectedColumnNames() {
  if (FNamesFromOldKeys) return FSelectedColumnNames;
  return TSourceOptions::GetSelectedColumnNames();
}

std::string TTableSourceOptions::GetSourceDescription() {
  // Shown in a window too: the names the last look found, nothing looked up.
  std::string name = ServerTable(false);
  if (const std::string schema = ServerSchema(false); !schema.empty()) name = schema + "." + name;
  return "DB: " + SourceDBObjectFactory->GetDBLogon()->GetConnectionDescription() + ", Table: " + name;
}

std::string TTableSourceOptions::GetSourceName() { return ServerTable(); }

void TTableSourceOptions::SetSourceName(const std::string& name) { SetSourceTable(name); }

void TTableSourceOptions::SetParam(const std::string&, const std::string&) {}

std::string TTableSourceOptions::GetParam(const std::string&) { return {}; }

std::string TTableSourceOptions::GetLogInfo() {
  std::string result = TSourceOptions::GetLogInfo() + "\r\nSource Field Type:\r\n";
  result += GetFieldTypeNames()->Text();
  result += "\r\nSource Field DB Type:\r\n" + FDBTableStruct->DBFieldTypes.Text();
  return result;
}

void TTableSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToFile(fileName, section);
  FSchemaOptions->SaveToFile(fileName, section);
  FTableOptions->SaveToFile(fileName, section);
}

void TTableSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromFile(fileName, section);
  FSchemaOptions->LoadFromFile(fileName, section);
  FTableOptions->LoadFromFile(fileName, section);
  FTableOptions->FSchema = FSchemaOptions->FSchema;
  FTableOptions->FShowViews = FSchemaOptions->FShowViews;
  FItemName = GetSourceTable();
  FDefaultDestName = GetSourceTable();
  FNamesFromOldKeys = false;
  FNamesKey = "SelectedColumnNames";
  FHiddenView = false;
  // The schema's list was read for a window (never for an unattended run):
  // a table missing from it may be one of the views it leaves out.
  const TStringList& listed = FSchemaOptions->FItems;
  const std::string& table = GetSourceTable();
  if (!listed.IsEmpty() && !FSchemaOptions->FShowViews && !table.empty() && listed.IndexOf(table) < 0) {
    const std::unique_ptr<TStringList> views = FSchemaOptions->FDBObjectFactory->GetDBDictionary()->GetViewNames(
        GetSourceSchema());
    FHiddenView = views->IndexOf(table) >= 0;
    FHiddenViewName = table;
  }
  if (LowerCase(section) == "unload" && FSelectedColumnNames.IsEmpty()) {
    TMyIniFile ini(ExpandFileName(fileName));
    std::string names = ini.ReadString(section, "SelectedFields", "");
    FNamesKey = "SelectedFields";
    if (names.empty()) {
      names = ini.ReadString(section, "UnloadFields", "");
      FNamesKey = "UnloadFields";
      // The oldest key names the columns the statement selects; when it is
      // empty too, the selection is the one "Columns" gives (all columns
      // when that is empty as well), never an empty select list.
      FNamesFromOldKeys = !names.empty();
    }
    FSelectedColumnNames.Clear();
    if (!names.empty()) {
      FSelectedColumnNames.AddStrings(Split(names, ","));
      DequoteStrings(FSelectedColumnNames, '"');
    }
  }
  SelectionMadeHere();
  KeepFileSelection();
}

std::string TTableSourceOptions::NotShownText() {
  if (!FHiddenView) return {};
  return "The session's \"SourceTable\" names \"" + LogValueText(FHiddenViewName) +
         "\", a view: the table list shows views only when the session holds \"ShowViews=1\".";
}

bool TTableSourceOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TTableSourceOptions>(other);
  return FSchemaOptions->SameAs(o.FSchemaOptions.get()) && FTableOptions->SameAs(o.FTableOptions.get()) &&
         TSourceOptions::SameAs(other);
}
