#pragma once
// Shows a window of the rows of an inner reader: the rows from FirstRow
// (1-based) on, at most RowCount of them.
#include "engine/UFilterDataReader.h"

class TPartRowDataReader : public TFilterDataReader {
public:
  TPartRowDataReader(TDataReader* dataReader, int firstRow, int rowCount);

  // The inner count + 1 - FirstRow, at most RowCount and at least 0. When the
  // inner count is unknown, RowCount (and the count stays unknown).
  int GetRecordCount() override;
  void GotoIndex(int index) override;
  int GetRecordIndex() override;
  // The inner reader has a row and it lies inside the window (a window of no
  // rows, or one not yet moved to its first row, delivers nothing).
  bool HasNext() override;

  int GetFirstRow() const { return FFirstRow; }
  int GetRowCount() const { return FRowCount; }

private:
  int FFirstRow;
  int FRowCount;
};
