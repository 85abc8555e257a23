/*
 * Ties the recent-file list under its registry subkey to a popup menu that is rebuilt each time it
 * is about to show. A chosen item is re-added to the list and handed to the opener callback, when
 * one is set.
 */
#include "ui/forms/query/USqlMruList.h"

#include <QAction>
#include <QMenu>

#include "foundation/forms/UFormUtil.h"

TSqlMruList::TSqlMruList(QObject* parent) : QObject(parent) { FList.SetSubKey(RegistryKey); }

void TSqlMruList::SetMenu(QMenu* menu) {
  if (FMenu) disconnect(FMenu, nullptr, this, nullptr);
  FMenu = menu;
  if (!FMenu) return;
  connect(FMenu, &QMenu::aboutToShow, this, &TSqlMruList::FillMenu);
  // Clears FMenu when the menu is destroyed, so a later FillMenu or SetMenu skips the deleted
  // menu.
  connect(FMenu, &QObject::destroyed, this, [this] { FMenu = nullptr; });
  FillMenu();
}

void TSqlMruList::FillMenu() {
  if (!FMenu) return;
  FMenu->clear();
  for (const std::string& file : FList.GetItems()) {
    // "&" would make a keyboard accelerator of the next letter.
    QAction* item = FMenu->addAction(QStr(file).replace('&', "&&"));
    item->setData(QStr(file));
    connect(item, &QAction::triggered, this, [this, file] { ItemClick(file); });
  }
}

void TSqlMruList::AddFile(const std::string& fileName) { FList.AddFile(fileName); }

void TSqlMruList::ItemClick(const std::string& fileName) {
  AddFile(fileName);
  if (FOpen) FOpen(fileName);
}
