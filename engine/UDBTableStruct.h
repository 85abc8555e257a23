#pragma once
// The table structure of a database source: column names, field types and
// the columns' database types, taken from the source database.
#include <string>

#include "database/UTableStruct.h"

class TDBObjectFactory;

class TDBTableStruct : public TTableStruct {
public:
  // Keeps the factory (not owned); the database type := its provider name.
  void SetDBObjectFactory(TDBObjectFactory* factory);
  // The database types of the schema's table from the dictionary, then the
  // names and field types of its columns from an empty result.
  void FillStruct();
  // Names and field types of the columns that the SQL delivers.
  void FetchFieldNamesAndTypes(const std::string& sql);

  TDBObjectFactory* FDBObjectFactory = nullptr;
};
