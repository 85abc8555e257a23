#include "foundation/UMruList.h"

#include <algorithm>

#include "platform/registry/Registry.h"

namespace {

std::string ValueName(int i) { return "File" + std::to_string(i + 1); }

// The list under the key, as the store (or the batch's copy of it) holds it.
std::vector<std::string> ReadItems(const std::string& subKey, int maxItems) {
  std::vector<std::string> items;
  if (subKey.empty()) return items;
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(subKey)) return items;
  for (int i = 0; i < maxItems; ++i) {
    const std::string name = ValueName(i);
    if (!reg.ValueExists(name) || reg.GetDataType(name) != rdString) continue;
    std::string file = reg.ReadString(name);
    if (!file.empty() && std::find(items.begin(), items.end(), file) == items.end()) items.push_back(std::move(file));
  }
  return items;
}

void StoreItems(const std::string& subKey, int maxItems, const std::vector<std::string>& items) {
  TRegistry reg;
  if (!reg.OpenKey(subKey, true)) return;
  TStringList names;
  reg.GetValueNames(names);
  for (int i = 0; i < names.Count(); ++i)
    if (names[i].rfind("File", 0) == 0) reg.DeleteValue(names[i]);
  for (int i = 0; i < static_cast<int>(items.size()) && i < maxItems; ++i) reg.WriteString(ValueName(i), items[i]);
}

}  // namespace

std::vector<std::string> TMruList::GetItems() const { return ReadItems(FSubKey, FMaxItems); }

// Each change reads, changes and writes the list as one update of the store
// (RegistryUpdate): under the store's lock, and, in a run that writes the
// store at its end, made again then on the store as it stands, so that runs
// at once each keep their entry. The store is not written when the list
// stays as it was. The update holds its own copies of what it needs: it may
// run again after the list is gone.
void TMruList::AddFile(const std::string& name) {
  if (FSubKey.empty() || name.empty()) return;
  // Stored absolute: a relative name means nothing once the folder changed.
  RegistryUpdate([subKey = FSubKey, maxItems = FMaxItems, fileName = ExpandFileName(name)] {
    std::vector<std::string> items = ReadItems(subKey, maxItems);
    if (!items.empty() && items.front() == fileName) return;
    items.erase(std::remove(items.begin(), items.end(), fileName), items.end());
    items.insert(items.begin(), fileName);
    if (static_cast<int>(items.size()) > maxItems) items.resize(maxItems);
    StoreItems(subKey, maxItems, items);
  });
}

void TMruList::DeleteFile(const std::string& name) {
  if (FSubKey.empty() || name.empty()) return;
  RegistryUpdate([subKey = FSubKey, maxItems = FMaxItems, fileName = ExpandFileName(name)] {
    std::vector<std::string> items = ReadItems(subKey, maxItems);
    auto end = std::remove(items.begin(), items.end(), fileName);
    if (end == items.end()) return;
    items.erase(end, items.end());
    StoreItems(subKey, maxItems, items);
  });
}

void TMruList::Clear() {
  if (FSubKey.empty()) return;
  RegistryUpdate([subKey = FSubKey, maxItems = FMaxItems] { StoreItems(subKey, maxItems, {}); });
}
