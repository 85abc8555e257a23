/*
 * Maps window positions to inner positions, worked out in 64 bits and clamped to the int range.
 */
#include "engine/UPartRowDataReader.h"

#include <algorithm>

namespace {
int Clamped(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }
}  // namespace

TPartRowDataReader::TPartRowDataReader(TDataReader* dataReader, int64_t firstRow, int rowCount)
    : TFilterDataReader(dataReader), FFirstRow(firstRow), FRowCount(rowCount) {}

int TPartRowDataReader::GetRecordCount() {
  if (FDataReader->IsRecordCountUnknown()) return std::max(FRowCount, 0);
  // Inner count 10, FirstRow 3, RowCount 5: 10 + 1 - 3 = 8, which is capped to 5.
  int64_t count = static_cast<int64_t>(FDataReader->GetRecordCount()) + 1 - FFirstRow;
  count = std::min<int64_t>(count, FRowCount);
  return count < 0 ? 0 : static_cast<int>(count);
}

// FirstRow 3: window index 1 goes to inner index 3.
void TPartRowDataReader::GotoIndex(int index) { FDataReader->GotoIndex(Clamped(int64_t(index) + FFirstRow - 1)); }

int TPartRowDataReader::GetRecordIndex() { return Clamped(int64_t(FDataReader->GetRecordIndex()) - FFirstRow + 1); }

bool TPartRowDataReader::HasNext() {
  if (!FDataReader->HasNext()) return false;
  const int index = GetRecordIndex();
  // Indexes outside 1..RowCount deliver nothing, so a RowCount of 0 ends the read at once.
  return index >= 1 && index <= FRowCount;
}
