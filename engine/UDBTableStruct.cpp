/*
 * Fills a database source's table structure. The dictionary supplies the columns' database types.
 * Column names and field types come either from the pairs given or from opening a query that
 * returns no rows. SetFieldNamesAndTypes resets the origin, source and field-type collections
 * together, so both paths leave them in the same shape. SetDBObjectFactory must come first, since
 * FillStruct and FetchFieldNamesAndTypes use the factory without a null check.
 */
#include "engine/UDBTableStruct.h"

#include "database/UDBObjectFactory.h"
#include "foundation/ULog.h"
#include "platform/db/Uni.h"

TFieldNamesAndTypes FieldNamesAndTypesOf(const TDataSet& dataSet) {
  TFieldNamesAndTypes fields;
  if (!dataSet.Active()) return fields;
  for (int i = 0; i < dataSet.FieldCount(); ++i)
    fields.emplace_back(dataSet.Fields(i).FieldName(), dataSet.Fields(i).DataType());
  return fields;
}

void TDBTableStruct::SetDBObjectFactory(TDBObjectFactory* factory) {
  FDBObjectFactory = factory;
  // A null factory leaves the database type empty.
  SetDBType(factory ? factory->GetProviderName() : std::string());
}

void TDBTableStruct::FillStruct(const TFieldNamesAndTypes* fields) {
  TLog::Global()->Info("TDBTableStruct.FillStruct, DBType: " + DBType());
  TDBDictionary* dictionary = FDBObjectFactory->GetDBDictionary();
  DBFieldTypes.Assign(*dictionary->GetDBFieldTypes(Schema, TableName));
  TLog::Global()->Info("TDBTableStruct.FillStruct, GetFieldDBTypes: " + Schema + "." + TableName);
  // An empty list counts as none given and falls through to the query.
  if (fields && !fields->empty()) {
    SetFieldNamesAndTypes(*fields);
    return;
  }
  // The appended condition matches no row, so opening the query yields the columns without reading
  // table data.
  const std::string sql = dictionary->GetSelectAllSql(Schema, TableName) + " where 1=0";
  FetchFieldNamesAndTypes(sql);
  TLog::Global()->Info("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + sql);
}

void TDBTableStruct::FetchFieldNamesAndTypes(const std::string& sql) {
  TUniQuery query(FDBObjectFactory->GetConnection());
  query.SQL = sql;
  // No record count, a one-way cursor and a single fetched row keep opening the query light.
  query.QueryRecCount = false;
  query.UniDirectional = true;
  query.FetchRows = 1;
  query.Open();
  SetFieldNamesAndTypes(FieldNamesAndTypesOf(query));
  query.Close();
}

void TDBTableStruct::SetFieldNamesAndTypes(const TFieldNamesAndTypes& fields) {
  OriginColumnNames.Clear();
  SourceColumnNames.Clear();
  FieldTypes.clear();
  SourceFieldTypes.clear();
  // With a duplicate name, both lists keep both entries, but FieldTypes is keyed by name, so the
  // later type overwrites the earlier one.
  for (const auto& [name, type] : fields) {
    OriginColumnNames.Add(name);
    SourceColumnNames.Add(name);
    FieldTypes[name] = type;
    SourceFieldTypes.push_back(type);
  }
}
