#pragma once
// Runs SQL scripts.
#include <string>

#include "platform/rtl/SysUtils.h"

class TSqlExecutor : public TObject {
public:
  // Runs the statements of the text; true on success.
  virtual bool Execute(const std::string& sql) = 0;
};
