#pragma once
// An SQL script for a chosen target database family: in write mode
// "Replace" a statement that empties the target table, then one statement
// per record, the values as literals of the family's dialect.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/UFlatFileWriter.h"

class TSqlCreator;

class TSqlWriter : public TFlatFileWriter {
public:
  TSqlWriter();
  ~TSqlWriter() override;

  // The target structure (database type, schema, table, write mode, key).
  void SetSqlTableStruct(TTableStruct* tableStruct);

  // The header of a MySQL script (character set, SQL mode and time zone) or
  // of a PostgreSQL script (client encoding, standard_conforming_strings),
  // the delete statement of the write mode "Replace", the statement of a row
  // compiled.
  void BeforeWork() override;
  // The footer of a MySQL script (the session's character set, SQL mode and
  // time zone put back) or of a PostgreSQL script (its client encoding and
  // standard_conforming_strings put back), then the file closed.
  void AfterWork() override;
  void BeginRecord() override;
  void SetValue(int index, const std::string& value) override;
  bool TakesValueViews() override { return true; }
  void SetValueView(int index, std::string_view value) override;
  // A null is written as null, whatever the column's type or null text.
  void SetNullValue(int index) override;
  // A row of an update or upsert whose key column is null (SQL NULL or its
  // null text) is left out: no key finds it.
  void Write() override;
  // The losses of the text, then a line for the rows left out for a NULL key.
  std::vector<std::string> TakeTextLosses() override;
  // The file checks, then the encoding of the target's shell: mariadb, psql
  // and sqlite3 read no UTF-16, so a MySQL, PostgreSQL or SQLite script in it
  // is refused before the run, naming the key "Encoding" and what it takes.
  void CheckTarget() override;
  // A SQLite script in "ANSI" is written in UTF-8, the only text sqlite3 reads.
  TTextEncoding FileTextEncoding() const override;
  // A script without a destination table names the source's table: a query
  // names none, and is refused.
  void CheckSourceTable(const std::string& tableName) override;
  void InitBySourceTableStruct(TTableStruct* tableStruct) override;
  bool NeedReadSourceSample() override;
  void ReadSourceSample(const TSampleRows& rows) override;
  // A MySQL script states TIMESTAMP values in UTC, as database dumps do:
  // "+00:00"; the others take the session's text (empty).
  std::string SourceTimeZone();
  // The row statement is compiled again for the item's column types.
  void TakeItemColumns() override;
  // Columns the server generates from others (IsGeneratedColumn of the open
  // reader) are left out of every statement: the server refuses a value for
  // one, and makes it itself from the columns written.
  void TakeSourceColumns(TDataReader& reader) override;
  // The statements name the source's columns (no destination columns were given).
  bool NamesSourceColumns() const;
  // Refuses source columns that the statements could not name: two that are
  // one column in the target family (SameColumnName), or one without a name.
  // source: how messages name the source ("the query's result").
  void CheckSourceColumnNames(const TStringList& names, const std::string& source) const;
  // The key of an Update or Upsert is one of the statement's columns (names),
  // and an Update has another column to set: else the session is refused
  // before the run, naming the key.
  void CheckStatementColumns(const TStringList& names) const;
  // Two names are one column for the family (a type of ProviderNameToDBType),
  // as its server compares them: MySQL and MariaDB by the letter case of
  // their system character set ("İ" and "i", "ǈ" and "ǉ" are one; "e" and
  // "é" two); PostgreSQL exactly, over the first 63 bytes it keeps; SQLite
  // alike but for the case of ASCII letters ("A" and "a" one, "é" and "É"
  // two); Oracle and DB2 exactly; the others alike but for letter case.
  static bool SameColumnName(const std::string& dbType, const std::string& a, const std::string& b);
  // Why the family's server refuses a column of this (non-empty) name:
  // "the name "x ", which ends in a blank: ..."; empty when it takes it.
  // MySQL and MariaDB take no name that ends in a blank, holds a character
  // beyond U+FFFF or is longer than 64 characters; PostgreSQL and SQLite
  // take any; the others no name that ends in a blank.
  static std::string ColumnNameFault(const std::string& dbType, const std::string& name);

  TSqlCreator* GetSqlCreator() const { return FSqlCreator.get(); }

private:
  bool IsMysqlScript() const;
  bool IsPostgresScript() const;
  // The MySQL character set of the file's bytes; empty for UTF-16.
  std::string ScriptCharset() const;
  // The PostgreSQL client encoding of the file's bytes; empty for UTF-16.
  std::string ScriptClientEncoding() const;
  void WriteScriptHeader();
  void WriteScriptFooter();
  void FindKeyColumn();

  std::unique_ptr<TSqlCreator> FSqlCreator;
  TTableStruct* FSqlTableStruct = nullptr;  // not owned
  // The statement's columns and their types are the source's (no destination columns were given).
  bool FColumnsFromSource = false;
  bool FNulsLost = false;       // the family's text holds no NUL byte
  bool FMalformedLost = false;  // nor bytes that are no UTF-8
  std::string FWellFormed;      // a value with such bytes as "?"
  int FKeyIndex = -1;           // the key column of an update or upsert
  std::string FKeyName;
  int64_t FNullKeyRows = 0;      // rows left out for a NULL key since the last report
  std::vector<bool> FGenerated;  // per statement column: generated by the source's server
};
