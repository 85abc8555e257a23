#pragma once
// The form manager of a conversion program: adds the task list and the log
// window, both modal and both provided by other forms libraries (see
// foundation/forms/UFormRegistry.h); while one is not registered its call does nothing.
#include "ui/forms/main/UMDIFormManager.h"

class TConvertFormManager : public TMDIFormManager {
public:
  using TMDIFormManager::TMDIFormManager;
  void ShowTaskList();
  void ShowLog();
  static bool CanShowTaskList();
  static bool CanShowLog();
};
