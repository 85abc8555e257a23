#include "engine/USqlWriter.h"

#include <algorithm>

#include "database/UDBType.h"
#include "database/USqlCreator.h"
#include "database/UTableStruct.h"
#include "engine/MysqlColumnNames.h"
#include "foundation/UDataReader.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"
#include "platform/rtl/WellFormedUtf8.h"

namespace {

std::string Lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The SQL mode a MySQL script is written for: backslashes escape in its
// literals (no NO_BACKSLASH_ESCAPES), an AUTO_INCREMENT column takes the 0 it
// is given, and a value its column cannot take fails rather than being cut.
const char kMysqlSqlMode[] = "NO_AUTO_VALUE_ON_ZERO,STRICT_TRANS_TABLES";

// The zone of a MySQL script's TIMESTAMP values: they replay to the same
// instants whatever the replaying session's zone.
const char kScriptTimeZone[] = "+00:00";

const char kNoDestTable[] =
    "The SQL script has no destination table: a query source needs one (\"DestTable\" of the session).";

}  // namespace

TSqlWriter::TSqlWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}
TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetSqlTableStruct(TTableStruct* tableStruct) {
  FSqlTableStruct = tableStruct;
  FSqlCreator->SetTableStruct(tableStruct);
  FFieldNames = tableStruct->SourceColumnNames;
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct* tableStruct) {
  TFlatFileWriter::InitBySourceTableStruct(tableStruct);
  if (!tableStruct) return;
  // Without destination columns the statement takes every source column,
  // with its field type, as the other writers take every source column.
  // A later item of a shared target gives its own types to the same columns.
  if (FSqlTableStruct && (FSqlTableStruct->SourceColumnNames.Count() == 0 || FColumnsFromSource)) {
    if (!FColumnsFromSource) FSqlTableStruct->SourceColumnNames = tableStruct->SourceColumnNames;
    FColumnsFromSource = true;
    FSqlTableStruct->FieldTypes = tableStruct->FieldTypes;
    FSqlTableStruct->SourceFieldTypes = tableStruct->SourceFieldTypes;
    // A later item's values come in the first item's column order, each
    // from its own table's column of that name, whatever its letter case
    // and place there: each column takes that column's type by its place.
    if (FColumnTypes.size() == static_cast<size_t>(FSqlTableStruct->SourceColumnNames.Count())) {
      std::vector<TFieldType>& types = FSqlTableStruct->SourceFieldTypes;
      types.assign(FColumnTypes.size(), ftUnknown);
      for (size_t i = 0; i < types.size(); ++i)
        if (FColumnTypes[i].Known) types[i] = FColumnTypes[i].Type;
    }
  }
  // Without a destination table the rows go to a table named like the source
  // table; a query has no such name (BeforeWork then refuses to start).
  if (FSqlTableStruct && Trim(FSqlTableStruct->TableName).empty()) FSqlTableStruct->TableName = tableStruct->TableName;
  // Each column keeps the type of the source column at its place, whatever
  // name the destination gives it.
  std::vector<TFieldType> types(FColumnTypes.size(), ftUnknown);
  for (size_t i = 0; i < types.size(); ++i)
    if (FColumnTypes[i].Known) types[i] = FColumnTypes[i].Type;
  FSqlCreator->SetFieldTypes(types);
}

bool TSqlWriter::NeedReadSourceSample() { return true; }

void TSqlWriter::ReadSourceSample(const TSampleRows& rows) { FSqlCreator->ReadSourceSample(rows); }

void TSqlWriter::CheckTarget() {
  TFlatFileWriter::CheckTarget();
  const std::string dbType = ProviderNameToDBType(FSqlCreator->GetDBType());
  const char* family = dbType == "Postgres" ? "PostgreSQL"
                       : dbType == "Sqlite" ? "SQLite"
                       : dbType == "Mysql"  ? "MySQL"
                                            : nullptr;
  if (!family) return;
  const TTextEncoding encoding = EncodingOf(FEncoding);
  if (encoding != teUtf16LE && encoding != teUtf16BE) return;
  const char* shell = dbType == "Postgres" ? "psql" : dbType == "Sqlite" ? "sqlite3" : "mariadb";
  throw Exception(std::string("A ") + family + " script is read by " + shell +
                  ", which reads no UTF-16: the key \"Encoding\" holds " +
                  (FEncoding.empty() ? std::string("no encoding (UTF-16)") : "\"" + FEncoding + "\"") + ", and a " +
                  family + " script takes \"ANSI\", \"UTF-8\" or \"UTF-8 + BOM\".");
}

