/*
 * Finds the Oracle client through the ORACLE_HOME environment variable and checks for its bulk
 * loader there.
 */
#include "database/dialects/UOraUtil.h"

#include <cstdlib>
#include <filesystem>

std::string ReadOracleRegistryValue(const std::string& valueName) {
  const char* value = std::getenv(valueName.c_str());
  return value ? std::string(value) : std::string();
}

std::string GetOracleHome() { return ReadOracleRegistryValue("ORACLE_HOME"); }

bool OracleLoaderExists() {
  std::string home = GetOracleHome();
  if (home.empty()) return false;
  std::error_code ec;
  // The error_code overload reports a failure as false instead of throwing.
  return std::filesystem::is_regular_file(std::filesystem::path(home) / "bin" / "sqlldr", ec);
}
