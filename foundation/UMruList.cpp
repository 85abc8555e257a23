#include "foundation/UMruList.h"

#include <algorithm>

#include "platform/registry/Registry.h"

namespace {

std::string ValueName(int i) { return "File" + std::to_string(i + 1); }

}  // namespace

std::vector<std::string> TMruList::GetItems() const {
  std::vector<std::string> items;
  if (FSubKey.empty()) return items;
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(FSubKey)) return items;
  for (int i = 0; i < FMaxItems; ++i) {
    const std::string name = ValueName(i);
    if (!reg.ValueExists(name) || reg.GetDataType(name) != rdString) continue;
    std::string file = reg.ReadString(name);
    if (!file.empty() && std::find(items.begin(), items.end(), file) == items.end()) items.push_back(std::move(file));
  }
  return items;
}

void TMruList::Store(const std::vector<std::string>& items) {
  TRegistry reg;
  if (!reg.OpenKey(FSubKey, true)) return;
  TStringList names;
  reg.GetValueNames(names);
  for (int i = 0; i < names.Count(); ++i)
    if (names[i].rfind("File", 0) == 0) reg.DeleteValue(names[i]);
  for (int i = 0; i < static_cast<int>(items.size()) && i < FMaxItems; ++i) reg.WriteString(ValueName(i), items[i]);
}

// Each change reads, changes and writes the list as one batch under the
// store's lock, so that runs at once each keep their entry: the store is
// written once, and not at all when the list stays as it was.
void TMruList::AddFile(const std::string& name) {
  if (FSubKey.empty() || name.empty()) return;
  // Stored absolute: a relative name means nothing once the folder changed.
  const std::string fileName = ExpandFileName(name);
  TRegistryLockedBatch batch;
  std::vector<std::string> items = GetItems();
  items.erase(std::remove(items.begin(), items.end(), fileName), items.end());
  items.insert(items.begin(), fileName);
  if (static_cast<int>(items.size()) > FMaxItems) items.resize(FMaxItems);
  Store(items);
  batch.Commit();
}

void TMruList::DeleteFile(const std::string& name) {
  if (FSubKey.empty() || name.empty()) return;
  const std::string fileName = ExpandFileName(name);
  TRegistryLockedBatch batch;
  std::vector<std::string> items = GetItems();
  auto end = std::remove(items.begin(), items.end(), fileName);
  if (end == items.end()) return;
  items.erase(end, items.end());
  Store(items);
  batch.Commit();
}

void TMruList::Clear() {
  if (FSubKey.empty()) return;
  TRegistryLockedBatch batch;
  Store({});
  batch.Commit();
}
