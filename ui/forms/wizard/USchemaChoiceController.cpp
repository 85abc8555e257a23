/*
 * Combines a schema part and an items part in one controller. The package builds both parts'
 * controls on the same owner, and the controller hands each part its own sub-options of the
 * TSchemaChoiceOptions. A schema change refreshes the schema options' table list and shows it in
 * the items view, while a change in the items goes to DoViewChange. ShowItemList runs from both
 * SetOptions and InitUIForSubControllers because either may come first, and it does nothing until
 * both the package and the options are present.
 */
#include "ui/forms/wizard/USchemaChoiceController.h"

#include "engine/USchemaChoiceOptions.h"

KX_REGISTER_CLASS(USchemaChoiceUIPackage, TSchemaChoiceUIPackage);
KX_REGISTER_CLASS(USchemaChoiceController, TSchemaChoiceController);

TSchemaChoiceUIPackage::TSchemaChoiceUIPackage()
    : FSchemaPackage(std::make_unique<TSourceSchemaUIPackage>()),
      FItemsPackage(std::make_unique<TSourceItemsUIPackage>()) {}
TSchemaChoiceUIPackage::~TSchemaChoiceUIPackage() = default;

void TSchemaChoiceUIPackage::InitUI(QWidget* owner) {
  FSchemaPackage->InitUI(owner);
  FItemsPackage->InitUI(owner);
}

TSchemaChoiceController::TSchemaChoiceController()
    : FSchemaController(std::make_unique<TSourceSchemaController>()),
      FItemsController(std::make_unique<TSourceItemsController>()) {
  // The sender is ignored: any change of the schema part refreshes the list.
  FSchemaController->FOnChange = [this](QObject*) { SchemaChanged(); };
  FItemsController->FOnChange = [this](QObject* sender) { DoViewChange(sender); };
  AddSubController(FSchemaController.get());
  AddSubController(FItemsController.get());
}

TSchemaChoiceController::~TSchemaChoiceController() = default;

void TSchemaChoiceController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FChoiceOptions = CheckedCast<TSchemaChoiceOptions>(options);
  FSchemaController->SetOptions(FChoiceOptions->FSchemaOptions.get());
  FItemsController->SetOptions(FChoiceOptions->FItemsOptions.get());
  ShowItemList();
}

void TSchemaChoiceController::InitUIForSubControllers() {
  auto* package = PartPackageAs<TSchemaChoiceUIPackage>(FUIPackage);
  FSchemaController->Init(package->FSchemaPackage.get());
  FItemsController->Init(package->FItemsPackage.get());
  ShowItemList();
}

void TSchemaChoiceController::SchemaChanged() {
  // The list is refreshed before it is shown, so the view lists the new schema's tables rather
  // than the previous ones.
  FChoiceOptions->FSchemaOptions->RefreshTableList();
  // Before Init there is no view; the refreshed list then waits for ShowItemList.
  if (FItemsController->View()) FItemsController->View()->ShowItems(FChoiceOptions->FSchemaOptions->FItems);
}

void TSchemaChoiceController::ShowItemList() {
  // Returns quietly until the package, the options and the items view all exist.
  if (!FUIPackage || !FChoiceOptions || !FItemsController->View()) return;
  FItemsController->View()->ShowItems(FChoiceOptions->FSchemaOptions->FItems);
}
