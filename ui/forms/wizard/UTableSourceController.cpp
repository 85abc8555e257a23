/*
 * Puts a table source together from a schema part and a table part. The package and the controller
 * each own one sub-part of each kind, made in their constructors. The controller passes the
 * matching pieces of TTableSourceOptions to its sub-controllers. It routes a schema change to the
 * table list and turns a chosen table into the item name before reporting the change.
 */
#include "ui/forms/wizard/UTableSourceController.h"

#include <QCheckBox>
#include <QComboBox>

#include "engine/UTableSourceOptions.h"

KX_REGISTER_CLASS(UTableSourceUIPackage, TTableSourceUIPackage);
KX_REGISTER_CLASS(UTableSourceController, TTableSourceController);

// The sub-packages exist from construction, so InitUI can fill them at once.
TTableSourceUIPackage::TTableSourceUIPackage()
    : FSchemaPackage(std::make_unique<TSourceSchemaUIPackage>()),
      FTablePackage(std::make_unique<TSourceTableUIPackage>()) {}
TTableSourceUIPackage::~TTableSourceUIPackage() = default;

void TTableSourceUIPackage::InitUI(QWidget* owner) {
  FSchemaPackage->InitUI(owner);
  FTablePackage->InitUI(owner);
  // In many-item sets the item is fixed by the set, so the schema and table cannot be changed and
  // the views box is hidden.
  if (FSetType != "SetType1To1") {
    FSchemaPackage->cbbSourceSchema->setEnabled(false);
    FSchemaPackage->chkShowViews->hide();
    FTablePackage->cbbSourceTable->setEnabled(false);
  }
}

TTableSourceController::TTableSourceController()
    : FSchemaController(std::make_unique<TSourceSchemaController>()),
      FTableController(std::make_unique<TSourceTableController>()) {
  // Sub-controller changes come back here: a schema change refills the table list, and a table
  // change names the item.
  FSchemaController->FOnChange = [this](QObject*) { SchemaChanged(); };
  FTableController->FOnChange = [this](QObject* sender) { TableChanged(sender); };
  AddSubController(FSchemaController.get());
  AddSubController(FTableController.get());
}

TTableSourceController::~TTableSourceController() = default;

void TTableSourceController::SetOptions(TDataConvertModel* options) {
  // The base takes the whole options first; each sub-controller then gets its own part of them.
  TSourceController::SetOptions(options);
  FTableSourceOptions = CheckedCast<TTableSourceOptions>(options);
  FSchemaController->SetOptions(FTableSourceOptions->FSchemaOptions.get());
  FTableController->SetOptions(FTableSourceOptions->FTableOptions.get());
}

void TTableSourceController::InitUIForSubControllers() {
  // Each sub-controller is initialised over its own sub-package.
  auto* package = PartPackageAs<TTableSourceUIPackage>(FUIPackage);
  FSchemaController->Init(package->FSchemaPackage.get());
  FTableController->Init(package->FTablePackage.get());
}

void TTableSourceController::SchemaChanged() {
  FTableController->SchemaChanged(FTableSourceOptions->FSchemaOptions.get());
}

void TTableSourceController::TableChanged(QObject* sender) {
  // The item is named before the change is reported, so listeners see the new name.
  SetItemNames(FTableSourceOptions->GetSourceTable());
  DoChange(sender);
}

// The options are updated before the page; a name that is not listed still names the item.
void TTableSourceController::SetItemName(const std::string& name) {
  SetItemNames(name);
  FTableController->SelectTable(name);
}

void TTableSourceController::SetItemNames(const std::string& name) {
  // The default destination name follows the item name.
  FTableSourceOptions->FItemName = name;
  FTableSourceOptions->FDefaultDestName = name;
}
