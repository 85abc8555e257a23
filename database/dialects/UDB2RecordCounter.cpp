/*
 * Reads and caches the DB2 version text; while the text stays empty, each IsVersion6 call queries
 * the server again.
 */
#include "database/dialects/UDB2RecordCounter.h"

void TDB2RecordCounter::ReadVersion() {
  FVersion.clear();
  if (!FConnection) return;
  try {
    FVersion = FConnection->QueryFirstValue("select VERSIONNUMBER from sysibm.sysversions");
  } catch (...) {
    FVersion.clear();
  }
}

bool TDB2RecordCounter::IsVersion6() {
  if (FVersion.empty()) ReadVersion();
  return !FVersion.empty() && FVersion[0] == '6';
}
