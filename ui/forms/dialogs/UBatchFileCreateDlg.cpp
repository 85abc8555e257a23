/*
 * Sets the session file and derives the log and batch file names from it by swapping its
 * extension.
 */
#include "ui/forms/dialogs/UBatchFileCreateDlg.h"

#include "engine/UBatchOptions.h"
#include "foundation/forms/UFileEdits.h"

void TBatchFileCreateDlg::SetSessionFile(const std::string& fileName) {
  FedtSessionFile->SetFileName(fileName);
  DeriveFileNames();
}

void TBatchFileCreateDlg::DeriveFileNames() {
  const std::string session = FedtSessionFile->FileName();
  // An empty session name leaves the log and batch edits as they are.
  if (session.empty()) return;
  FedtLogFile->SetFileName(ChangeFileExt(session, ".log"));
  FedtBatchFile->SetFileName(ChangeFileExt(session, TBatchOptions::BatchFileExt));
}
