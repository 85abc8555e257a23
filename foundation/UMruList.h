#pragma once
// A most-recently-used list of file names kept in the per-user registry store:
// one value per entry ("File1" the most recent) under a key below
// HKEY_CURRENT_USER. At most MaxItems entries are kept.
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TMruList : public TObject {
public:
  static constexpr int DefaultMaxItems = 10;

  // The registry key of the list, for example "Software\Quorvell\Kestrix\TableSessions".
  void SetSubKey(const std::string& key) { FSubKey = key; }
  const std::string& GetSubKey() const { return FSubKey; }
  void SetMaxItems(int n) { FMaxItems = n < 1 ? 1 : n; }
  int GetMaxItems() const { return FMaxItems; }

  // Puts the file, as an absolute name, at the top of the list (an older entry of the same name,
  // compared exactly, is removed; the oldest entries beyond MaxItems are dropped).
  // Nothing happens without a key or for an empty name.
  void AddFile(const std::string& fileName);
  // Removes the file from the list.
  void DeleteFile(const std::string& fileName);
  // The entries, most recent first.
  std::vector<std::string> GetItems() const;
  void Clear();

private:
  std::string FSubKey;
  int FMaxItems = DefaultMaxItems;
};