// sqlite3 takes a script's bytes as UTF-8 whatever they are: an ANSI script
// for SQLite is written in UTF-8, so its characters reach the database.
TFlatFileWriter::TTextEncoding TSqlWriter::FileTextEncoding() const {
  const TTextEncoding encoding = TFlatFileWriter::FileTextEncoding();
  if (encoding != teAnsi || !FSqlTableStruct) return encoding;
  return ProviderNameToDBType(FSqlCreator->GetDBType()) == "Sqlite" ? teUtf8 : encoding;
}

void TSqlWriter::CheckSourceTable(const std::string& tableName) {
  if (FSqlTableStruct && Trim(FSqlTableStruct->TableName).empty() && Trim(tableName).empty())
    throw Exception(kNoDestTable);
}

namespace {

// PostgreSQL keeps the first 63 bytes of a longer name (whole characters).
std::string_view PostgresName(std::string_view name) {
  constexpr size_t kLongest = 63;
  if (name.size() <= kLongest) return name;
  size_t end = kLongest;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

bool AsciiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LoCase(a[i]) != LoCase(b[i])) return false;
  return true;
}

bool MysqlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool TSqlWriter::SameColumnName(const std::string& dbType, const std::string& a, const std::string& b) {
  if (dbType == "Mysql") return MysqlSameColumnName(a, b);
  if (dbType == "Postgres") return PostgresName(a) == PostgresName(b);
  if (dbType == "Sqlite") return AsciiSameText(a, b);
  if (dbType == "Oracle" || dbType == "DB2") return a == b;
  return AnsiSameText(a, b);
}

std::string TSqlWriter::ColumnNameFault(const std::string& dbType, const std::string& name) {
  if (name.empty()) return "";
  const std::string quoted = "the name \"" + LogValueText(name) + "\"";
  if (dbType == "Mysql") {
    if (MysqlBlank(name.back()))
      return quoted + ", which ends in a blank: MySQL and MariaDB take no column name that ends in one";
    size_t characters = 0;
    for (size_t i = 0; i < name.size(); ++characters)
      if (NextCodePoint(name, i) > 0xFFFF)
        return quoted + ", which holds a character beyond U+FFFF: MySQL and MariaDB take none in a column name";
    if (characters > 64) return quoted + ", which is longer than the 64 characters MySQL and MariaDB take";
    return "";
  }
  if (dbType == "Postgres" || dbType == "Sqlite") return "";
  if (name.back() == ' ' || name.back() == '\t')
    return quoted + ", which ends in a blank: no server takes a column name that ends in one";
  return "";
}

bool TSqlWriter::NamesSourceColumns() const {
  return FSqlTableStruct && (FColumnsFromSource || FSqlTableStruct->SourceColumnNames.Count() == 0);
}

void TSqlWriter::CheckSourceColumnNames(const TStringList& names, const std::string& source) const {
  const std::string dbType = ProviderNameToDBType(FSqlCreator->GetDBType());
  const std::string fix =
      " Give each column a name of its own (an alias) or give the destination columns (\"Fields\").";
  for (int i = 0; i < names.Count(); ++i) {
    if (names[i].empty() && dbType != "Sqlite")
      throw Exception("Column " + std::to_string(i + 1) + " of " + source +
                      " has no name: an SQL script names every column of its statements." + fix);
    if (const std::string fault = ColumnNameFault(dbType, names[i]); !fault.empty())
      throw Exception("Column " + std::to_string(i + 1) + " of " + source + " has " + fault + "." + fix);
    for (int j = 0; j < i; ++j) {
      if (!SameColumnName(dbType, names[j], names[i])) continue;
      const std::string which = "Columns " + std::to_string(j + 1) + " and " + std::to_string(i + 1) + " of " + source;
      throw Exception((names[j] == names[i]
                           ? which + " are both named \"" + LogValueText(names[i]) + "\""
                           : which + ", \"" + LogValueText(names[j]) + "\" and \"" + LogValueText(names[i]) +
                                 "\", name one column in a " + DBTypeToProviderName(dbType) + " script") +
                      ": an SQL script names each column of its statements once." + fix);
    }
  }
  CheckStatementColumns(names);
}

