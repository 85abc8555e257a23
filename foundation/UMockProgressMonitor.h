#pragma once
#include "foundation/UProgressMonitor.h"

// A monitor that shows nothing: for runs without a window.
class TMockProgressMonitor : public TProgressMonitor {
public:
  void SetTotal(std::int64_t) override {}
  void Progress(std::int64_t) override {}
  void Finish(std::int64_t) override {}
  void Reset() override {}
  void SetMessage(const std::string&) override {}
  void SetStatus(const std::string&) override {}
};
