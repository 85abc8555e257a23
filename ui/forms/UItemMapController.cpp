/*
 * Registers a creator for TNullItemMapController with the session object factory while statics
 * initialise.
 */
#include "ui/forms/UItemMapController.h"

#include "engine/UConvertSessionObjectFactory.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TNullItemMapController",
                                                [](const TCreatorArgs&) { return new TNullItemMapController; });
  return true;
}();
}  // namespace
