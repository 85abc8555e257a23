/*
 * Binds the format combo box and the array-name field, and moves them to and from a
 * TJsonExportOptions. A change of format shows or hides the array name and is reported as a
 * change. The controller makes its view before the file-export base prepares the rest, loads and
 * saves the two values with events off while loading, and names the array after the source item.
 */
#include "ui/forms/wizard/UJsonExportController.h"

#include <QComboBox>
#include <QLineEdit>

#include "engine/UJsonExportOptions.h"
#include "engine/USourceOptions.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"

KX_REGISTER_CLASS(UJsonExportUIPackage, TJsonExportUIPackage);
KX_REGISTER_CLASS(UJsonExportController, TJsonExportController);

void TJsonExportUIPackage::InitUI(QWidget* owner) {
  cbbJsonFormat = FindControlOrRaise<QComboBox>(owner, "cbbJsonFormat");
  edtArrayName = FindControlOrRaise<QLineEdit>(owner, "edtArrayName");
}

TJsonExportView::TJsonExportView(TJsonExportUIPackage* package) : FPackage(package) {
  // The array name is registered for change events with no handler of its own.
  RegisterControlEvent(package->cbbJsonFormat, "OnChange", [this](QObject*) { FormatChanged(); });
  RegisterControlEvent(package->edtArrayName, "OnChange");
}

bool TJsonExportView::Validate() {
  if (GetFormat().empty()) {
    // Fails, with focus on the combo box, when no format text is chosen.
    MessageDlg("Choice JSON Format", mtWarning, mbOK);
    FPackage->cbbJsonFormat->setFocus();
    return false;
  }
  return true;
}

std::string TJsonExportView::GetFormat() const { return ComboText(FPackage->cbbJsonFormat); }

void TJsonExportView::SetFormat(const std::string& format) {
  // Exact, case-sensitive match; any other text leaves the combo box as it was.
  if (FPackage->cbbJsonFormat->findText(QStr(format), Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
    SetComboText(FPackage->cbbJsonFormat, format);
}

std::string TJsonExportView::GetArrayName() const { return StdStr(FPackage->edtArrayName->text()); }
void TJsonExportView::SetArrayName(const std::string& name) { FPackage->edtArrayName->setText(QStr(name)); }

void TJsonExportView::FormatChanged() {
  // A disabled field stays hidden whatever the format.
  FPackage->edtArrayName->setVisible(FPackage->edtArrayName->isEnabled() && GetFormat() == "Array With Name");
  DoChange(FPackage->cbbJsonFormat);
}

void TJsonExportController::SetOptions(TDataConvertModel* options) {
  TFileExportController::SetOptions(options);
  FJsonOptions = CheckedCast<TJsonExportOptions>(options);
}

void TJsonExportController::InitUI() {
  // The view exists before the base InitUI runs.
  FView = std::make_unique<TJsonExportView>(PartPackageAs<TJsonExportUIPackage>(FUIPackage));
  TFileExportController::InitUI();
}

void TJsonExportController::LoadOptions() {
  if (!View()) return;
  View()->DisableEvents();
  View()->SetFormat(FJsonOptions->FJsonFormat);
  View()->SetArrayName(FJsonOptions->FArrayName);
  View()->EnableEvents();
}

void TJsonExportController::SaveOptions() {
  if (!View()) return;
  FJsonOptions->FJsonFormat = View()->GetFormat();
  FJsonOptions->FArrayName = View()->GetArrayName();
}

void TJsonExportController::SourceChanged(TSourceOptions* sourceOptions) {
  // Replaces any name typed earlier; nothing happens without a view.
  if (View()) View()->SetArrayName(sourceOptions->FItemName);
}
