#pragma once
// Base of every page-part package. A plain instance stands for an absent page
// part: it binds no control.
#include "engine/forms/UUIPackage.h"

class TPartUIPackage : public TUIPackage {};
