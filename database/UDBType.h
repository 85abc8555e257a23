#pragma once
// Database family names, field-type sets, words for missing values, parameter
// names, connection texts, date and time texts, file-name date macros and the
// run-time texts shown during an export.
#include <ctime>
#include <string>

#include "platform/db/DBAccessIntf.h"
#include "platform/db/FieldType.h"
#include "platform/rtl/DateUtils.h"

// Family names: program type names ("Mysql", "MsSql" ...), short names ("My",
// "Sql" ...) and provider names of the access layer ("MySQL", "SQL Server" ...).
std::string DBTypeToProviderName(const std::string& dbType);
std::string ShortNameToDBType(const std::string& shortName);
std::string ProviderNameToDBType(const std::string& name);
// "U" + type + role + "." + "T" + type + role, the type found by ProviderNameToDBType.
std::string GetDBClassName(const std::string& name, const std::string& role);

bool IsBinaryFieldType(TFieldType type);
// Columns whose values are bytes rather than text: fixed and variable-length
// bytes and the binary LOB types (BINARY, VARBINARY, the BLOB types,
// GEOMETRY). Readers give their values as hexadecimal text.
bool IsBinaryDataFieldType(TFieldType type);
bool IsTextLobFieldType(TFieldType type);
bool IsLobFieldType(TFieldType type);
bool IsDateTimeFieldType(TFieldType type);
bool IsNumericFieldType(TFieldType type);

// "null" or "(null)", exactly.
bool IsNullText(const std::string& text);
// Empty, "-", "--" or "N/A" in any letter case.
bool IsBlankValue(const std::string& text);

// A column name made into an SQL parameter name of at most 30 characters.
std::string NameToParamName(const std::string& columnName);

// "<user>@<server>:<port>:<database>", each part present only when set.
std::string GetConnectionText(const IDBConnection& connection);
// Closes and opens again a DBF connection; nothing for other providers.
void ReopenConnection(IDBConnection& connection);

// "yyyy-mm-dd", "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss" of a date-time.
std::string DateToText(TDateTime value);
std::string TimeToText(TDateTime value);
std::string DateTimeToText(TDateTime value);
// "yyyy-mm-dd hh:nn:ss.zzz", the milliseconds always with three digits.
std::string TimeStampToText(const TSQLTimeStamp& value);
// The same followed by " hh:mm" of the zone offset ("-05:00" west of UTC).
std::string TimeStampOffsetToText(const TSQLTimeStampOffset& value);
// The field's value as text by its type.
std::string FieldValueToText(const IDBField& field);

// "hh:mm:ss" of a duration; the hours may have more than two digits.
std::string MillisecondsToTimeText(double milliseconds);
// The milliseconds still to go when done of total took elapsed; 0 when done or total is 0.
double EstimateRemainingTime(long long done, long long total, double elapsedMilliseconds);
// Replaces "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" (any letter case) by
// the parts of the current local date and time.
std::string ExpandDateMacros(const std::string& text);
// The same with a given local date and time in place of the clock.
std::string ExpandDateMacros(const std::string& text, const std::tm& at);
