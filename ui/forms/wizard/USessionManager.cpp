#include "ui/forms/wizard/USessionManager.h"

#include "engine/UBatchFileCreator.h"
#include "foundation/UTaskSession.h"
#include "ui/forms/wizard/USessionSaver.h"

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
