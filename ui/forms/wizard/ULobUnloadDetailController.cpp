/*
 * Registers the BLOB options part's UI package and controller with the session object factory
 * under their class names, and connects the two. The package finds btnBlobFieldSetting on the
 * owner widget, and InitUI connects that button's click to EditOptions. EditOptions reads
 * FLobOptions, so SetOptions must run before the first click. The dialog is built in the
 * constructor and lives as long as the controller.
 */
#include "ui/forms/wizard/ULobUnloadDetailController.h"

#include <QCheckBox>
#include <QPushButton>

#include "database/UBlobUnloadOptions.h"
#include "database/UDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/forms/UFormUtil.h"
#include "ui/forms/wizard/UBlobUnloadOptionForm.h"

namespace {
// Runs once during static initialization. The flag is never read in this file; the lambda is run
// only to register the two creators.
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TLobUnloadDetailUIPackage",
                                                [](const TCreatorArgs&) { return new TLobUnloadDetailUIPackage; });
  TConvertSessionObjectFactory::RegisterCreator("TLobUnloadDetailController",
                                                [](const TCreatorArgs&) { return new TLobUnloadDetailController; });
  return true;
}();
}  // namespace

void TLobUnloadDetailUIPackage::InitUI(QWidget* owner) {
  // Looks the button up by object name and raises if it is missing. A page without the button
  // therefore fails at setup, not on the first click.
  btnBlobFieldSetting = FindControlOrRaise<QPushButton>(owner, "btnBlobFieldSetting");
}

TLobUnloadDetailController::TLobUnloadDetailController() : FForm(std::make_unique<TBlobUnloadOptionForm>()) {
  // With no source factory, the check boxes keep the captions the form gives them.
  if (SourceDBObjectFactory) {
    const auto helper = TDBObjectFactory::CreateDBHelper(SourceDBObjectFactory->GetProviderName());
    FForm->chkExportBlob->setText(QString::fromStdString("Export " + helper->GetBlobTypeName()));
    FForm->chkExportClob->setText(QString::fromStdString("Export " + helper->GetClobTypeName()));
  }
}

TLobUnloadDetailController::~TLobUnloadDetailController() = default;

void TLobUnloadDetailController::InitUI() {
  auto* package = PartPackageAs<TLobUnloadDetailUIPackage>(FUIPackage);
  // The button is the connection's context object, so the slot is dropped once the button is
  // destroyed.
  QObject::connect(package->btnBlobFieldSetting, &QPushButton::clicked, package->btnBlobFieldSetting,
                   [this] { EditOptions(); });
}

void TLobUnloadDetailController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  // The base class receives the model first. FLobOptions is then the same object, checked to be a
  // TBlobUnloadOptions.
  FLobOptions = CheckedCast<TBlobUnloadOptions>(options);
}

void TLobUnloadDetailController::EditOptions() {
  FForm->LoadFromOptions(*FLobOptions);
  if (FForm->Execute()) FForm->SaveToOptions(*FLobOptions);
}
