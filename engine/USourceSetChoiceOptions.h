#pragma once
// Base of the choice models of a many-item source: which items were chosen.
#include <string>

#include "foundation/UDataConvertModel.h"
#include "platform/rtl/Classes.h"

class TSourceOptions;

class TSourceSetChoiceOptions : public TDataConvertModel {
public:
  virtual std::string GetItemCaption(const std::string& name) { return name; }
  virtual std::string GetItemKey(const std::string& name) { return name; }
  virtual std::string GetFirstItem() = 0;
  virtual int GetChoiceCount() = 0;
  // Points the source options at item i.
  virtual void ConfigSourceOptions(TSourceOptions* sourceOptions, int index) = 0;
  virtual int IndexOfItem(const std::string& name) = 0;
  virtual TStringList* GetChoiceItems() = 0;
  virtual std::string GetChoiceDescription() = 0;
  virtual std::string GetDestItemName(const std::string& name) { return name; }
  virtual void SetConvertedItems(const TStringList& items) { (void)items; }
};
