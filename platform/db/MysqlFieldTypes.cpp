/*
 * Maps a MySQL column's protocol type, flags and character set number to a field type, using a
 * table in which each row gives one field type for each case. MysqlFieldType scans the table in
 * order, and the first row whose type matches decides the result. The binary character set takes
 * precedence over the unsigned flag, which in turn takes precedence over the Unicode choice.
 */
#include "platform/db/MysqlFieldTypes.h"

#include <mysql.h>

namespace {

// One row per protocol type; MysqlFieldType picks one of its four columns.
struct TTypeRow {
  enum_field_types Type;
  TFieldType Plain;     // signed numbers, texts
  TFieldType Unsigned;  // numbers with UNSIGNED_FLAG
  TFieldType Binary;    // string and BLOB types with the binary character set
  TFieldType Unicode;   // texts when the connection uses Unicode
};

// Every number type stays a number type; BIT is read as a decimal number.
const TTypeRow kTypeMap[] = {
    {MYSQL_TYPE_DECIMAL, ftBCD, ftBCD, ftBCD, ftBCD},
    {MYSQL_TYPE_NEWDECIMAL, ftBCD, ftBCD, ftBCD, ftBCD},
    {MYSQL_TYPE_TINY, ftSmallint, ftSmallint, ftSmallint, ftSmallint},
    {MYSQL_TYPE_SHORT, ftSmallint, ftInteger, ftSmallint, ftSmallint},
    {MYSQL_TYPE_YEAR, ftSmallint, ftSmallint, ftSmallint, ftSmallint},
    {MYSQL_TYPE_INT24, ftInteger, ftInteger, ftInteger, ftInteger},
    {MYSQL_TYPE_LONG, ftInteger, ftLargeint, ftInteger, ftInteger},
    {MYSQL_TYPE_LONGLONG, ftLargeint, ftLargeint, ftLargeint, ftLargeint},
    {MYSQL_TYPE_BIT, ftLargeint, ftLargeint, ftLargeint, ftLargeint},
    {MYSQL_TYPE_FLOAT, ftFloat, ftFloat, ftFloat, ftFloat},
    {MYSQL_TYPE_DOUBLE, ftFloat, ftFloat, ftFloat, ftFloat},
    {MYSQL_TYPE_DATE, ftDate, ftDate, ftDate, ftDate},
    {MYSQL_TYPE_NEWDATE, ftDate, ftDate, ftDate, ftDate},
    {MYSQL_TYPE_TIME, ftTime, ftTime, ftTime, ftTime},
    {MYSQL_TYPE_TIME2, ftTime, ftTime, ftTime, ftTime},
    {MYSQL_TYPE_DATETIME, ftDateTime, ftDateTime, ftDateTime, ftDateTime},
    {MYSQL_TYPE_DATETIME2, ftDateTime, ftDateTime, ftDateTime, ftDateTime},
    {MYSQL_TYPE_TIMESTAMP, ftDateTime, ftDateTime, ftDateTime, ftDateTime},
    {MYSQL_TYPE_TIMESTAMP2, ftDateTime, ftDateTime, ftDateTime, ftDateTime},
    {MYSQL_TYPE_VARCHAR, ftString, ftString, ftVarBytes, ftWideString},
    {MYSQL_TYPE_VAR_STRING, ftString, ftString, ftVarBytes, ftWideString},
    {MYSQL_TYPE_STRING, ftString, ftString, ftBytes, ftWideString},
    {MYSQL_TYPE_ENUM, ftString, ftString, ftString, ftWideString},
    {MYSQL_TYPE_SET, ftString, ftString, ftString, ftWideString},
    {MYSQL_TYPE_NULL, ftString, ftString, ftString, ftWideString},
    {MYSQL_TYPE_JSON, ftMemo, ftMemo, ftMemo, ftWideMemo},
    {MYSQL_TYPE_TINY_BLOB, ftMemo, ftMemo, ftBlob, ftWideMemo},
    {MYSQL_TYPE_BLOB, ftMemo, ftMemo, ftBlob, ftWideMemo},
    {MYSQL_TYPE_MEDIUM_BLOB, ftMemo, ftMemo, ftBlob, ftWideMemo},
    {MYSQL_TYPE_LONG_BLOB, ftMemo, ftMemo, ftBlob, ftWideMemo},
    {MYSQL_TYPE_GEOMETRY, ftBlob, ftBlob, ftBlob, ftBlob},
};

// The character set number that the header names as marking binary data.
constexpr unsigned kBinaryCharset = 63;

// Only these types reach the Binary column; in every other row that column equals Plain.
bool IsTextType(enum_field_types t) {
  switch (t) {
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB: return true;
    default: return false;
  }
}

}  // namespace

TFieldType MysqlFieldType(int mysqlType, unsigned flags, unsigned charsetNr, bool useUnicode) {
  for (const TTypeRow& row : kTypeMap) {
    if (static_cast<int>(row.Type) != mysqlType) continue;
    // A text type in charset 63 is binary unless ENUM_FLAG or SET_FLAG marks it: VARCHAR gives
    // ftVarBytes, STRING gives ftBytes and BLOB gives ftBlob.
    if (IsTextType(row.Type) && charsetNr == kBinaryCharset && !(flags & (ENUM_FLAG | SET_FLAG))) return row.Binary;
    // With UNSIGNED_FLAG, SHORT gives ftInteger and LONG gives ftLargeint, so the unsigned range
    // fits; the Unicode column is then not consulted.
    if (flags & UNSIGNED_FLAG) return row.Unsigned;
    // Number and date rows have the same type in both columns, so useUnicode changes only the text
    // types.
    return useUnicode ? row.Unicode : row.Plain;
  }
  // A type missing from the table is read as text.
  return useUnicode ? ftWideString : ftString;
}