void TSqlWriter::CheckStatementColumns(const TStringList& names) const {
  const std::string mode = Lower(FSqlCreator->GetWriteMode());
  if (mode != "update" && mode != "upsert") return;
  const std::string key = FSqlCreator->GetUpdateKey();
  const std::string keyText = "The session's \"DestUpdateKey\" names the column \"" + LogValueText(key) + "\"";
  int found = -1;
  for (int i = 0; i < names.Count() && found < 0; ++i)
    if (SameText(names[i], key)) found = i;
  if (found < 0)
    throw Exception((Trim(key).empty() ? std::string("The session gives no \"DestUpdateKey\"")
                                       : keyText + ", which is not one of the script's columns") +
                    ": an " + (mode == "update" ? "Update" : "Upsert") +
                    " script finds each row by that column among the columns it writes.");
  if (mode == "update" && names.Count() == 1)
    throw Exception(keyText +
                    ", the only column of the script: an Update sets the other columns of the row its key finds, and "
                    "there are none. Select more columns, or write Upsert or Insert.");
}

void TSqlWriter::BeforeWork() {
  if (FSqlTableStruct && Trim(FSqlTableStruct->TableName).empty()) throw Exception(kNoDestTable);
  // A NUL byte in a text of a family that cannot hold it is written as "?"
  // and the run tells which values lost it.
  if (const TDBHelper* helper = FSqlCreator->GetDBHelper()) {
    FNulsLost = !helper->TextHoldsNul();
    FMalformedLost = !helper->TextHoldsMalformedUtf8();
    FFormatName = DBTypeToProviderName(ProviderNameToDBType(FSqlCreator->GetDBType()));
  }
  // The statement is compiled once; every record fills its places. One that
  // can not be written refuses the run before the file is opened.
  FSqlCreator->SetLeftOutColumns(FGenerated);
  FSqlCreator->CompileRowStatement(FSqlCreator->GetWriteSql() + ";\r\n");
  FindKeyColumn();
  OpenFile();
  WriteScriptHeader();
  if (Lower(FSqlCreator->GetWriteMode()) == "replace") {
    FLine = FSqlCreator->GetDeleteSql();
    FLine += ";\r\n";
    WriteText(FLine);
  }
}

void TSqlWriter::TakeItemColumns() {
  FSqlCreator->SetLeftOutColumns(FGenerated);
  FSqlCreator->CompileRowStatement(FSqlCreator->GetWriteSql() + ";\r\n");
  FindKeyColumn();
}

void TSqlWriter::TakeSourceColumns(TDataReader& reader) {
  TFlatFileWriter::TakeSourceColumns(reader);
  const int count = FSqlCreator->GetColumnNames().Count();
  std::vector<bool> generated(static_cast<size_t>(std::max(count, 0)), false);
  for (int i = 0; i < count && i < reader.GetFieldCount(); ++i)
    generated[static_cast<size_t>(i)] = reader.IsGeneratedColumn(i);
  if (generated == FGenerated) return;
  FGenerated = std::move(generated);
  // A later item of a shared target: its statement was compiled already.
  if (IsOpen()) TakeItemColumns();
}

// An update or upsert finds its row by the key column: the place of that
// column among the statement's columns; -1 for the other modes.
void TSqlWriter::FindKeyColumn() {
  FKeyIndex = -1;
  const std::string mode = Lower(FSqlCreator->GetWriteMode());
  if (mode != "update" && mode != "upsert") return;
  const TStringList& columns = FSqlCreator->GetColumnNames();
  for (int i = 0; i < columns.Count(); ++i)
    if (SameText(columns[i], FSqlCreator->GetUpdateKey())) {
      FKeyIndex = i;
      FKeyName = columns[i];
      return;
    }
}

void TSqlWriter::BeginRecord() { FSqlCreator->BeginRow(); }

void TSqlWriter::SetValue(int index, const std::string& value) { SetValueView(index, value); }

void TSqlWriter::SetValueView(int index, std::string_view value) {
  size_t lost = FNulsLost ? static_cast<size_t>(std::count(value.begin(), value.end(), '\0')) : 0;
  // Bytes that are no characters stand as "?" where the family's text takes
  // none; the value is written so, and counted with the NUL bytes it lost.
  if (FMalformedLost && !IsValidUtf8(value)) {
    FWellFormed.clear();
    lost += AppendWellFormedUtf8(FWellFormed, value, '?');
    value = FWellFormed;
  }
  FSqlCreator->SetRowValue(index, value);
  NoteValueText(index, value);
  NoteValueInvalid(index, lost);
}

