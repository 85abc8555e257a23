#pragma once
// Shows the chosen columns of an inner reader, in the chosen order.
#include "engine/UFilterDataReader.h"

class TStringList;

class TPartColumnDataReader : public TFilterDataReader {
public:
  // columnIndexes (not owned): entry i is the inner column index, as decimal
  // text, shown as column i; "-1" shows an empty column.
  TPartColumnDataReader(TDataReader* dataReader, TStringList* columnIndexes);

  int GetFieldCount() override;
  std::string GetFieldName(int index) override;
  const std::string& GetFieldValue(int index) override;
  const std::string& FilteredValue(int index) override;
  std::string_view FilteredView(int index) override;
  // An empty column holds the empty text, never a null.
  bool IsFieldNull(int index) override;
  TColumnKind GetColumnKind(int index) override;
  bool IsGeneratedColumn(int index) override;

private:
  // The inner index of column i; -1 for an empty column.
  int InnerIndex(int index) const;

  TStringList* FColumnIndexes;
};
