#pragma once
// One table's catalogue description, and one column of it.
#include <string>

#include "platform/rtl/Classes.h"

class TTableInfo : public TObject {
public:
  std::string Schema;
  std::string TableName;
  // The columns in catalogue order.
  TStringList ColumnNames;
  // column=type with size ("varchar(50)", "decimal(10,2)").
  TStringList ColumnTypes;
  // column="-1" for NOT NULL, "0" otherwise.
  TStringList NotNullFlags;
  // column="-1" for each column of the primary key.
  TStringList PrimaryKeyFlags;
  // column="-1" when it auto-increments, "0" otherwise.
  TStringList AutoIncrementFlags;
  // column=default value text (empty for none).
  TStringList DefaultValues;
  // index=its columns joined with ",".
  TStringList IndexColumns;
  // index="UNIQUE" or "NON_UNIQUE".
  TStringList IndexKinds;

  // A flag list's value read as a Boolean: "-1" (or any true text) is true.
  static bool FlagOf(const TStringList& flags, const std::string& column);
};

class TFieldInfo : public TObject {
public:
  std::string Name;
  std::string FieldType;  // the database type text
  bool NotNull = false;
  bool PrimaryKey = false;
  bool AutoIncrement = false;
  std::string DefaultValue;
};
