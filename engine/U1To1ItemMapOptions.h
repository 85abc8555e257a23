#pragma once
// One table or query to one file: the single item is current from the start.
#include "engine/UItemMapOptions.h"

class T1To1ItemMapOptions : public TKeylessItemMapOptions {
public:
  void ConfigItem(int) override {}
};
