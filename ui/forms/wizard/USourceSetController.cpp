/*
 * Builds the source area from sub-controllers and registers their creators with the factory.
 * T1ItemSourceSetController wraps one source controller of the given type, shares its own package
 * with it and reports that controller's changes as its own. TNItemSourceSetController joins a
 * set-choice controller with a single-source controller for file item types. In that case a choice
 * change makes the first chosen item the single source's item, and for other types choice changes
 * are reported directly. SetOptions hands each sub-controller its own piece of the set options.
 */
#include "ui/forms/wizard/USourceSetController.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/USourceSetOptions.h"

namespace {
const bool kRegistered = [] {
  // The one-item creator uses only the type text; the many-item creators also pass the set type.
  TConvertSessionObjectFactory::RegisterCreator(
      "T1ItemSourceSetController", [](const TCreatorArgs& a) { return new T1ItemSourceSetController(a.TypeText); });
  TConvertSessionObjectFactory::RegisterCreator("TNItemSourceSetController", [](const TCreatorArgs& a) {
    return new TNItemSourceSetController(a.TypeText, a.SetType);
  });
  TConvertSessionObjectFactory::RegisterCreator("TNItemSourceSetUIPackage", [](const TCreatorArgs& a) {
    return new TNItemSourceSetUIPackage(a.TypeText, a.SetType);
  });
  return true;
}();
}  // namespace

void TSourceSetController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FSetOptions = CheckedCast<TSourceSetOptions>(options);
}

// --- one item ---

T1ItemSourceSetController::T1ItemSourceSetController(const std::string& sourceType)
    : TSourceSetController(sourceType),
      FSourceController(CurrentFactory().NewSourceController<TSourceController>(sourceType)) {
  // Changes of the sub-controller are reported as this controller's view changes.
  FSourceController->FOnChange = [this](QObject* sender) { DoViewChange(sender); };
  AddSubController(FSourceController.get());
}

T1ItemSourceSetController::~T1ItemSourceSetController() = default;

void T1ItemSourceSetController::SetOptions(TDataConvertModel* options) {
  TSourceSetController::SetOptions(options);
  // The sub-controller gets the set's FSourceOptions, not the set itself.
  FSourceController->SetOptions(FSetOptions->FSourceOptions.get());
}

void T1ItemSourceSetController::InitUIForSubControllers() { FSourceController->Init(FUIPackage); }

void T1ItemSourceSetController::SetItemName(const std::string& name) { FSourceController->SetItemName(name); }

void T1ItemSourceSetController::RefreshSource() { FSourceController->RefreshSource(); }

// --- many items ---

TNItemSourceSetUIPackage::TNItemSourceSetUIPackage(const std::string& itemType, const std::string& setType)
    : FItemType(itemType), FSetType(setType), FChoicePackage(CurrentFactory().NewSourceSetChoiceUIPackage(itemType)) {
  // A single-source part exists only for file item types; it receives the set type before it is
  // bound.
  if (TConvertSessionObjectFactory::IsFileType(itemType)) {
    FSinglePackage = CurrentFactory().NewSourceUIPackage<TSourceUIPackage>(itemType);
    FSinglePackage->FSetType = setType;
  }
}

TNItemSourceSetUIPackage::~TNItemSourceSetUIPackage() = default;

void TNItemSourceSetUIPackage::InitUI(QWidget* owner) {
  // The choice part is bound first, then the single part when there is one.
  FChoicePackage->InitUI(owner);
  if (FSinglePackage) FSinglePackage->InitUI(owner);
}

TNItemSourceSetController::TNItemSourceSetController(const std::string& itemType, const std::string& setType)
    : TSourceSetController(itemType),
      FSetType(setType),
      FChoiceController(CurrentFactory().NewSourceSetChoiceController(itemType)) {
  AddSubController(FChoiceController.get());
  if (TConvertSessionObjectFactory::IsFileType(itemType)) {
    FSingleSourceController = CurrentFactory().NewSourceController<TSourceController>(itemType);
    // The set type is given before SetOptions and Init reach the single controller.
    FSingleSourceController->SetSetType(setType);
    FSingleSourceController->FOnChange = [this](QObject* sender) { DoViewChange(sender); };
    AddSubController(FSingleSourceController.get());
    // For file types a choice change is not reported here. ChoiceChanged only sets the item name,
    // so any report comes from the single controller.
    FChoiceController->FOnChange = [this](QObject* sender) { ChoiceChanged(sender); };
  } else {
    FChoiceController->FOnChange = [this](QObject* sender) { DoViewChange(sender); };
  }
}

TNItemSourceSetController::~TNItemSourceSetController() = default;

void TNItemSourceSetController::SetOptions(TDataConvertModel* options) {
  TSourceSetController::SetOptions(options);
  FNItemSetOptions = CheckedCast<TNItemSourceSetOptions>(options);
  FChoiceController->SetOptions(FNItemSetOptions->FChoiceOptions.get());
  // For item types other than files there is no single controller, so only the choice receives
  // options.
  if (FSingleSourceController) FSingleSourceController->SetOptions(FNItemSetOptions->FSourceOptions.get());
}

void TNItemSourceSetController::InitUIForSubControllers() {
  auto* package = PartPackageAs<TNItemSourceSetUIPackage>(FUIPackage);
  FChoiceController->Init(package->FChoicePackage.get());
  // The package and the controller make the same IsFileType test on the same item type, so
  // FSinglePackage exists whenever this controller does.
  if (FSingleSourceController) FSingleSourceController->Init(package->FSinglePackage.get());
}

void TNItemSourceSetController::SaveChoice() { FChoiceController->SaveAndNotify(); }

void TNItemSourceSetController::ChoiceChanged(QObject*) {
  // Runs only in the file case, where FSingleSourceController is set. With no options or zero
  // items nothing happens; with three chosen items the first becomes the single source's item.
  if (FNItemSetOptions && FNItemSetOptions->GetItemCount() > 0)
    FSingleSourceController->SetItemName(FNItemSetOptions->FChoiceOptions->GetFirstItem());
}