void TSqlWriter::SetNullValue(int index) { FSqlCreator->SetRowNull(index); }

void TSqlWriter::Write() {
  // A NULL key finds no row (an upsert would insert the row anew each time
  // the script runs): the row is left out, and the run says how many were.
  if (FKeyIndex >= 0 && FSqlCreator->RowValueIsNull(FKeyIndex)) {
    ++FNullKeyRows;
    return;
  }
  // The row goes straight into the file's buffer where it can.
  const size_t size = FSqlCreator->RowSize();
  if (size != std::string::npos) {
    if (char* to = TextRoom(size)) {
      FSqlCreator->PutRow(to);
      TextFilled(size);
      return;
    }
  }
  FLine.clear();
  FSqlCreator->AppendRow(FLine);
  WriteText(FLine);
}

std::vector<std::string> TSqlWriter::TakeTextLosses() {
  std::vector<std::string> lines = TFlatFileWriter::TakeTextLosses();
  if (FNullKeyRows > 0)
    lines.push_back(std::to_string(FNullKeyRows) + (FNullKeyRows == 1 ? " row" : " rows") + " whose key column \"" +
                    FKeyName + "\" holds NULL " + (FNullKeyRows == 1 ? "was" : "were") + " left out of \"" + FFileName +
                    "\": a NULL key finds no row.");
  FNullKeyRows = 0;
  return lines;
}

void TSqlWriter::AfterWork() {
  if (IsOpen()) WriteScriptFooter();
  CloseFile();
}

// A script for MySQL or MariaDB means the same in every session that replays
// it, as a database dump does: its top saves the session's character set,
// SQL mode and time zone, names the character set of the script's bytes (a
// UTF-16 script names none: the client that decodes it sends its own), sets
// the SQL mode the script is written for and the zone of its TIMESTAMP values
// (UTC, as the reader's session gave them); its end puts all back.
std::string TSqlWriter::ScriptCharset() const {
  switch (FTextEncoding) {
    case teUtf8: return "utf8mb4";
    case teAnsi: return "latin1";  // the server's latin1 is Windows-1252
    default: return "";
  }
}

// A PostgreSQL script names the encoding of its bytes as well, so psql
// hands the server the characters the file holds whatever its own encoding;
// its end gives the session its own back.
std::string TSqlWriter::ScriptClientEncoding() const {
  switch (FTextEncoding) {
    case teUtf8: return "UTF8";
    case teAnsi: return "WIN1252";
    default: return "";
  }
}

std::string TSqlWriter::SourceTimeZone() { return IsMysqlScript() ? kScriptTimeZone : ""; }

bool TSqlWriter::IsMysqlScript() const { return ProviderNameToDBType(FSqlCreator->GetDBType()) == "Mysql"; }

bool TSqlWriter::IsPostgresScript() const { return ProviderNameToDBType(FSqlCreator->GetDBType()) == "Postgres"; }

void TSqlWriter::WriteScriptHeader() {
  // Its literals are written for standard_conforming_strings on (a
  // backslash is a character like any other), as pg_dump's scripts are.
  if (IsPostgresScript() && !ScriptClientEncoding().empty())
    WriteText("SET client_encoding = '" + ScriptClientEncoding() + "';\r\nSET standard_conforming_strings = on;\r\n");
  if (!IsMysqlScript()) return;
  FLine.clear();
  const std::string charset = ScriptCharset();
  if (!charset.empty()) {
    FLine +=
        "SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT, @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS, "
        "@OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION;\r\n";
    FLine += "SET NAMES " + charset + ";\r\n";
  }
  FLine += std::string("SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='") + kMysqlSqlMode + "';\r\n";
  FLine += std::string("SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='") + kScriptTimeZone + "';\r\n";
  WriteText(FLine);
}

void TSqlWriter::WriteScriptFooter() {
  if (IsPostgresScript() && !ScriptClientEncoding().empty())
    WriteText("RESET standard_conforming_strings;\r\nRESET client_encoding;\r\n");
  if (!IsMysqlScript()) return;
  FLine = "SET TIME_ZONE=@OLD_TIME_ZONE;\r\n";
  FLine += "SET SQL_MODE=@OLD_SQL_MODE;\r\n";
  if (!ScriptCharset().empty())
    FLine +=
        "SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT, CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS, "
        "COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION;\r\n";
  WriteText(FLine);
}
