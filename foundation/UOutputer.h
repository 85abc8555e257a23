#pragma once
// Base of the places a run reports its text to.
#include <memory>
#include <string>

#include "platform/rtl/SysUtils.h"

class TLogFile;

class TOutputer : public TObject {
public:
  TOutputer();
  ~TOutputer() override;
  // Binds the outputer to the status object of a run.
  virtual void Connect() = 0;
  // Prepares for a new run; nothing in the base.
  virtual void Reset() {}
  // Appends the text as one time-stamped line to the log file when one is set.
  virtual void Output(const std::string& text);

  void SetLogFile(const std::string& fileName) { FLogFile = fileName; }
  const std::string& GetLogFile() const { return FLogFile; }

protected:
  std::string FLogFile;

private:
  std::unique_ptr<TLogFile> FLog;
};
