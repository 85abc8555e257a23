#pragma once
// Where the Oracle client lives: its home folder and its bulk loader.
#include <string>

// A setting of the Oracle client installation, taken from the environment
// variable of the same name ("ORACLE_HOME"); empty when unset.
std::string ReadOracleRegistryValue(const std::string& valueName);
std::string GetOracleHome();
// True when the Oracle home holds the bulk loader "bin/sqlldr".
bool OracleLoaderExists();
