/*
 * Holds the XML export settings. A UI package finds the node type combo and, where the page has
 * them, the root and record name edits; a view reads, writes and checks them; a controller copies
 * them between the view and a TXmlExportOptions. SetOptions must come before LoadOptions,
 * SaveOptions or SourceChanged, which use FXmlOptions without a check.
 */
#include "ui/forms/wizard/UXmlExportController.h"

#include <QComboBox>
#include <QLineEdit>

#include "engine/USourceOptions.h"
#include "engine/UXmlExportOptions.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"

KX_REGISTER_CLASS(UXmlExportUIPackage, TXmlExportUIPackage);
KX_REGISTER_CLASS(UXmlExportController, TXmlExportController);

namespace {
// Warns, moves focus to the control to fix, and returns false so Validate can return it directly.
bool Refuse(const char* text, QWidget* control) {
  MessageDlg(text, mtWarning, mbOK);
  control->setFocus();
  return false;
}
}  // namespace

void TXmlExportUIPackage::InitUI(QWidget* owner) {
  // Only the combo is required; later code checks just the two edits for null.
  cbbFieldNodeType = FindControlOrRaise<QComboBox>(owner, "cbbFieldNodeType");
  edtRootName = FindControl<QLineEdit>(owner, "edtRootName");
  edtRecordName = FindControl<QLineEdit>(owner, "edtRecordName");
}

TXmlExportView::TXmlExportView(TXmlExportUIPackage* package) : FPackage(package) {}

bool TXmlExportView::Validate() {
  // The checks run in order, so only the first empty field is reported.
  if (GetNodeType().empty()) return Refuse("Choice Node Type", FPackage->cbbFieldNodeType);
  if (FPackage->edtRootName && GetRootName().empty()) return Refuse("Input Root Name", FPackage->edtRootName);
  if (FPackage->edtRecordName && GetRecordName().empty()) return Refuse("Input Record Name", FPackage->edtRecordName);
  return true;
}

std::string TXmlExportView::GetNodeType() const { return ComboText(FPackage->cbbFieldNodeType); }

void TXmlExportView::SetNodeType(const std::string& type) {
  // A type that differs only in case counts as not offered.
  if (FPackage->cbbFieldNodeType->findText(QStr(type), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
    MessageDlg("Can not set Node Type to \"" + type + "\".", mtWarning, mbOK);
    return;
  }
  SetComboText(FPackage->cbbFieldNodeType, type);
}

std::string TXmlExportView::GetRootName() const {
  return FPackage->edtRootName ? StdStr(FPackage->edtRootName->text()) : FRootName;
}

void TXmlExportView::SetRootName(const std::string& name) {
  // Kept even when the edit exists, so a page without the edit still returns the last name set.
  FRootName = name;
  if (FPackage->edtRootName) FPackage->edtRootName->setText(QStr(name));
}

std::string TXmlExportView::GetRecordName() const {
  return FPackage->edtRecordName ? StdStr(FPackage->edtRecordName->text()) : FRecordName;
}

void TXmlExportView::SetRecordName(const std::string& name) {
  FRecordName = name;
  if (FPackage->edtRecordName) FPackage->edtRecordName->setText(QStr(name));
}

void TXmlExportController::SetOptions(TDataConvertModel* options) {
  TFileExportController::SetOptions(options);
  FXmlOptions = CheckedCast<TXmlExportOptions>(options);
}

void TXmlExportController::InitUI() {
  // The view is made first, so FView is set when the base InitUI runs.
  FView = std::make_unique<TXmlExportView>(PartPackageAs<TXmlExportUIPackage>(FUIPackage));
  TFileExportController::InitUI();
}

void TXmlExportController::LoadOptions() {
  if (!View()) return;
  View()->DisableEvents();
  View()->SetNodeType(FXmlOptions->FFieldNodeType);
  View()->SetRootName(FXmlOptions->FRootName);
  View()->SetRecordName(FXmlOptions->FRecordName);
  View()->EnableEvents();
}

void TXmlExportController::SaveOptions() {
  if (!View()) return;
  FXmlOptions->FFieldNodeType = View()->GetNodeType();
  FXmlOptions->FRootName = View()->GetRootName();
  FXmlOptions->FRecordName = View()->GetRecordName();
}

void TXmlExportController::SourceChanged(TSourceOptions* sourceOptions) {
  // The options take the new names even when there is no view; a view then shows them.
  FXmlOptions->SetItemName(sourceOptions->FItemName);
  if (!View()) return;
  View()->SetRootName(FXmlOptions->FRootName);
  View()->SetRecordName(FXmlOptions->FRecordName);
}
