#pragma once
// Makes the column-selecting wrapper of a reader and keeps the last one made.
#include <memory>

#include "engine/UPartColumnDataReader.h"

class TPartColumnDataReaderAdapter {
public:
  // Frees the wrapper made before, makes a new one over the arguments and
  // returns it (owned by the adapter).
  TPartColumnDataReader* CreateReader(TDataReader* dataReader, TStringList* columnIndexes);

private:
  std::unique_ptr<TPartColumnDataReader> FReader;
};
