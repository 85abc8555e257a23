#pragma once
// The package of a wizard's source part.
#include <string>

#include "engine/forms/UPartUIPackage.h"

// A source part; its set type ("SetType1To1" unless a many-item source area
// sets another) tells a page whether its item is fixed by the set.
class TSourceUIPackage : public TPartUIPackage {
public:
  std::string FSetType = "SetType1To1";
};
