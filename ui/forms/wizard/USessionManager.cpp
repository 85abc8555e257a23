/*
 * Hands the close question and the save to a TSessionSaver made for each call. After a successful
 * save it may run the batch-file creator for the saved file.
 */
#include "ui/forms/wizard/USessionManager.h"

#include "engine/UBatchFileCreator.h"
#include "foundation/UTaskSession.h"
#include "ui/forms/wizard/USessionSaver.h"

bool TSessionManager::QuerySave(TTaskSession* session) { return TSessionSaver(session).QuerySave(); }

bool TSessionManager::SaveSession(TTaskSession* session) {
  bool saved = false;
  bool makeBatchFile = false;
  {
    // The saver ends with this block; only its two results are kept for the batch-file step.
    TSessionSaver saver(session);
    saved = saver.SaveWithDialog();
    makeBatchFile = saver.MakeBatchFile();
  }
  // The batch file needs all four: a save, the user's request, a creator, and the session's file
  // present on disk after the save.
  if (saved && makeBatchFile && FBatchFileCreator && FileExists(session->GetFileName()))
    FBatchFileCreator->ExecuteForSession(session->GetFileName(), session);
  return saved;
}
