#pragma once
// Shows a window of the rows of an inner reader: the rows from FirstRow
// (1-based) on, at most RowCount of them. Positions are worked out in 64 bits,
// so any 32-bit skip count and window size (SkipRows 2147483647 gives first
// row 2147483648) is sound; a position past the inner reader's range stays
// at its end.
#include <cstdint>

#include "engine/UFilterDataReader.h"

class TPartRowDataReader : public TFilterDataReader {
public:
  TPartRowDataReader(TDataReader* dataReader, int64_t firstRow, int rowCount);

  // The inner count + 1 - FirstRow, at most RowCount and at least 0. When the
  // inner count is unknown, RowCount (and the count stays unknown).
  int GetRecordCount() override;
  void GotoIndex(int index) override;
  int GetRecordIndex() override;
  // The inner reader has a row and it lies inside the window (a window of no
  // rows, or one not yet moved to its first row, delivers nothing).
  bool HasNext() override;

  int64_t GetFirstRow() const { return FFirstRow; }
  int GetRowCount() const { return FRowCount; }

private:
  int64_t FFirstRow;
  int FRowCount;
};
