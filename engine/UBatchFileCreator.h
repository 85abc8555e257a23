#pragma once
// Opens the "Create Batch File" dialog over new batch options. The dialog is a
// window: the window library installs the procedure that shows it, and until
// then Execute and ExecuteForSession do nothing.
#include <functional>
#include <memory>
#include <string>

#include "engine/UBatchOptions.h"

// Shows the dialog modally over the options; a non-empty session file is
// preset (the dialog derives the log and batch file names from it).
using TShowBatchFileDialogProc = std::function<void(TBatchOptions& options, const std::string& sessionFile)>;
void SetShowBatchFileDialogProc(TShowBatchFileDialogProc proc);
// Whether a dialog procedure is installed (the window offers the dialog only then).
bool HasShowBatchFileDialogProc();

class TBatchFileCreator : public TObject {
public:
  // The options the dialog edits (owned by the caller).
  virtual std::unique_ptr<TBatchOptions> CreateBatchOptions() = 0;
  // The dialog for a new batch file.
  void Execute();
  // The dialog preset with a saved session; the session, when given, is the
  // one saved there from a window (TBatchOptions::Session).
  void ExecuteForSession(const std::string& sessionFile, TTaskSession* session = nullptr);
};
