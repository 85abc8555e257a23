#pragma once
// The application's way of saving the sessions that wizards edit: the
// question on close, the "Save Session" dialog, and the batch-file dialog
// after a save when the user asks for one. The windowed program installs one
// as the wizards' session-save handler (UConvertSessionSaveLoadAgent.h).
#include "platform/rtl/SysUtils.h"
#include "ui/forms/wizard/UConvertSessionSaveLoadAgent.h"

class TBatchFileCreator;

class TSessionManager : public TObject, public TSessionSaveHandler {
public:
  // The batch-file creator (not owned; null: no batch file after a save).
  explicit TSessionManager(TBatchFileCreator* creator) : FBatchFileCreator(creator) {}

  // Not empty, modified, and Yes to "Save changed session now?".
  bool QuerySave(TTaskSession* session) override;
  // The "Save Session" dialog; after a save with "Save && Make Batch File"
  // the batch-file dialog for the saved file. True when the session was
  // saved (false when the dialog was cancelled).
  bool SaveSession(TTaskSession* session) override;

private:
  TBatchFileCreator* FBatchFileCreator;
};
