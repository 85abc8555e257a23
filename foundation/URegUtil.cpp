#include "foundation/URegUtil.h"

#include "platform/registry/Registry.h"

// The key and the value are made in one batch: one write of the store at the
// most.
void RegWriteString(const std::string& key, const std::string& valueName, const std::string& text) {
  TRegistryBatch batch;
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey(key, true)) throw ERegistryException("Failed to create key " + key);
  reg.WriteString(valueName, text);
  batch.Commit();
}

std::string RegReadString(const std::string& key, const std::string& valueName) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  // A value that is missing is made empty, as one update: where a run writes
  // the store at its end, a value another process stored meanwhile is kept.
  if (reg.OpenKeyReadOnly(key) && reg.ValueExists(valueName)) return reg.ReadString(valueName);
  RegistryUpdate([key, valueName] {
    TRegistry made;
    made.SetRootKey(HKEY_CURRENT_USER);
    if (!made.OpenKey(key, true)) throw ERegistryException("Failed to create key " + key);
    if (!made.ValueExists(valueName)) made.WriteString(valueName, "");
  });
  if (!reg.OpenKeyReadOnly(key)) return "";
  return reg.ReadString(valueName);
}

std::string RegistryReadString(const std::string& key, const std::string& valueName) {
  return RegReadString(key, valueName);
}
