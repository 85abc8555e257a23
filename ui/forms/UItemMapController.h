#pragma once
// The item-map part of a wizard. Only the tables-to-files wizard has a map
// page; the one-file wizards get the empty TNullItemMapController.
#include "engine/forms/UDataConvertController.h"

class TItemMapController : public TDataConvertController {
public:
  virtual void SourceChanged() = 0;
  virtual void DestChanged() = 0;
  // After a run: the rows show their results.
  virtual void RefreshAfterConvert() = 0;
};

class TNullItemMapController : public TItemMapController {
public:
  void SourceChanged() override {}
  void DestChanged() override {}
  void RefreshAfterConvert() override {}
};
