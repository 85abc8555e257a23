/*
 * Opens the main window's own dialogs on the stack, each shown modally and freed when it returns;
 * the start-task dialog is centred on the main window, and FStartTaskShown limits the start-up
 * call to one showing.
 */
#include "ui/forms/main/UDialogFactory.h"

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UNotifyUpdateDlg.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/DateUtils.h"
#include "ui/UAppSettings.h"
#include "ui/UKestrix.h"
#include "ui/forms/dialogs/UAboutBoxDialog.h"
#include "ui/forms/main/UMainForm.h"
#include "ui/forms/main/UStartTaskDlg.h"

TDialogFactory::TDialogFactory(TMainForm* mainForm) : FMainForm(mainForm) {}

TDialogFactory::~TDialogFactory() = default;

void TDialogFactory::ShowStartTask() {
  TStartTaskDlg dialog(FMainForm, FMainForm);
  CenterOnWindow(&dialog, FMainForm);
  ExecModal(dialog);
}

void TDialogFactory::ShowStartTaskOnStart() {
  // The flag is set only after the dialog returns, so a dialog that throws leaves it unset.
  if (!TAppSettings::ShowLaunch || FStartTaskShown) return;
  ShowStartTask();
  FStartTaskShown = true;
}

void TDialogFactory::ShowAbout() {
  TAboutBoxDialog box;
  box.ProductName = TKestrix::ProductName;
  box.Copyright = "Copyright (C) Quorvell " + FormatDateTime("yyyy", Now());
  box.Comments = "Exports MySQL and MariaDB data into SQL scripts, text, Excel, XML, JSON and HTML files.";
  box.Execute();
}

void TDialogFactory::CheckUpdate() { TNotifyUpdateDlg::CheckUpdate(); }
