#include "engine/UPartRowDataReader.h"

#include <algorithm>

TPartRowDataReader::TPartRowDataReader(TDataReader* dataReader, int firstRow, int rowCount)
    : TFilterDataReader(dataReader), FFirstRow(firstRow), FRowCount(rowCount) {}

int TPartRowDataReader::GetRecordCount() {
  if (FDataReader->IsRecordCountUnknown()) return std::max(FRowCount, 0);
  long long count = static_cast<long long>(FDataReader->GetRecordCount()) + 1 - FFirstRow;
  count = std::min<long long>(count, FRowCount);
  return count < 0 ? 0 : static_cast<int>(count);
}

void TPartRowDataReader::GotoIndex(int index) { FDataReader->GotoIndex(index + FFirstRow - 1); }

int TPartRowDataReader::GetRecordIndex() { return FDataReader->GetRecordIndex() - FFirstRow + 1; }

bool TPartRowDataReader::HasNext() {
  if (!FDataReader->HasNext()) return false;
  const int index = GetRecordIndex();
  return index >= 1 && index <= FRowCount;
}
