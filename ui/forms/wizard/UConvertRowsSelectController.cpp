/*
 * Connects the rows-select and miscellaneous parts of a wizard page to their option models. The
 * rows view routes the mode combo, the rows edit and the skip-rows spinner into change reporting,
 * and starts in the first mode with the edits hidden. The rows controller creates that view in
 * InitUI, and its SaveOptions and LoadOptions do nothing until the view exists. The misc
 * controller takes its package in InitUI, proposes a dated log file and tests each new log file
 * name by trying to create it. In both controllers SetOptions lets the base store the model, then
 * casts it to the part's options type.
 */
#include "ui/forms/wizard/UConvertRowsSelectController.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StrUtils.h"
#include "ui/UKestrix.h"
#include "ui/forms/wizard/UConvertUIPackage.h"

TConvertRowsSelectView::TConvertRowsSelectView(TConvertRowsSelectUIPackage* package) : FPackage(package) {
  // Combo changes go through ModeChanged, which shows or hides the edits before reporting;
  // skip-rows is connected by hand to the spinner's valueChanged.
  RegisterControlEvent(package->cbbConvertRows, "OnChange", [this](QObject*) { ModeChanged(); });
  RegisterControlEvent(package->edtConvertRows, "OnChange");
  QObject::connect(package->edtSkipRows, &QSpinBox::valueChanged, package->edtSkipRows,
                   [this] { DoChange(FPackage->edtSkipRows); });
  ResetMode();
}

void TConvertRowsSelectView::ShowEdits(bool shown) {
  FPackage->edtConvertRows->setVisible(shown);
  FPackage->edtSkipRows->setVisible(shown);
  FPackage->lblSkipRows->setVisible(shown);
}

void TConvertRowsSelectView::ModeChanged() {
  // Index 0 is the mode without a row window; any other index shows the edits.
  ShowEdits(FPackage->cbbConvertRows->currentIndex() != 0);
  DoChange(FPackage->cbbConvertRows);
}

void TConvertRowsSelectView::ResetMode() {
  // Events are off so that putting the combo back does not report a change.
  DisableEvents();
  FPackage->cbbConvertRows->setCurrentIndex(0);
  ShowEdits(false);
  EnableEvents();
}

void TConvertRowsSelectController::InitUI() {
  FView = std::make_unique<TConvertRowsSelectView>(PartPackageAs<TConvertRowsSelectUIPackage>(FUIPackage));
}

void TConvertRowsSelectController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FRowsOptions = CheckedCast<TConvertRowsSelectOptions>(options);
}

void TConvertRowsSelectController::SaveOptions() {
  if (!View()) return;
  TConvertRowsSelectUIPackage* p = View()->Package();
  FRowsOptions->FLoadRowsType = ComboText(p->cbbConvertRows);
  // For example, "Part" with 500 in the rows edit stores 500, while "All" stores 0 whatever the
  // edit shows; skip rows is stored in every mode.
  FRowsOptions->FLoadRows = FRowsOptions->FLoadRowsType != "All" ? p->edtConvertRows->value() : 0;
  FRowsOptions->FSkipRows = p->edtSkipRows->value();
}

void TConvertRowsSelectController::LoadOptions() {
  if (!View()) return;
  TConvertRowsSelectUIPackage* p = View()->Package();
  View()->DisableEvents();
  // The match ignores case and events are disabled, so restoring values reports no change; the
  // edits are shown only for "part", and no other mode changes their visibility here.
  for (int i = 0; i < p->cbbConvertRows->count(); ++i)
    if (SameText(StdStr(p->cbbConvertRows->itemText(i)), FRowsOptions->FLoadRowsType)) {
      p->cbbConvertRows->setCurrentIndex(i);
      if (LowerCase(FRowsOptions->FLoadRowsType) == "part") {
        p->edtConvertRows->show();
        p->edtSkipRows->show();
        p->lblSkipRows->show();
      }
    }
  // Both values are restored even when the edits stay hidden.
  p->edtConvertRows->setValue(FRowsOptions->FLoadRows);
  p->edtSkipRows->setValue(FRowsOptions->FSkipRows);
  View()->EnableEvents();
}

// --- miscellaneous ---

void TConvertMiscController::InitUI() {
  FPackage = PartPackageAs<TConvertMiscUIPackage>(FUIPackage);
  FPackage->edtLogFile->SetDirectInput(false);
  QObject::connect(FPackage->edtLogFile, &QLineEdit::textChanged, FPackage->edtLogFile, [this] { CheckLogFile(); });
  // The proposed name is the product's per-user app-data subfolder followed by an eight-digit
  // year-month-day date and ".log".
  FPackage->edtLogFile->SetFileName(ProposedAppDataSubFolder(TKestrix::ProductName) +
                                    FormatDateTime("yyyymmdd", Now()) + ".log");
}

void TConvertMiscController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FMiscOptions = CheckedCast<TConvertMiscOptions>(options);
}

void TConvertMiscController::CheckLogFile() {
  const std::string fileName = FPackage->edtLogFile->FileName();
  // An empty name returns at once, so clearing the name after a failure ends the check there.
  if (fileName.empty()) return;
  // TryCreateFile returns an error text, empty on success.
  const std::string error = TryCreateFile(fileName);
  if (error.empty()) return;
  MessageDlg("Can not create log file \"" + fileName + "\": " + error + ", please select another file.", mtWarning,
             mbOK);
  FPackage->edtLogFile->SetFileName("");
}

void TConvertMiscController::SaveOptions() {
  // FPackage stays null until InitUI, so save and load do nothing before then.
  if (!FPackage) return;
  FMiscOptions->FErrorsToAllow = FPackage->edtErrorsToAllow->value();
  FMiscOptions->FLogFile = FPackage->edtLogFile->FileName();
}

void TConvertMiscController::LoadOptions() {
  if (!FPackage) return;
  FPackage->edtErrorsToAllow->setValue(FMiscOptions->FErrorsToAllow);
  FPackage->edtLogFile->SetFileName(FMiscOptions->FLogFile);
}
