#pragma once
// Similar tables into one file: every item writes into the same target, which
// the first item opens and the last one closes.
#include "engine/UItemMapOptions.h"

class TNTo1ItemMapOptions : public TKeylessItemMapOptions {
public:
  void ConfigItem(int index) override;
};
