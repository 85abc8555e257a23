#pragma once
// The one mapping from a MySQL column (its protocol type, flags and character
// set) to a field type. Queries use it for their fields, so the reader and the
// table structure (which takes its types from a query's fields) agree.
#include "platform/db/DB.h"

// mysqlType: the protocol's column type number (enum_field_types); flags: the
// column flags (UNSIGNED_FLAG ...); charsetNr 63 marks binary data. With
// useUnicode (the connection's "UseUnicode" option) texts become wide types.
TFieldType MysqlFieldType(int mysqlType, unsigned flags, unsigned charsetNr, bool useUnicode);
