#include "ui/forms/wizard/UConvertSessionSaveLoadAgent.h"

#include "engine/UConvertSession.h"
#include "engine/USourceSetOptions.h"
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
  if (!PromptForSaveFile(options) || options.FileName.empty()) return false;
  const std::string error = FileExists(options.FileName) ? std::string() : TryCreateFile(options.FileName);
  if (!error.empty()) {
    MessageDlg("Can not create Session file \"" + options.FileName + "\": " + error + ", please select another file.",
               mtWarning, mbOK);
    return false;
  }
  session->SaveAs(options.FileName);
  return true;
}

bool TConvertSessionSaveLoadAgent::CloseQuery() {
  bool answer = true;
  try {
    // A session file opened (or saved) and run, its pages as they came: the
    // pages show the file's values in their own terms (the columns it leaves
    // to the source listed), which differ from its keys but change nothing.
    FFormMapper->SaveAll();
    if (!FFilePages.empty() && FSession->GetSettingsText() == FFilePages) return true;
    if (!SessionSaveHandler().QuerySave(FSession)) return true;
    answer = FFormMapper->CheckAll();
    if (!answer) return false;
    // The session goes only once it is saved: a cancelled save returns to
    // the wizard, and so does one that failed, with its reason.
    answer = false;
    try {
      answer = SessionSaveHandler().SaveSession(FSession);
    } catch (const Exception& e) {
      ShowErrorMessage(e.Message());
    }
  } catch (const std::exception&) {
    // The pages logged their failures; the answer stays as it was reached.
  }
  return answer;
}

bool TConvertSessionSaveLoadAgent::Save() {
  if (!FFormMapper->CheckAll()) return false;
  FFormMapper->SaveAll();
  const bool saved = SessionSaveHandler().SaveSession(FSession);
  // The file now holds the pages (unless the save was given up): Close asks
  // only once they differ from what was saved, whatever reading the file back
  // into a session makes of it.
  if (saved) FFilePages = FSession->GetSettingsText();
  return saved;
}

bool TConvertSessionSaveLoadAgent::Run(const std::function<bool()>& run) {
  struct TAfterRun {
    TConvertSessionSaveLoadAgent& Agent;
    bool PagesAsFiled;
    ~TAfterRun() {
      if (PagesAsFiled) Agent.FFilePages = Agent.FSession->GetSettingsText();
    }
  } after{*this, !FFilePages.empty() && FSession->GetSettingsText() == FFilePages};
  return run();
}

std::string TConvertSessionSaveLoadAgent::Load(const std::string& fileName) {
  // The models read the file and look at the source on the server (a table's
  // sample, a query's columns): on a worker, the window repainting meanwhile.
  // The window may save the session over its file: what it read is kept, to
  // tell another program's edit at that save.
  FSession->SetKeepsFileBytes(true);
  RunInBackground([&] { FSession->Open(fileName); }, false);
  if (TSourceSetOptions* set = FSession->GetSourceSetOptions())
    if (const std::string why = set->FSourceOptions->NotShownText(); !why.empty()) return why;
  FFormMapper->LoadAll();
  FFilePages.clear();
  try {
    FFormMapper->SaveAll();
    FFilePages = FSession->GetSettingsText();
  } catch (const std::exception&) {
    // The page logged its failure; Close then asks as for a changed session.
  }
  return {};
}
