#pragma once
// Registry strings under HKEY_CURRENT_USER (the per-user key store); the key
// is created when missing.
#include <string>

void RegWriteString(const std::string& key, const std::string& valueName, const std::string& text);
// The string value; a missing value is created with the empty text and the
// result is empty.
std::string RegReadString(const std::string& key, const std::string& valueName);
// The same rule.
std::string RegistryReadString(const std::string& key, const std::string& valueName);
