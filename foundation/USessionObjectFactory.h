#pragma once
// The factory that opens session files for the command line and the session
// runner. Every result is owned by the caller.
#include <string>

#include "platform/rtl/SysUtils.h"

class TTaskSession;
class TSessionExecutor;
class TOutputer;

class TSessionObjectFactory : public TObject {
public:
  virtual bool IsSessionFile(const std::string& fileName) = 0;
  // A session opened from the file.
  virtual TTaskSession* NewSession(const std::string& fileName) = 0;
  virtual TSessionExecutor* NewSessionExecutor(const std::string& fileName) = 0;
  // An outputer writing to the log file.
  virtual TOutputer* NewOutputer(const std::string& sessionFileName, const std::string& logFileName) = 0;
};
