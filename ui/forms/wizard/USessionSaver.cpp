/*
 * Asks whether to save a changed session and runs the save dialog for it. The dialog is filled
 * from the session's file name, filter, default extension and caption, and the session answers its
 * file checks through callbacks. Only when the dialog is accepted does the session save itself
 * under the chosen name. The batch-file choice is then kept for the caller.
 */
#include "ui/forms/wizard/USessionSaver.h"

#include <QLabel>

#include "foundation/UTaskSession.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "ui/forms/dialogs/USessionSaveDlg.h"

// An empty or unmodified session returns false without asking, because the checks short-circuit.
bool TSessionSaver::QuerySave() { return !FSession->IsEmpty() && FSession->IsModified() && ConfirmSave(); }

bool TSessionSaver::ConfirmSave() {
  // Only Yes saves; No returns false.
  return MessageDlg("Save changed session now?\r\n" + FSession->GetCaption(), mtConfirmation, mbYes | mbNo) == mrYes;
}

bool TSessionSaver::SaveWithDialog() {
  TSessionSaveDlg dialog;
  dialog.edtSessionFile->SetFileName(FSession->GetFileName());
  dialog.edtSessionFile->SetFilter(FSession->GetFilter());
  dialog.edtSessionFile->SetDefaultExt(FSession->GetDefaultExt());
  // Line breaks in the caption become two spaces, so "A\r\nB" shows as "Save Session (A  B)" on
  // one line.
  dialog.lblSessionDesc->setText(
      QString::fromStdString("Save Session (" + ReplaceAll(FSession->GetCaption(), "\r\n", "  ") + ")"));
  // The callbacks capture the session pointer itself, not the saver; the dialog is local and ends
  // with this call.
  dialog.IsSessionFile = [session = FSession](const std::string& name) { return session->IsSessionFile(name); };
  dialog.IsOwnFile = [session = FSession](const std::string& name) { return session->IsOwnFile(name); };
  dialog.KeepsBackupOf = [session = FSession](const std::string& name) { return session->KeepsBackupOf(name); };
  dialog.ReplacesOthersBackup = [session = FSession](const std::string& name) {
    return session->ReplacesOthersBackup(name);
  };
  dialog.ChangedOnDisk = [session = FSession](const std::string& name) { return session->ChangedOnDisk(name); };
  if (!dialog.Execute()) return false;
  // FMakeBatchFile is set only on acceptance; a cancelled dialog leaves it as it was.
  FMakeBatchFile = dialog.MakeBatchFile();
  // The name is read from the dialog's edit after it closes, so whatever the user chose there is
  // the saved file.
  FSession->SaveAs(dialog.edtSessionFile->FileName());
  return true;
}
