#pragma once
// Loads rows into a table in bulk: the rows of a data set go in as multi-row
// INSERT statements, each kept within the server's packet limit.
#include <cstdint>
#include <string>

#include "platform/db/Uni.h"

class TUniLoader : public TObject {
public:
  TUniConnection* Connection = nullptr;
  // The target table as SQL text: its name already quoted (and qualified by
  // its schema where needed).
  std::string TableName;
  // The longest statement text sent; 0: a little under the server's
  // max_allowed_packet.
  size_t MaxStatementBytes = 0;

  // Inserts every row of the data set, from its first, into the columns named
  // by its fields. Numbers whose text is a number go in bare, binary values as
  // hexadecimal literals, everything else as an escaped string literal, NULL
  // as NULL. Returns the rows the server took; a failing statement raises the
  // server's message, and the rows of the statements before it stay loaded.
  int64_t LoadFromDataSet(TDataSet& data);
  // The rows the last load put in so far (also after a failure).
  int64_t LoadedRows() const { return FLoadedRows; }

private:
  size_t StatementLimit();

  int64_t FLoadedRows = 0;
  size_t FLimit = 0;
  void* FLimitOf = nullptr;  // the client handle the limit was read on
};
