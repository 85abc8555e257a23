/*
 * Query source: the SQL and the schema it runs in. CreateDataReader must come before
 * ConfigDataReader, Logon and the sampling calls, because these use the reader it keeps.
 * CreateTableStruct must come before ApplyColumnsToTableStruct. Refresh, Preview and
 * DescribeBeforeRun each clear the sample, set up the reader, and take the result's columns as the
 * sample fields. ApplyColumnsToTableStruct passes those fields, or the selected subset, to the
 * table structure. The schema is saved under "SourceSchema" next to the query.
 */
#include "engine/UQuerySourceOptions.h"

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "database/UUniDBReader.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/USourceSchemaOptions.h"
#include "foundation/UMyIniFile.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

KX_REGISTER_CLASS(UQuerySourceOptions, TQuerySourceOptions);

TQuerySourceOptions::TQuerySourceOptions() : FQueryOptions(std::make_unique<TSourceQueryOptions>()) {
  // Both source factories are needed here and by the later reader and table calls.
  if (!SourceDBObjectFactory || !SourceDBConvertObjectFactory)
    throw Exception("TQuerySourceOptions: no source database");
  FItemName = "Data";
  FDefaultDestName = "Data";
  // The schema the main window shows (as the table sources start there),
  // else the logon's database.
  FSchema = SourceDBObjectFactory->GetDBDictionary()->GetCurrentSchema();
  if (FSchema.empty()) FSchema = LogonDatabase();
  CreateParts();
}

TQuerySourceOptions::~TQuerySourceOptions() = default;

std::unique_ptr<TTableStruct> TQuerySourceOptions::CreateTableStruct() {
  auto result = std::make_unique<TDBTableStruct>();
  result->SetDBObjectFactory(SourceDBObjectFactory);
  FDBTableStruct = result.get();
  return result;
}

std::unique_ptr<TDataReader> TQuerySourceOptions::CreateDataReader() {
  std::unique_ptr<TUniDBReader> reader = SourceDBConvertObjectFactory->CreateDBReader();
  // FDBReader does not own the reader; it stays valid while the caller keeps the returned object.
  FDBReader = reader.get();
  return reader;
}

void TQuerySourceOptions::ConfigDataReader() {
  std::string sql = Trim(FQueryOptions->FSql);
  // Only one trailing semicolon is removed: "select 1;;" becomes "select 1;".
  if (EndsStr(";", sql)) sql.pop_back();
  FDBReader->SetSourceKind("Query");
  FDBReader->SetDatabase(FSchema);
  FDBReader->SetSql(sql);
}

std::string TQuerySourceOptions::LogonDatabase() {
  TUniConnection* connection = SourceDBObjectFactory->GetConnection();
  return connection ? connection->Database : std::string();
}

const TUniConnection& TQuerySourceOptions::Logon() const {
  TUniConnection* connection = FDBReader->GetConnection();
  if (!connection) throw EDatabaseError("Connection is not defined");
  return *connection;
}

void TQuerySourceOptions::TakeColumns(const TResultColumns& columns) {
  FSampleFields = columns;
  // Names are added to FOriginColumnNames in result order.
  for (const auto& column : columns) FOriginColumnNames.Add(column.first);
}

void TQuerySourceOptions::Refresh() {
  ClearSample();
  ConfigDataReader();
  const std::string sql = FDBReader->GetSql();
  TResultColumns columns;
  // Describes the result's columns without reading rows.
  FColumnsKnown = FPreview.Describe(Logon(), FSchema, sql, columns);
  TakeColumns(columns);
  FSampleSql = sql;
  FSampleTaken = true;
}

void TQuerySourceOptions::Preview() {
  ClearSample();
  ConfigDataReader();
  const std::string sql = FDBReader->GetSql();
  TResultColumns columns;
  TSampleRows rows;
  // Reads at most kSampleRowCount rows. A query that cannot be described marks the columns unknown
  // and shows rows only at run. A query that would change data shows no rows.
  switch (FPreview.ReadFirstRows(Logon(), FSchema, sql, kSampleRowCount, columns, rows)) {
    case TQueryPreview::TRows::Read: break;
    case TQueryPreview::TRows::NotDescribed:
      FColumnsKnown = false;
      FRowsNotShown = kRowsOnlyAtRun;
      break;
    case TQueryPreview::TRows::ChangesData: FRowsNotShown = kChangesData; break;
  }
  TakeColumns(columns);
  FSampleRows = std::move(rows);
  FSampleSql = sql;
  FSampleTaken = true;
}

