/*
 * Provides a hand-filled table description that implements the interface the statement creator
 * reads. Each getter returns a public field, so a test sets fields and passes the object to
 * SetTableStruct. The constructor builds a date-format parser for the given dialect by class name
 * and sets it to the English locale. ReadSourceSampleForToFile uses that parser to fill
 * DateFormats from sample rows.
 */
#pragma once
// A table structure filled by hand for the statement creator's tests.
#include <map>
#include <memory>

#include "database/UDBType.h"
#include "database/UTableStructIntf.h"
#include "foundation/URttiUtil.h"

struct TTestTableStruct : ITableStructForSql {
  std::string DBType = "Mysql", Schema, TableName = "t", WriteMode = "Insert", UpdateKey;
  TStringList Columns, DateFormats, NullValues, NumberColumns, DBFieldTypes;
  std::map<std::string, TFieldType> FieldTypes;
  std::unique_ptr<TDateFormatParser> Parser;

  explicit TTestTableStruct(const std::string& dbType = "Mysql") : DBType(dbType) {
    // The parser is owned through the unique_ptr, and GetDateFormatParser hands out the raw
    // pointer, which is valid only while this object lives.
    Parser.reset(CheckedCast<TDateFormatParser>(TRttiUtil::CreateObject(GetDBClassName(dbType, "DateFormatParser"))));
    Parser->SetLocale(TDateLocale::English());
  }
  std::string GetDBType() const override { return DBType; }
  std::string GetSchema() const override { return Schema; }
  std::string GetTableName() const override { return TableName; }
  std::string GetWriteMode() const override { return WriteMode; }
  std::string GetUpdateKey() const override { return UpdateKey; }
  const TStringList& GetSourceColumnNames() const override { return Columns; }
  TStringList& GetDateFormats() override { return DateFormats; }
  const TStringList& GetNullValues() const override { return NullValues; }
  const TStringList& GetNumberColumns() const override { return NumberColumns; }
  const TStringList& GetDBFieldTypes() const override { return DBFieldTypes; }
  bool HasFieldTypes() const override { return !FieldTypes.empty(); }
  TFieldType GetFieldType(const std::string& column) const override {
    auto it = FieldTypes.find(column);
    // Columns absent from the map give ftUnknown; HasFieldTypes is false while the map is empty.
    return it == FieldTypes.end() ? ftUnknown : it->second;
  }
  TDateFormatParser* GetDateFormatParser() override { return Parser.get(); }
  void ReadSourceSampleForToFile(const TSampleRows& sample) override {
    for (int c = 0; c < Columns.Count(); ++c) {
      // Column index c is used as the sample's column index, so sample columns must follow the
      // order of Columns.
      std::string f = Parser->DetectColumnFormat(sample, static_cast<size_t>(c));
      // A result of CANNOT DETECT in any letter case stores nothing; any other result is
      // translated and stored under the column's name.
      if (dbtext_upper(f) != "CANNOT DETECT") DateFormats.SetValue(Columns[c], Parser->TranslateFormat(f));
    }
  }
  static std::string dbtext_upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return s;
  }
};
