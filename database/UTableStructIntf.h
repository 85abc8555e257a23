#pragma once
// What the SQL statement creator reads of a table structure: the target
// table, its write mode and update key, the source columns and what the
// sample rows revealed per column. The table structure implements it.
#include <string>
#include <vector>

#include "database/UDateFormatParser.h"
#include "platform/db/FieldType.h"
#include "platform/rtl/Classes.h"

class ITableStructForSql {
public:
  virtual ~ITableStructForSql() = default;
  virtual std::string GetDBType() const = 0;
  virtual std::string GetSchema() const = 0;
  virtual std::string GetTableName() const = 0;
  // "Insert", "Update", "Upsert" or "Replace".
  virtual std::string GetWriteMode() const = 0;
  virtual std::string GetUpdateKey() const = 0;
  virtual const TStringList& GetSourceColumnNames() const = 0;
  // column=date format in the target's notation; the creator may store a
  // format it detected for a column that had none.
  virtual TStringList& GetDateFormats() = 0;
  // column=text standing for null in that column.
  virtual const TStringList& GetNullValues() const = 0;
  virtual const TStringList& GetNumberColumns() const = 0;
  // column=database type of the column in the target.
  virtual const TStringList& GetDBFieldTypes() const = 0;
  // Whether field types are known at all, and the type of a column
  // (ftUnknown for a column without one).
  virtual bool HasFieldTypes() const = 0;
  virtual TFieldType GetFieldType(const std::string& column) const = 0;
  // The type of the source column at the position (0-based): two columns of
  // one name may differ. By the column's name unless a structure keeps more.
  virtual TFieldType GetFieldTypeAt(int index) const { return GetFieldType(GetSourceColumnNames()[index]); }
  // The date parser of the target's family (owned by the structure); may be null.
  virtual TDateFormatParser* GetDateFormatParser() = 0;
  // Detects date formats and number columns from the sample rows.
  virtual void ReadSourceSampleForToFile(const TSampleRows& sample) = 0;
  // The same with the type of each column where known (ftUnknown where not):
  // a column's kind then comes from its type, never from its values.
  virtual void ReadTypedSourceSampleForToFile(const TSampleRows& sample, const std::vector<TFieldType>& types) {
    (void)types;
    ReadSourceSampleForToFile(sample);
  }
};
