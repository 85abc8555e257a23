#pragma once
// What the main window asks of the manager of its child windows.
#include "platform/rtl/SysUtils.h"

class TFormManager : public TObject {
public:
  virtual void SetActivePage(int index) = 0;
  virtual int GetPageCount() = 0;
  // Closes every child window; a child that refuses (its user chose Cancel)
  // stops the round and the answer is false.
  virtual bool CloseAll() = 0;
};
