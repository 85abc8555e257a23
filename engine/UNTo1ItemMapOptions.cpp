/*
 * Registers the one-to-one and N-to-one item maps with the session object factory while the
 * program loads, and sets each item of an N-to-one map to write into one shared target.
 */
#include "engine/UNTo1ItemMapOptions.h"

#include "engine/U1To1ItemMapOptions.h"
#include "engine/UConvertSessionObjectFactory.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("T1To1ItemMapOptions",
                                                [](const TCreatorArgs&) { return new T1To1ItemMapOptions; });
  TConvertSessionObjectFactory::RegisterCreator("TNTo1ItemMapOptions",
                                                [](const TCreatorArgs&) { return new TNTo1ItemMapOptions; });
  return true;
}();
}  // namespace

void TNTo1ItemMapOptions::ConfigItem(int index) {
  FSourceSetOptions->ConfigItemSource(index);
  TDestOptions* dest = FDestSetOptions->FDestOptions.get();
  dest->FSharedTarget = true;
  // Item 0 opens the shared target and the item at GetItemCount() - 1 closes it; with a single
  // item both flags are set.
  dest->FFirstItem = index == 0;
  dest->FLastItem = index + 1 == GetItemCount();
}
