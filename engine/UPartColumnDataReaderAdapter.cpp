/*
 * Frees the earlier wrapper first, so at most one exists at a time.
 */
#include "engine/UPartColumnDataReaderAdapter.h"

TPartColumnDataReader* TPartColumnDataReaderAdapter::CreateReader(TDataReader* dataReader, TStringList* columnIndexes) {
  FReader.reset();
  FReader = std::make_unique<TPartColumnDataReader>(dataReader, columnIndexes);
  return FReader.get();
}
