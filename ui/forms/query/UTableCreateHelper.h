#pragma once
// What a create-table run starts from: a table name and the columns to
// propose (name=type lines, or plain names). A table designed from nothing
// starts empty.
#include <string>

#include "platform/rtl/Classes.h"

class TTableCreateHelper {
public:
  std::string TableName;
  // name=type lines.
  TStringList TypedColumns;
  // Plain column names.
  TStringList Columns;
};
