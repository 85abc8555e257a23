#pragma once
// Base of the containers of a many-item destination: what every item's
// destination is derived from.
#include <string>

#include "engine/UReferableItems.h"
#include "foundation/UDataConvertModel.h"

class TDestOptions;

class TDestSetContainOptions : public TDataConvertModel {
public:
  // Sets the destination options for one item.
  virtual void ConfigItemDest(TDestOptions* destOptions, const TReferableItems& items) = 0;
  virtual std::string GetItemSummary() { return {}; }
  virtual std::string GetContainDescription() = 0;
  // The name with every "\" and "/" replaced by "_".
  virtual std::string MakeItemFileName(const std::string& itemName);
};
