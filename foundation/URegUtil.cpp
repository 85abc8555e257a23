#include "foundation/URegUtil.h"

#include "platform/registry/Registry.h"

void RegWriteString(const std::string& key, const std::string& valueName, const std::string& text) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey(key, true)) throw ERegistryException("Failed to create key " + key);
  reg.WriteString(valueName, text);
}

std::string RegReadString(const std::string& key, const std::string& valueName) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey(key, true)) throw ERegistryException("Failed to create key " + key);
  if (!reg.ValueExists(valueName)) {
    reg.WriteString(valueName, "");
    return "";
  }
  return reg.ReadString(valueName);
}

std::string RegistryReadString(const std::string& key, const std::string& valueName) {
  return RegReadString(key, valueName);
}
