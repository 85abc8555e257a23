// Registers the MySQL classes that are created by name.
#include "foundation/URttiUtil.h"
#include "platform/db/Uni.h"

namespace {
const bool kRegistered = [] {
  TRttiUtil::RegisterComponentClass<TMySQLUniProvider>("MySQLUniProvider.TMySQLUniProvider");
  return true;
}();
}  // namespace
