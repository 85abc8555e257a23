#include "ui/forms/wizard/UQuerySourceController.h"

#include "engine/UQuerySourceOptions.h"
#include "engine/USourceOptions.h"

KX_REGISTER_CLASS(UQuerySourceUIPackage, TQuerySourceUIPackage);
KX_REGISTER_CLASS(UQuerySourceController, TQuerySourceController);

TQuerySourceUIPackage::TQuerySourceUIPackage() : FQueryPackage(std::make_unique<TSourceQueryUIPackage>()) {}
TQuerySourceUIPackage::~TQuerySourceUIPackage() = default;

void TQuerySourceUIPackage::InitUI(QWidget* owner) { FQueryPackage->InitUI(owner); }

TQuerySourceController::TQuerySourceController() : FQueryController(std::make_unique<TSourceQueryController>()) {
  FQueryController->FOnChange = [this](QObject* sender) { DoChange(sender); };
  AddSubController(FQueryController.get());
}

TQuerySourceController::~TQuerySourceController() = default;

void TQuerySourceController::SetOptions(TDataConvertModel* options) {
  TSourceController::SetOptions(options);
  FQuerySourceOptions = CheckedCast<TQuerySourceOptions>(options);
  FQueryController->SetOptions(FQuerySourceOptions->FQueryOptions.get());
}

void TQuerySourceController::InitUIForSubControllers() {
  FQueryController->Init(PartPackageAs<TQuerySourceUIPackage>(FUIPackage)->FQueryPackage.get());
}

void TQuerySourceController::SetItemName(const std::string&) { RaiseAbstractError(); }
