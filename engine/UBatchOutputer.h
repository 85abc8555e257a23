#pragma once
// The per-item result display of a run of several items: a row per source
// item with its status word, record count and destination.
#include <string>

class TBatchOutputer {
public:
  virtual ~TBatchOutputer() = default;
  // Makes the row of the source item current.
  virtual void SelectItem(const std::string& sourceItemName) = 0;
  // "Success", "Partly" or "Failed".
  virtual void SetItemStatus(const std::string& status) = 0;
  virtual void SetItemRecords(int count) = 0;
  virtual void SetItemDest(const std::string& destName) = 0;
  virtual void Clear() = 0;
  virtual void StartItems(int itemCount) = 0;
  virtual void FinishItems(int totalRecords) = 0;
  virtual void OutputText(const std::string& text) = 0;
};
