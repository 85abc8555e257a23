#pragma once
// Opens query windows on the source database (the target's when the program
// has no source side), each as a tab of the main window: empty, holding an SQL
// file, or holding a statement that runs at once.
//
// The query window comes from another forms library, registered as
// kSqlFormClass (UFormRegistry.h); its form also derives from IQueryWindow.
// While none is registered, NewQuery and OpenSqlFile do nothing and RunSql
// shows the rows in the modal "View Data" window instead.
#include <functional>
#include <string>

#include "ui/forms/main/UConvertFormManager.h"

class TDBObjectFactory;

// What the form manager asks of a query window.
class IQueryWindow {
public:
  virtual ~IQueryWindow() = default;
  // The database the window runs its statements on (not owned).
  virtual void SetDBObjectFactory(TDBObjectFactory* factory) = 0;
  virtual void LoadSqlFile(const std::string& fileName) = 0;
  virtual void SetSql(const std::string& sql) = 0;
  // Runs the window's SQL (its "Run" action).
  virtual void Run() = 0;
  // Fired after a run whose statements create, drop, rename or alter objects.
  virtual void SetOnObjectsChanged(std::function<void()> /*event*/) {}
};

class TDBConvertFormManager : public TConvertFormManager {
public:
  using TConvertFormManager::TConvertFormManager;

  // The tab " Query".
  void NewQuery();
  // The tab " " + the file's name without its folder.
  void OpenSqlFile(const std::string& fileName);
  // The tab " " + the statement; the statement runs at once.
  void RunSql(const std::string& sql);
  static bool CanOpenQueryWindow();

  void NewSourceQuery();
  void NewTargetQuery();
  void OpenSqlFileOnSource(const std::string& fileName);
  void OpenSqlFileOnTarget(const std::string& fileName);
  void RunSqlOnSource(const std::string& sql);
  void RunSqlOnTarget(const std::string& sql);

  // The tab caption's prefix (empty for every caller).
  std::string Prefix;
  // Handed to every query window opened: a run changed the database's objects.
  std::function<void()> OnObjectsChanged;

private:
  // The query window of a new tab; null when none could be opened.
  IQueryWindow* OpenQueryWindow(const std::string& caption, TDBObjectFactory* factory);
  void NewQueryOn(TDBObjectFactory* factory);
  void OpenSqlFileOn(TDBObjectFactory* factory, const std::string& fileName);
  void RunSqlOn(TDBObjectFactory* factory, const std::string& sql);
};
