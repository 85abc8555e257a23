#pragma once
// One save of a session: the question "Save changed session now?" and the
// "Save Session" dialog. A saver lives for one call.
#include "platform/rtl/SysUtils.h"

class TTaskSession;

class TSessionSaver : public TObject {
public:
  explicit TSessionSaver(TTaskSession* session) : FSession(session) {}

  // Not empty, modified, and the user answers Yes.
  bool QuerySave();
  // "Save changed session now?" with the session's caption; true on Yes.
  bool ConfirmSave();
  // The save dialog preset with the session's file, filter and default
  // extension; when accepted, the session saved under the name chosen. True
  // when it was saved (false when the dialog was cancelled).
  bool SaveWithDialog();

  // Set by the dialog's "Save && Make Batch File".
  bool MakeBatchFile() const { return FMakeBatchFile; }

private:
  TTaskSession* FSession;
  bool FMakeBatchFile = false;
};
