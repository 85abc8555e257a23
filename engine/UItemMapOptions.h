#pragma once
// Base of the item maps: pairs the session's source set with its destination
// set and makes item i current on both sides before it runs.
#include "engine/UDestSetOptions.h"
#include "engine/USourceSetOptions.h"

class TItemMapOptions : public TDataConvertModel {
public:
  virtual void SetSourceSetOptions(TSourceSetOptions* set) { FSourceSetOptions = set; }
  virtual void SetDestSetOptions(TDestSetOptions* set) { FDestSetOptions = set; }
  // The source set's item count.
  virtual int GetItemCount() { return FSourceSetOptions->GetItemCount(); }
  // Makes item i (0-based) current.
  virtual void ConfigItem(int index) = 0;
  // Makes item i current on the source side alone (its sample read).
  virtual void ConfigItemSource(int index) { FSourceSetOptions->ConfigItemSource(index); }
  // Called after item i ran; nothing in the base.
  virtual void AfterConvertItem(int index) { (void)index; }

  // The session's sets (not owned).
  TSourceSetOptions* FSourceSetOptions = nullptr;
  TDestSetOptions* FDestSetOptions = nullptr;
};

// Writes no key and compares equal: a map of one kind has nothing to store.
class TKeylessItemMapOptions : public TItemMapOptions {
public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool SameAs(TDataConvertModel* other) override {
    SameAsCast<TKeylessItemMapOptions>(other);
    return true;
  }
};
