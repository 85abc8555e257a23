#pragma once
// Runs one session file unattended: the session, the log outputer on the run's
// log file and the executor all come from the session object factory.
#include <string>

#include "platform/rtl/SysUtils.h"

class TConvertSessionObjectFactory;

// A session file that could not be opened as a session; the message is the
// original failure's.
class ESessionOpenError : public Exception {
  using Exception::Exception;
};

class TConvertSessionCmdHandler {
public:
  explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory* factory) : FFactory(factory) {}

  // Opens and runs the session, reporting to the log file. Answers 0 when
  // every item ended "Success", 2 when an item ended "Partly" or "Failed"
  // (the run logged an error line), 3 when the run failed outside its items.
  // Raises ESessionOpenError when the file cannot be opened as a session.
  int Run(const std::string& sessionFile, const std::string& logFile);

private:
  TConvertSessionObjectFactory* FFactory;
};
