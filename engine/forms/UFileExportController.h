#pragma once
// The bases of the format pages' controllers, which the destination area of a
// wizard drives (ui/forms/wizard/UDestSetController.h):
//   TFileExportController       the settings of one file of a format
//   TDestSetContainController   a folder that takes one file per table
#include <string>

#include "engine/forms/UDataConvertController.h"

class TSourceOptions;

class TFileExportController : public TDataConvertController {
public:
  // The destination file changed; nothing in the base.
  virtual void SetDestFileName(const std::string& fileName) { (void)fileName; }
  // The source item changed (names derived from it); nothing in the base.
  virtual void SourceChanged(TSourceOptions* sourceOptions) { (void)sourceOptions; }
};

class TDestSetContainController : public TDataConvertController {
public:
  // The items of the source changed; nothing in the base.
  virtual void SourceItemsChanged(TSourceOptions* sourceOptions) { (void)sourceOptions; }
};
