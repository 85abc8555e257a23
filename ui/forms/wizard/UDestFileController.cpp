/*
 * Binds the file part of a destination page to its TDestFileOptions. TDestFileUIPackage finds the
 * two controls by name on the page. TDestFileView reads, writes, proposes and checks the file name
 * and encoding through those controls. TDestFileController moves DestFile and Encoding between the
 * view and the options. SetOptions may come before or after InitUI, but SaveOptions and
 * LoadOptions do nothing until InitUI has made the view.
 */
#include "ui/forms/wizard/UDestFileController.h"

#include <QComboBox>

#include "engine/UDestFileOptions.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/SpecialFolders.h"
#include "platform/rtl/StrUtils.h"

void TDestFileUIPackage::InitUI(QWidget* owner) {
  // Looked up without raising, so a page without the edit leaves it null, and every view method
  // that touches it checks for that first; the encoding combo, by contrast, must exist.
  edtDataFile = FindControl<TFileNameEdit>(owner, "edtDataFile");
  cbbEncoding = FindControlOrRaise<QComboBox>(owner, "cbbEncoding");
}

TDestFileView::TDestFileView(TDestFileUIPackage* package) : FPackage(package) {
  RegisterControlEvent(package->cbbEncoding, "OnChange");
  if (package->edtDataFile) RegisterControlEvent(package->edtDataFile, "OnChange");
}

std::string TDestFileView::GetFileName() const {
  return FPackage->edtDataFile ? FPackage->edtDataFile->FileName() : "";
}

void TDestFileView::SetFileName(const std::string& fileName) {
  if (FPackage->edtDataFile) FPackage->edtDataFile->SetFileName(fileName);
}

std::string TDestFileView::GetEncoding() const { return ComboText(FPackage->cbbEncoding); }
void TDestFileView::SetEncoding(const std::string& encoding) { SetComboText(FPackage->cbbEncoding, encoding); }

void TDestFileView::ProposeFileName(const std::string& itemName) {
  if (!FPackage->edtDataFile) return;
  std::string name;
  // Example: My "Tab"/x* becomes My Tab_x_ here, and then my tab_x_ after lowering.
  for (char c : itemName) {
    if (c == '"') continue;
    name += (c == '*' || c == '\\' || c == '/' || c == '|') ? '_' : c;
  }
  name = AnsiLowerCase(name);
  std::string folder = ExtractFilePath(GetFileName());
  // The documents folder of a new account may not be there yet: it is made
  // now, so that the page's check takes the name it proposes.
  if (folder.empty()) folder = ForceDocumentsPath() + "/";
  SetFileName(folder + name + "." + FPackage->edtDataFile->DefaultExt());
}

bool TDestFileView::Validate() {
  if (!FPackage->edtDataFile) return true;
  const std::string fileName = GetFileName();
  if (fileName.empty()) {
    MessageDlg("Please input data file name.", mtWarning, mbOK);
    FPackage->edtDataFile->setFocus();
    return false;
  }
  // An existing file passes without probing; otherwise an empty TryCreateFile message means
  // success, and any other message is shown as the reason for failing.
  if (FileExists(fileName)) return true;
  const std::string error = TryCreateFile(fileName);
  if (error.empty()) return true;
  MessageDlg("Can not create data file \"" + fileName + "\" : " + error, mtWarning, mbOK);
  FPackage->edtDataFile->setFocus();
  return false;
}

void TDestFileController::InitUI() {
  FView = std::make_unique<TDestFileView>(PartPackageAs<TDestFileUIPackage>(FUIPackage));
  // Skipped while SetOptions has not yet supplied the options.
  if (FDestFileOptions && FDestFileOptions->FDestFile.empty()) FDestFileOptions->FDestFile = View()->GetFileName();
}

void TDestFileController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FDestFileOptions = CheckedCast<TDestFileOptions>(options);
}

void TDestFileController::SaveOptions() {
  if (!View()) return;
  FDestFileOptions->FDestFile = View()->GetFileName();
  FDestFileOptions->FEncoding = View()->GetEncoding();
}

void TDestFileController::LoadOptions() {
  if (!View()) return;
  // Events are off while the fields are filled, so the load itself does not raise the OnChange
  // events the view registered.
  View()->DisableEvents();
  View()->SetFileName(FDestFileOptions->FDestFile);
  View()->SetEncoding(FDestFileOptions->FEncoding);
  View()->EnableEvents();
}

void TDestFileController::ProposeFileName(const std::string& itemName) {
  if (View()) View()->ProposeFileName(itemName);
}
