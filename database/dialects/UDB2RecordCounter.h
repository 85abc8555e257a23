#pragma once
// Asks a DB2 server for its version.
#include <string>

#include "platform/db/DBAccessIntf.h"
#include "platform/rtl/SysUtils.h"

class TDB2RecordCounter : public TObject {
public:
  void SetConnection(IDBConnection* connection) { FConnection = connection; }
  // Reads the server's version text; every failure leaves it empty.
  void ReadVersion();
  // True when the version text begins with "6".
  bool IsVersion6();
  const std::string& GetVersion() const { return FVersion; }

private:
  IDBConnection* FConnection = nullptr;
  std::string FVersion;
};
