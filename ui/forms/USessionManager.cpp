/*
 * Asks whether to save a task session, and saves it through TSessionSaver; after a successful save
 * it makes a batch file if the saver asked for one.
 */
#include "ui/forms/USessionManager.h"

#include "engine/UBatchFileCreator.h"
#include "foundation/UTaskSession.h"
#include "ui/forms/USessionSaver.h"

bool TSessionManager::QuerySave(TTaskSession* session) { return TSessionSaver(session).QuerySave(); }

bool TSessionManager::SaveSession(TTaskSession* session) {
  bool makeBatchFile = false;
  {
    TSessionSaver saver(session);
    saver.SaveWithDialog();
    makeBatchFile = saver.MakeBatchFile();
  }
  const bool saved = !session->GetFileName().empty() && FileExists(session->GetFileName());
  if (saved && makeBatchFile && FBatchFileCreator) FBatchFileCreator->ExecuteForSession(session->GetFileName());
  return saved;
}
