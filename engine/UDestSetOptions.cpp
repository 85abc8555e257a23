/*
 * Registers the one-item and many-item destination sets with the session object factory, each
 * built from the creator's type text. The one-item set passes saving, loading and comparison
 * straight to its single destination options. The many-item set passes them to its container
 * options, which fill the shared destination options for each item in ConfigItemDest.
 */
#include "engine/UDestSetOptions.h"

#include "engine/UConvertSessionObjectFactory.h"

namespace {
// The lambda runs once while this file is initialized, registering both creators.
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator(
      "T1ItemDestSetOptions", [](const TCreatorArgs& a) { return new T1ItemDestSetOptions(a.TypeText); });
  TConvertSessionObjectFactory::RegisterCreator(
      "TNItemDestSetOptions", [](const TCreatorArgs& a) { return new TNItemDestSetOptions(a.TypeText); });
  return true;
}();
}  // namespace

TDestSetOptions::TDestSetOptions(const std::string& destType)
    : FDestType(destType), FDestOptions(CurrentFactory().NewDestOptions(destType)) {}

TDestSetOptions::~TDestSetOptions() = default;

void T1ItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FDestOptions->SaveToFile(fileName, section);
}

void T1ItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FDestOptions->LoadFromFile(fileName, section);
  FDestOptions->Refresh();
}

bool T1ItemDestSetOptions::SameAs(TDataConvertModel* other) {
  // SameAsCast gives the other set as a T1ItemDestSetOptions; only the destinations are compared,
  // not FDestType.
  return FDestOptions->SameAs(SameAsCast<T1ItemDestSetOptions>(other).FDestOptions.get());
}

TNItemDestSetOptions::TNItemDestSetOptions(const std::string& itemDestType)
    : TDestSetOptions(itemDestType), FContainOptions(CurrentFactory().NewDestSetContainOptions(itemDestType)) {}

TNItemDestSetOptions::~TNItemDestSetOptions() = default;

void TNItemDestSetOptions::ConfigItemDest(const TReferableItems& items) {
  // The container writes this item's settings into the one shared FDestOptions, which is then
  // refreshed; a call for a later item overwrites the earlier item's settings.
  FContainOptions->ConfigItemDest(FDestOptions.get(), items);
  FDestOptions->Refresh();
}

void TNItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  // Only the container's keys are written; FDestOptions is not saved, since ConfigItemDest fills
  // it again for each item.
  FContainOptions->SaveToFile(fileName, section);
}

void TNItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FContainOptions->LoadFromFile(fileName, section);
}

bool TNItemDestSetOptions::SameAs(TDataConvertModel* other) {
  return FContainOptions->SameAs(SameAsCast<TNItemDestSetOptions>(other).FContainOptions.get());
}
