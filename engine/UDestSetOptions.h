#pragma once
// The destination side of a session: one output, or one output per item.
#include <memory>
#include <string>

#include "engine/UDestOptions.h"
#include "engine/UDestSetContainOptions.h"
#include "engine/UReferableItems.h"

class TDestSetOptions : public TDataConvertModel {
public:
  // The destination model of the type comes from the session object factory.
  explicit TDestSetOptions(const std::string& destType);
  ~TDestSetOptions() override;
  // Sets the destination options for one item.
  virtual void ConfigItemDest(const TReferableItems& items) = 0;
  // The destination side's summary (after "To : ").
  virtual std::string GetSetDescription(int index) = 0;

  std::string FDestType;
  std::unique_ptr<TDestOptions> FDestOptions;
};

class T1ItemDestSetOptions : public TDestSetOptions {
public:
  using TDestSetOptions::TDestSetOptions;
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The destination's keys, then its Refresh.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void ConfigItemDest(const TReferableItems&) override {}
  std::string GetSetDescription(int) override { return FDestOptions->GetDestDescription(); }
};

// One output per item, derived from the container (a folder) for each item.
class TNItemDestSetOptions : public TDestSetOptions {
public:
  explicit TNItemDestSetOptions(const std::string& itemDestType);
  ~TNItemDestSetOptions() override;
  // The container's keys only: the item's destination is derived from it.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void Refresh() override { FContainOptions->Refresh(); }
  void ConfigItemDest(const TReferableItems& items) override;
  std::string GetSetDescription(int) override { return FContainOptions->GetContainDescription(); }

  std::unique_ptr<TDestSetContainOptions> FContainOptions;
};
