#include "ui/forms/wizard/UConvertSessionSaveLoadAgent.h"

#include "engine/UConvertSession.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UBackgroundWork.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "ui/forms/wizard/UConvertSessionViewConfiguration.h"

namespace {
TSessionSaveHandler*& Handler() {
  static TSessionSaveHandler* handler = nullptr;
  return handler;
}
}  // namespace

void SetSessionSaveHandler(TSessionSaveHandler* handler) { Handler() = handler; }

TSessionSaveHandler& SessionSaveHandler() {
  static TSessionSaveHandler plain;
  return Handler() ? *Handler() : plain;
}

bool TSessionSaveHandler::QuerySave(TTaskSession* session) {
  if (session->IsEmpty() || !session->IsModified()) return false;
  return MessageDlg("Save changed session now?\r\n" + session->GetCaption(), mtConfirmation, mbYes | mbNo) == mrYes;
}

bool TSessionSaveHandler::SaveSession(TTaskSession* session) {
  TFileDialogOptions options;
  options.Title = "Save Session";
  options.Filter = session->GetFilter();
  options.DefaultExt = session->GetDefaultExt();
  options.FileName = session->GetFileName();
  if (!PromptForSaveFile(options) || options.FileName.empty()) return FileExists(session->GetFileName());
  const std::string error = FileExists(options.FileName) ? std::string() : TryCreateFile(options.FileName);
  if (!error.empty()) {
    MessageDlg("Can not create Session file \"" + options.FileName + "\": " + error + ", please select another file.",
               mtWarning, mbOK);
    return FileExists(session->GetFileName());
  }
  session->SaveAs(options.FileName);
  return FileExists(session->GetFileName());
}

bool TConvertSessionSaveLoadAgent::CloseQuery() {
  bool answer = true;
  try {
    FFormMapper->SaveAll();
    if (!SessionSaveHandler().QuerySave(FSession)) return true;
    answer = FFormMapper->CheckAll();
    if (!answer) return false;
    SessionSaveHandler().SaveSession(FSession);
  } catch (const std::exception&) {
    // The pages logged their failures; the answer stays as it was reached.
  }
  return answer;
}

bool TConvertSessionSaveLoadAgent::Save() {
  if (!FFormMapper->CheckAll()) return false;
  FFormMapper->SaveAll();
  return SessionSaveHandler().SaveSession(FSession);
}

void TConvertSessionSaveLoadAgent::Load(const std::string& fileName) {
  // The models read the file and look at the source on the server (a table's
  // sample, a query's columns): on a worker, the window repainting meanwhile.
  RunInBackground([&] { FSession->Open(fileName); }, false);
  FFormMapper->LoadAll();
}
