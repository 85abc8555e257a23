#pragma once
// Base of the packages that find a page's controls on its form.
#include "platform/rtl/SysUtils.h"

class QWidget;

class TUIPackage : public TObject {
public:
  // Looks the page's controls up by object name on the form (or frame) given
  // and keeps references to them. Nothing in the base.
  virtual void InitUI(QWidget* owner) { (void)owner; }
};
