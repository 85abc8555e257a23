/*
 * Registers and implements the two destination-area wrappers that the wizard drives. Both take
 * their destination type at construction, create their inner controllers through the session
 * object factory, forward the inner controller's change to DoViewChange and add it as a
 * sub-controller. SetOptions first keeps the set in the base and then hands the set's parts down.
 * SourceChanged and View pass straight to the inner controller for one output; for one output per
 * item they go to the container and to the unbound view controller.
 */
#include "ui/forms/wizard/UDestSetController.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestSetOptions.h"
#include "engine/USourceSetOptions.h"

namespace {
const bool kRegistered = [] {
  using F = TConvertSessionObjectFactory;
  F::RegisterCreator("T1ItemDestSetController",
                     [](const TCreatorArgs& a) { return new T1ItemDestSetController(a.TypeText); });
  F::RegisterCreator("TNItemDestSetController",
                     [](const TCreatorArgs& a) { return new TNItemDestSetController(a.TypeText); });
  F::RegisterCreator("TNItemDestSetUIPackage",
                     [](const TCreatorArgs& a) { return new TNItemDestSetUIPackage(a.TypeText); });
  return true;
}();
}  // namespace

void TDestSetController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FDestSetOptions = CheckedCast<TDestSetOptions>(options);
}

// --- one output ---

T1ItemDestSetController::T1ItemDestSetController(const std::string& destType)
    : TDestSetController(destType), FDestController(CurrentFactory().NewDestController<TDestController>(destType)) {
  // A change on the destination page is raised as a change of the set itself.
  FDestController->FOnChange = [this](QObject* sender) { DoViewChange(sender); };
  AddSubController(FDestController.get());
}

T1ItemDestSetController::~T1ItemDestSetController() = default;

void T1ItemDestSetController::SetOptions(TDataConvertModel* options) {
  TDestSetController::SetOptions(options);
  // Relies on the base call above having stored FDestSetOptions.
  FDestController->SetOptions(FDestSetOptions->FDestOptions.get());
}

void T1ItemDestSetController::SetSourceSetOptions(TSourceSetOptions* sourceSetOptions) {
  TDestSetController::SetSourceSetOptions(sourceSetOptions);
  FDestController->SetSourceOptions(sourceSetOptions->FSourceOptions.get());
}

// The single destination is initialised on the set's whole package, not on a part of it.
void T1ItemDestSetController::InitUIForSubControllers() { FDestController->Init(FUIPackage); }
void T1ItemDestSetController::SourceChanged() { FDestController->SourceChanged(); }
void T1ItemDestSetController::View() { FDestController->View(); }

// --- one output per item ---

TNItemDestSetUIPackage::TNItemDestSetUIPackage(const std::string& itemDestType)
    : FContainPackage(CurrentFactory().NewDestSetContainUIPackage(itemDestType)) {}
TNItemDestSetUIPackage::~TNItemDestSetUIPackage() = default;

void TNItemDestSetUIPackage::InitUI(QWidget* owner) { FContainPackage->InitUI(owner); }

TNItemDestSetController::TNItemDestSetController(const std::string& itemDestType)
    : TDestSetController(itemDestType),
      FContainController(CurrentFactory().NewDestSetContainController<TDestSetContainController>(itemDestType)),
      FViewController(CurrentFactory().NewDestController<TDestController>(itemDestType)) {
  FContainController->FOnChange = [this](QObject* sender) { DoViewChange(sender); };
  // Only the container is added as a sub-controller and forwards its changes; FViewController does
  // neither.
  AddSubController(FContainController.get());
}

TNItemDestSetController::~TNItemDestSetController() = default;

void TNItemDestSetController::SetOptions(TDataConvertModel* options) {
  TDestSetController::SetOptions(options);
  auto* set = CheckedCast<TNItemDestSetOptions>(options);
  FContainController->SetOptions(set->FContainOptions.get());
  FViewController->SetOptions(set->FDestOptions.get());
}

void TNItemDestSetController::InitUIForSubControllers() {
  FContainController->Init(PartPackageAs<TNItemDestSetUIPackage>(FUIPackage)->FContainPackage.get());
}

void TNItemDestSetController::SourceChanged() {
  // Does nothing until SetSourceSetOptions has supplied a set; after that, the container gets the
  // set's item source options.
  if (FSourceSetOptions) FContainController->SourceItemsChanged(FSourceSetOptions->FSourceOptions.get());
}

void TNItemDestSetController::View() { FViewController->View(); }
