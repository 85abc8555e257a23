#pragma once
// The structure of the data a conversion moves: the target (database type,
// schema, table, write mode, update key), the source column names, and what
// the sample rows reveal per column (date formats, number columns, field
// types, texts that stand for NULL).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/UDateFormatParser.h"
#include "database/UTableStructIntf.h"
#include "platform/db/DB.h"
#include "platform/rtl/Classes.h"

class TTableStruct : public TObject, public ITableStructForSql {
public:
  TTableStruct();
  ~TTableStruct() override;

  // The program's database type ("Mysql" ...), empty for none; see SetDBType.
  const std::string& DBType() const { return FDBType; }
  // column=date format and column=text that stands for NULL in that column,
  // the name and its setting parted by kColumnSettingSeparator (which no
  // column name holds, unlike "="): add entries with AddColumnSetting.
  TStringList DateFormats;
  TStringList NullValues;
  static constexpr char kColumnSettingSeparator = '\0';
  static void AddColumnSetting(TStringList& list, const std::string& column, const std::string& setting) {
    list.Add(column + list.NameValueSeparator + setting);
  }
  // Columns whose sample values are numbers.
  TStringList NumberColumns;
  // All column names of the origin table.
  TStringList OriginColumnNames;
  // column=database column type.
  TStringList DBFieldTypes;
  // column -> field type.
  std::map<std::string, TFieldType> FieldTypes;
  // The source column names, in source order.
  TStringList SourceColumnNames;
  // The field type of each source column, in source order, where the source
  // gave them with its names: two columns of one name, and columns without a
  // name, keep a type each. Empty when the types are known by name only.
  std::vector<TFieldType> SourceFieldTypes;
  // The date-format parser of DBType (owned).
  std::unique_ptr<TDateFormatParser> DateFormatParser;
  std::string Schema;
  std::string TableName;
  // "Insert", "Update", "Upsert" or "Replace".
  std::string WriteMode;
  // The key column of "Update" and "Upsert".
  std::string UpdateKey;

  // Empties the names, lists and types; WriteMode := "Replace". DBType and the
  // parser stay.
  void Clear();
  // A new type gets the date-format parser of its family (a base parser for
  // the empty type); the same type keeps the parser.
  void SetDBType(const std::string& dbType);
  // Other names than the present ones (a selection of a table's columns)
  // leave the types to be found by name.
  void SetColumnNames(const TStringList& names);
  // column=field type name ("ftString" ...), one line per source column.
  std::unique_ptr<TStringList> GetFieldTypeNames() const;
  // The field type of the source column at the position: its own when the
  // types are kept by position, else that of its name; false when there is none.
  bool FindFieldTypeAt(int index, TFieldType& type) const;
  // True when a DateFormats value is "auto detect" (any letter case).
  bool HasAutoDetectDateFormat() const;

  // Detects the "auto detect" date formats in the database's own notation.
  void ReadSourceSample(const TSampleRows& sample);
  // Date and number columns for file and script output, by the sample alone.
  void ReadSourceSampleForToFile(const TSampleRows& sample) override;
  // The same where types[i] (ftUnknown: not known) gives the type of column
  // i as the source describes it: only a date or date-time column takes a
  // date format from the sample, only a number column is a number column.
  void ReadTypedSourceSampleForToFile(const TSampleRows& sample, const std::vector<TFieldType>& types) override;
  // A field type per source column.
  void ReadSourceSampleForFieldTypes(const TSampleRows& sample);

  // What the SQL statement creator reads.
  std::string GetDBType() const override { return FDBType; }
  std::string GetSchema() const override { return Schema; }
  std::string GetTableName() const override { return TableName; }
  std::string GetWriteMode() const override { return WriteMode; }
  std::string GetUpdateKey() const override { return UpdateKey; }
  const TStringList& GetSourceColumnNames() const override { return SourceColumnNames; }
  TStringList& GetDateFormats() override { return DateFormats; }
  const TStringList& GetNullValues() const override { return NullValues; }
  const TStringList& GetNumberColumns() const override { return NumberColumns; }
  const TStringList& GetDBFieldTypes() const override { return DBFieldTypes; }
  bool HasFieldTypes() const override { return !FieldTypes.empty() || !SourceFieldTypes.empty(); }
  TFieldType GetFieldType(const std::string& column) const override;
  TFieldType GetFieldTypeAt(int index) const override;
  TDateFormatParser* GetDateFormatParser() override { return DateFormatParser.get(); }

  // Column tests over the sample (false without rows or beyond the first row).
  static bool IsNumberColumn(const TSampleRows& sample, int index);
  static bool IsIntegerColumn(const TSampleRows& sample, int index);
  static bool IsFloatColumn(const TSampleRows& sample, int index);
  static bool IsLongTextColumn(const TSampleRows& sample, int index);
  // Whether a column of the type (as the source describes it) takes a date
  // format from its values: a date or date-time does, a time (a span that may
  // pass a day or lie before zero) and every other known type do not; an
  // unknown type leaves it to the values.
  static bool TakesDateFormat(TFieldType type);
  // The whole text (blanks around it aside) is a number with "." as decimal
  // point, an optional sign and an optional exponent.
  static bool IsNumberText(const std::string& text);

private:
  // The translated date format of a column when its samples are dates; empty otherwise.
  std::string DetectedDateFormat(const TSampleRows& sample, int index);

  std::string FDBType;
};
