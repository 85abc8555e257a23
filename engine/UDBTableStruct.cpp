#include "engine/UDBTableStruct.h"

#include "database/UDBObjectFactory.h"
#include "foundation/ULog.h"
#include "platform/db/Uni.h"

void TDBTableStruct::SetDBObjectFactory(TDBObjectFactory* factory) {
  FDBObjectFactory = factory;
  SetDBType(factory ? factory->GetProviderName() : std::string());
}

void TDBTableStruct::FillStruct() {
  TLog::Global()->Info("TDBTableStruct.FillStruct, DBType: " + DBType());
  TDBDictionary* dictionary = FDBObjectFactory->GetDBDictionary();
  DBFieldTypes.Assign(*dictionary->GetDBFieldTypes(Schema, TableName));
  TLog::Global()->Info("TDBTableStruct.FillStruct, GetFieldDBTypes: " + Schema + "." + TableName);
  const std::string sql = dictionary->GetSelectAllSql(Schema, TableName) + " where 1=0";
  FetchFieldNamesAndTypes(sql);
  TLog::Global()->Info("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + sql);
}

void TDBTableStruct::FetchFieldNamesAndTypes(const std::string& sql) {
  OriginColumnNames.Clear();
  SourceColumnNames.Clear();
  FieldTypes.clear();
  TUniQuery query(FDBObjectFactory->GetConnection());
  query.SQL = sql;
  query.QueryRecCount = false;
  query.UniDirectional = true;
  query.FetchRows = 1;
  query.Open();
  for (int i = 0; i < query.FieldCount(); ++i) {
    const TField& field = query.Fields(i);
    OriginColumnNames.Add(field.FieldName());
    SourceColumnNames.Add(field.FieldName());
    FieldTypes[field.FieldName()] = field.DataType();
  }
  query.Close();
}
