#pragma once
// Base of every page-part package. A plain instance stands for an absent page
// part: it binds no control.
#include <typeinfo>

#include "engine/forms/UUIPackage.h"
#include "foundation/URttiUtil.h"

class TPartUIPackage : public TUIPackage {};

// The package a controller was bound to, as the part class it needs; a
// package of another class raises ECastError
// "Cast Error: TPartUIPackage to <T>, Real type: <class>".
template <class T>
T* PartPackageAs(TUIPackage* package) {
  if (!package) return nullptr;
  if (T* part = dynamic_cast<T*>(package)) return part;
  throw ECastError(
      TRttiUtil::CastErrorText("TPartUIPackage", TypeDisplayName(typeid(T)), TypeDisplayName(typeid(*package))));
}
