#include "foundation/URegUtil.h"

#include "platform/registry/Registry.h"

// Each routine creates its key and its value in one batch: one write of the
// store at the most.
void RegWriteString(const std::string& key, const std::string& valueName, const std::string& text) {
  TRegistryBatch batch;
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey(key, true)) throw ERegistryException("Failed to create key " + key);
  reg.WriteString(valueName, text);
  batch.Commit();
}

std::string RegReadString(const std::string& key, const std::string& valueName) {
  TRegistryBatch batch;
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey(key, true)) throw ERegistryException("Failed to create key " + key);
  if (!reg.ValueExists(valueName)) {
    reg.WriteString(valueName, "");
    batch.Commit();
    return "";
  }
  return reg.ReadString(valueName);
}

std::string RegistryReadString(const std::string& key, const std::string& valueName) {
  return RegReadString(key, valueName);
}
