/*
 * Forwards each form-manager call to the pager it creates and owns, so paging and closing behave
 * exactly as they do in TMDIPager.
 */
#include "ui/forms/main/UMDIFormManager.h"

TMDIFormManager::TMDIFormManager(QWidget* mainWindow, QMdiArea* area, QTabBar* tabs)
    : FMainWindow(mainWindow), FPager(std::make_unique<TMDIPager>(mainWindow, area, tabs)) {}

TMDIFormManager::~TMDIFormManager() = default;

void TMDIFormManager::SetActivePage(int index) { FPager->SetActivePage(index); }

int TMDIFormManager::GetPageCount() { return FPager->PageCount(); }

bool TMDIFormManager::CloseAll() { return FPager->CloseAll(); }
