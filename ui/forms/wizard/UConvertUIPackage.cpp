/*
 * Registers the composite and part packages with the session object factory by name, and builds
 * the composite's eight parts. The parts are made in AfterConstruction rather than in the
 * constructor, so a composite must go through it before InitUI, which dereferences every part.
 */
#include "ui/forms/wizard/UConvertUIPackage.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/forms/UFormUtil.h"

namespace {

// AfterConstruction is called after the constructor because a virtual override such as the batch
// composite's can not run from within the base constructor.
template <class T>
T* NewPackage(const TCreatorArgs& a) {
  auto* package = new T(a.TypeOptions);
  package->AfterConstruction();
  return package;
}

const bool kRegistered = [] {
  using F = TConvertSessionObjectFactory;
  F::RegisterCreator("TConvertUIPackage", NewPackage<TConvertUIPackage>);
  F::RegisterCreator("TBatchConvertUIPackage", NewPackage<TBatchConvertUIPackage>);
  // Part packages take no type options; their creators ignore the args.
  F::RegisterCreator("TPartUIPackage", [](const TCreatorArgs&) { return new TPartUIPackage; });
  F::RegisterCreator("TConvertExecuteUIPackage", [](const TCreatorArgs&) { return new TConvertExecuteUIPackage; });
  F::RegisterCreator("TNItemConvertExecuteUIPackage",
                     [](const TCreatorArgs&) { return new TNItemConvertExecuteUIPackage; });
  F::RegisterCreator("TItemMapUIPackage", [](const TCreatorArgs&) { return new TItemMapUIPackage; });
  F::RegisterCreator("TNullItemMapUIPackage", [](const TCreatorArgs&) { return new TNullItemMapUIPackage; });
  return true;
}();

}  // namespace

TConvertUIPackage::TConvertUIPackage(TConvertTypeOptions* typeOptions) : FTypeOptions(typeOptions) {}
TConvertUIPackage::~TConvertUIPackage() = default;

void TConvertUIPackage::AfterConstruction() {
  TConvertSessionObjectFactory& factory = CurrentFactory();
  FSourceAreaPackage = factory.NewSourceAreaUIPackage(FTypeOptions);
  FDestAreaPackage = factory.NewDestAreaUIPackage(FTypeOptions);
  FItemMapPackage = factory.NewItemMapUIPackage(FTypeOptions);
  FFieldMapPackage = factory.NewFieldMapUIPackage(FTypeOptions);
  FPreviewPackage = factory.NewPreviewUIPackage(FTypeOptions);
  FRowsSelectPackage = std::make_unique<TConvertRowsSelectUIPackage>();
  FExecutePackage = factory.NewExecuteUIPackage<TConvertExecuteUIPackage>(FTypeOptions);
  FMiscPackage = std::make_unique<TConvertMiscUIPackage>();
}

void TConvertUIPackage::InitUI(QWidget* owner) {
  // Three parts are stored as derived types, so they are cast to the common base to build one
  // initializer list.
  for (TPartUIPackage* part :
       {FSourceAreaPackage.get(), FDestAreaPackage.get(), FItemMapPackage.get(), FFieldMapPackage.get(),
        FPreviewPackage.get(), static_cast<TPartUIPackage*>(FRowsSelectPackage.get()),
        static_cast<TPartUIPackage*>(FExecutePackage.get()), static_cast<TPartUIPackage*>(FMiscPackage.get())})
    part->InitUI(owner);
}

// Base parts first; CheckedCast then requires the execute part to be the many-item kind and the
// item map part a TItemMapUIPackage, and the grid keeps a raw pointer into the item-map part's
// column configuration.
void TBatchConvertUIPackage::AfterConstruction() {
  TConvertUIPackage::AfterConstruction();
  auto* execute = CheckedCast<TNItemConvertExecuteUIPackage>(FExecutePackage.get());
  execute->FGridPackage->FColumnConfig = CheckedCast<TItemMapUIPackage>(FItemMapPackage.get())->FColumnConfig.get();
}
