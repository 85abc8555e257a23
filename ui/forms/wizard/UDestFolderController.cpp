/*
 * Binds the folder part of the tables-to-files destination pages, and the container that pairs it
 * with one file format's part. At static initialisation, the container's package and controller
 * are registered with the session object factory by name, and each is made with the creator's type
 * text as the item's destination type. The container owns a folder controller and a format
 * controller. In SetOptions it hands each one its part of the TFolderContainOptions, and in
 * InitUIForSubControllers its part of the container package, so both sub-controllers always stay
 * paired with matching options and controls.
 */
#include "ui/forms/wizard/UDestFolderController.h"

#include <QComboBox>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestFileOptions.h"
#include "engine/UFolderContainOptions.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"

namespace {
// Runs once when the library loads; the value only forces the registration to happen.
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator(
      "TFolderContainUIPackage", [](const TCreatorArgs& a) { return new TFolderContainUIPackage(a.TypeText); });
  TConvertSessionObjectFactory::RegisterCreator(
      "TFolderContainController", [](const TCreatorArgs& a) { return new TFolderContainController(a.TypeText); });
  return true;
}();
}  // namespace

void TDestFolderUIPackage::InitUI(QWidget* owner) {
  edtDataFolder = FindControlOrRaise<TDirectoryEdit>(owner, "edtDataFolder");
  cbbEncoding = FindControlOrRaise<QComboBox>(owner, "cbbEncoding");
}

TDestFolderView::TDestFolderView(TDestFolderUIPackage* package) : FPackage(package) {
  // Proposed in the documents folder, made there only when it is the user's own.
  const std::string folder = GetMyDocumentsFolder() + "/export_tables";
  ForceOwnFolder(folder);
  SetFolder(folder);
  // Hooked after the default folder is set, so setting it raises no change event through these
  // registrations.
  RegisterControlEvent(package->edtDataFolder, "OnChange");
  RegisterControlEvent(package->cbbEncoding, "OnChange");
}

std::string TDestFolderView::GetFolder() const { return FPackage->edtDataFolder->Directory(); }
void TDestFolderView::SetFolder(const std::string& folder) { FPackage->edtDataFolder->SetDirectory(folder); }
std::string TDestFolderView::GetEncoding() const { return ComboText(FPackage->cbbEncoding); }
void TDestFolderView::SetEncoding(const std::string& encoding) { SetComboText(FPackage->cbbEncoding, encoding); }

void TDestFolderController::InitUI() {
  FView = std::make_unique<TDestFolderView>(PartPackageAs<TDestFolderUIPackage>(FUIPackage));
}

void TDestFolderController::SetOptions(TDataConvertModel* options) {
  TDestController::SetOptions(options);
  FDestFolderOptions = CheckedCast<TDestFolderOptions>(options);
}

void TDestFolderController::SaveOptions() {
  // Both save and load wait for InitUI, and SetOptions must have run before either, because the
  // options pointer is used without a check.
  if (!GetFolderView()) return;
  FDestFolderOptions->FDestFolder = GetFolderView()->GetFolder();
  FDestFolderOptions->FEncoding = GetFolderView()->GetEncoding();
}

void TDestFolderController::LoadOptions() {
  if (!GetFolderView()) return;
  GetFolderView()->DisableEvents();
  GetFolderView()->SetFolder(FDestFolderOptions->FDestFolder);
  GetFolderView()->SetEncoding(FDestFolderOptions->FEncoding);
  GetFolderView()->EnableEvents();
}

// The folder part is always this file's own package; the format's part comes from the factory for
// the item destination type, so its controls differ by format.
TFolderContainUIPackage::TFolderContainUIPackage(const std::string& itemDestType)
    : FFolderPackage(std::make_unique<TDestFolderUIPackage>()),
      FExportPackage(CurrentFactory().NewFileExportUIPackage(itemDestType)) {}
TFolderContainUIPackage::~TFolderContainUIPackage() = default;

void TFolderContainUIPackage::InitUI(QWidget* owner) {
  FFolderPackage->InitUI(owner);
  FExportPackage->InitUI(owner);
}

TFolderContainController::TFolderContainController(const std::string& itemDestType)
    : FFolderController(std::make_unique<TDestFolderController>()),
      FExportController(CurrentFactory().NewFileExportController<TFileExportController>(itemDestType)) {
  AddSubController(FFolderController.get());
  AddSubController(FExportController.get());
}

TFolderContainController::~TFolderContainController() = default;

void TFolderContainController::SetOptions(TDataConvertModel* options) {
  TDestSetContainController::SetOptions(options);
  auto* contain = CheckedCast<TFolderContainOptions>(options);
  // Each sub-controller gets its own part of the container options: folder to folder, format to
  // format.
  FFolderController->SetOptions(contain->FFolderOptions.get());
  FExportController->SetOptions(contain->FExportOptions.get());
}

void TFolderContainController::InitUIForSubControllers() {
  auto* package = PartPackageAs<TFolderContainUIPackage>(FUIPackage);
  FFolderController->Init(package->FFolderPackage.get());
  FExportController->Init(package->FExportPackage.get());
}

void TFolderContainController::SourceItemsChanged(TSourceOptions* sourceOptions) {
  // Only the format part follows the source; the chosen folder stays as it is.
  FExportController->SourceChanged(sourceOptions);
}
