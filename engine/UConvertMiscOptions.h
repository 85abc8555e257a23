#pragma once
// How many failed rows a run tolerates, and the file that receives its output.
#include <string>

#include "foundation/UDataConvertModel.h"

class TConvertMiscOptions : public TDataConvertModel {
public:
  // Row errors after which an item's run stops; 0 or less: no limit. 0 for a
  // new model, 50 when a session file without the key is read.
  int FErrorsToAllow = 0;
  // A file that receives the run's output lines; empty for none.
  std::string FLogFile;

  // "ErrorsToAllow", then "LogFile".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
};
