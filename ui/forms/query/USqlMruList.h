#pragma once
// The recent SQL files, most recent first, kept in the per-user registry
// store under "Software\Quorvell\Kestrix\SqlFileList". A popup menu given to
// SetMenu lists them (one item a file, its caption the file name) and is
// brought up to date each time it opens; choosing an item moves its file to
// the top and hands it to the opener (the main window opens a query window
// on it).
#include <QObject>

#include <functional>
#include <string>
#include <vector>

#include "foundation/UMruList.h"

class QMenu;

class TSqlMruList : public QObject {
  Q_OBJECT
public:
  static constexpr const char* RegistryKey = "Software\\Quorvell\\Kestrix\\SqlFileList";
  using TOpenSqlFileProc = std::function<void(const std::string& fileName)>;

  explicit TSqlMruList(QObject* parent = nullptr);

  // Fills the menu (not owned) with the recent files.
  void SetMenu(QMenu* menu);
  QMenu* Menu() const { return FMenu; }
  // What opens a chosen file (set by the main window).
  void SetOpenSqlFileProc(TOpenSqlFileProc proc) { FOpen = std::move(proc); }
  void AddFile(const std::string& fileName);
  std::vector<std::string> Files() const { return FList.GetItems(); }
  // A click on the menu item of the file.
  void ItemClick(const std::string& fileName);

private:
  void FillMenu();
  TMruList FList;
  QMenu* FMenu = nullptr;
  TOpenSqlFileProc FOpen;
};
