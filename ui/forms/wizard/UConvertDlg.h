#pragma once
// The bases of a wizard's last two pages:
//   TSummaryDlg  shows the session's description before the run
//   TConvertDlg  runs the export: Stop, Close, Save Session and View fire
//                the events the wizard handles; BeginConvert and EndConvert
//                set which buttons a user may press during and after a run
#include <functional>

#include "engine/forms/UWizardDlg.h"

class TConvertSession;

class TSummaryDlg : public TWizardDlg {
  Q_OBJECT
public:
  using TWizardDlg::TWizardDlg;
  // memSummary shows the session's description.
  virtual void ShowSummary(TConvertSession* session) = 0;
};

class TConvertDlg : public TWizardDlg {
  Q_OBJECT
public:
  using TWizardDlg::TWizardDlg;
  using TCanCloseEvent = std::function<void(TWizardDlg* sender, bool& canClose)>;
  TPageEvent OnStop;
  TPageEvent OnSaveSession;
  TCanCloseEvent OnCanClose;
  TPageEvent OnView;

  virtual void BeginConvert() = 0;
  virtual void EndConvert() = 0;
  // The page has no Cancel: Esc does nothing.
  void reject() override {}
};