void TQuerySourceOptions::StopRead() { FPreview.Stop(); }

bool TQuerySourceOptions::DescribeBeforeRun(int destColumns, bool namesNeeded) {
  // With no selection, no destination columns and no names needed, nothing is described and false
  // is returned.
  if (SelectionKey().empty() && destColumns == 0 && !namesNeeded) return false;
  ClearSample();
  ConfigDataReader();
  TResultColumns columns;
  FColumnsKnown = FDBReader->DescribeColumns(columns);
  TakeColumns(columns);
  // A selection that the columns can not hold is the item's to refuse, with
  // the selection as the session gave it.
  if (!FindMissingSelectedColumn().Key.empty()) return true;
  if (const std::string unchecked = UncheckedFieldsText(destColumns); !unchecked.empty()) throw Exception(unchecked);
  // Unknown columns leave the selection as loaded.
  if (!FColumnsKnown) return false;
  SelectColumns();
  return true;
}

void TQuerySourceOptions::ApplyColumnsToTableStruct() {
  // The columns of the sample, which the run's one execution of the query
  // read: the query is never run again for them.
  if (AllColumnsSelected()) {
    FDBTableStruct->SetFieldNamesAndTypes(FSampleFields);
    return;
  }
  // A selection: the columns the run's reader delivers (DataReader), in its
  // order, so the target gets a name for each value and no field without one.
  ResolveSelectedColumnNames();
  TFieldNamesAndTypes selected;
  // Each entry is a sample index as decimal text. With 3 sample columns, entries "2" and "5" give
  // the third column and then an unnamed ftUnknown field, so the count still matches the reader's
  // values.
  for (const auto& index : FSelectedColumns) {
    const int i = StrToIntDef(index, -1);
    selected.push_back(i >= 0 && i < static_cast<int>(FSampleFields.size()) ? FSampleFields[static_cast<size_t>(i)]
                                                                            : std::make_pair(std::string(), ftUnknown));
  }
  FDBTableStruct->SetFieldNamesAndTypes(selected);
}

std::string TQuerySourceOptions::GetSourceDescription() {
  const std::string& sql = FQueryOptions->FSql;
  // Characters, not bytes: a cut never splits a character.
  std::size_t pos = 0, cut = 0;
  int count = 0;
  // The loop stops at 85 characters. An SQL text of 84 characters is returned whole; one of 100
  // gives its first 80 and " ...".
  while (pos < sql.size() && count < 85) {
    NextCodePoint(sql, pos);
    if (++count == 80) cut = pos;
  }
  if (count < 85) return sql;
  return sql.substr(0, cut) + " ...";
}

// A query has no source name or parameters, so these accessors raise an abstract error.
std::string TQuerySourceOptions::GetSourceName() { RaiseAbstractError(); }
void TQuerySourceOptions::SetSourceName(const std::string&) { RaiseAbstractError(); }
void TQuerySourceOptions::SetParam(const std::string&, const std::string&) { RaiseAbstractError(); }
std::string TQuerySourceOptions::GetParam(const std::string&) { RaiseAbstractError(); }

std::string TQuerySourceOptions::GetLogInfo() {
  // Adds the source field type names, one per line, after the base log text.
  return TSourceOptions::GetLogInfo() + "\r\nSource Field Type:\r\n" + GetFieldTypeNames()->Text();
}

void TQuerySourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToFile(fileName, section);
  TIniFile(fileName).WriteString(section, "SourceSchema", FSchema);
  FQueryOptions->SaveToFile(fileName, section);
}

void TQuerySourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromFile(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  // A file that names none runs in the logon's database, in the window as on
  // the command line.
  const std::string schema = TSourceSchemaOptions::ReadSchema(ini, section);
  // A loaded schema takes precedence over the one chosen in the constructor.
  FSchema = schema.empty() ? LogonDatabase() : schema;
  FQueryOptions->LoadFromFile(fileName, section);
  // Runs after the query is loaded, since the selection belongs to that SQL text.
  SelectionMadeHere();
  KeepFileSelection();
}

std::string TQuerySourceOptions::SelectionSource() { return Trim(FQueryOptions->FSql); }

bool TQuerySourceOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TQuerySourceOptions>(other);
  // Schema, query and the base options must all match.
  return FSchema == o.FSchema && FQueryOptions->SameAs(o.FQueryOptions.get()) && TSourceOptions::SameAs(other);
}
