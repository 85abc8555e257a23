#pragma once
// The database-to-file product line: MySQL source, no target database, a
// windowed main form.
#include <functional>
#include <memory>

#include "ui/UDBConvertApp.h"

// The windowed run: shows the main window and runs the event loop until it
// closes; answers the exit code. The window library installs it; without it a
// start without parameters prints how to run an export and ends with 1.
using TRunGUIProc = std::function<int()>;
void SetRunGUIProc(TRunGUIProc proc);

class TPlexorin : public TDBConvertApp {
public:
  void RunGUI() override;
  // A TPlexorinSessionObjectFactory.
  std::unique_ptr<TConvertSessionObjectFactory> CreateSessionObjectFactory() override;
  // This product line has no target database.
  void InitTargetDBType() override;
};
