#pragma once
// The form manager of an MDI main window: its child windows and their tabs
// live in the pager (UMDIPager.h), which it owns.
#include <memory>

#include "ui/forms/main/UFormManager.h"
#include "ui/forms/main/UMDIPager.h"

class TMDIFormManager : public TFormManager {
public:
  TMDIFormManager(QWidget* mainWindow, QMdiArea* area, QTabBar* tabs);
  ~TMDIFormManager() override;

  void SetActivePage(int index) override;
  int GetPageCount() override;
  bool CloseAll() override;
  TMDIPager* GetPager() const { return FPager.get(); }

protected:
  QWidget* FMainWindow;
  std::unique_ptr<TMDIPager> FPager;
};
