#pragma once
// Base of session runners.
#include "platform/rtl/SysUtils.h"

class TTaskSession;
class TOutputer;

class TSessionExecutor : public TObject {
public:
  // Keeps the session (not owned).
  virtual void SetSession(TTaskSession* session) { FSession = session; }
  // Runs the session; true on success.
  virtual bool Execute() = 0;
  // Asks a running execution to stop.
  virtual void Stop() = 0;

  // The outputer the run reports to (not owned).
  void SetOutputer(TOutputer* outputer) { FOutputer = outputer; }
  void SetCommandLineMode(bool value) { FCommandLineMode = value; }
  TTaskSession* GetSession() const { return FSession; }
  TOutputer* GetOutputer() const { return FOutputer; }
  bool IsCommandLineMode() const { return FCommandLineMode; }

protected:
  TTaskSession* FSession = nullptr;
  TOutputer* FOutputer = nullptr;
  bool FCommandLineMode = false;
};
