#pragma once
// The table structure of a database source: column names, field types and
// the columns' database types, taken from the source database.
#include <string>
#include <utility>
#include <vector>

#include "database/UTableStruct.h"

class TDataSet;
class TDBObjectFactory;

// The names and field types of the columns of a result, in order.
using TFieldNamesAndTypes = std::vector<std::pair<std::string, TFieldType>>;
// Those of an open data set (empty when it is closed).
TFieldNamesAndTypes FieldNamesAndTypesOf(const TDataSet& dataSet);

class TDBTableStruct : public TTableStruct {
public:
  // Keeps the factory (not owned); the database type := its provider name.
  void SetDBObjectFactory(TDBObjectFactory* factory);
  // The database types of the schema's table from the dictionary, then the
  // names and field types of its columns: the ones given (what a sample of the
  // table delivered), else from an empty result.
  void FillStruct(const TFieldNamesAndTypes* fields = nullptr);
  // Names and field types of the columns that the SQL delivers.
  void FetchFieldNamesAndTypes(const std::string& sql);
  // Names and field types of the columns as given.
  void SetFieldNamesAndTypes(const TFieldNamesAndTypes& fields);

  TDBObjectFactory* FDBObjectFactory = nullptr;
};
