/*
 * Opens query windows as tabs through the form registry. OpenQueryWindow creates the tab, checks
 * that it is an IQueryWindow and hands it the database and the objects-changed callback. The
 * helpers show it after a successful file load, or before its SQL runs; side-free calls use the
 * source factory when it is set.
 */
#include "ui/forms/main/UDBConvertFormManager.h"

#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/forms/UFormRegistry.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/SysUtils.h"
#include "ui/forms/main/UViewDataForm.h"

namespace {
// The source side, or the target when the program has none.
bool UseSource() { return SourceDBObjectFactory != nullptr; }
}  // namespace

bool TDBConvertFormManager::CanOpenQueryWindow() { return TFormRegistry::IsChildFormRegistered(kSqlFormClass); }

IQueryWindow* TDBConvertFormManager::OpenQueryWindow(const std::string& caption, TDBObjectFactory* factory) {
  if (!CanOpenQueryWindow()) return nullptr;
  // A null form means no tab was opened; the caller then gets null and does nothing.
  QWidget* form = FPager->OpenChild(TFormRegistry::ChildFormCreator(kSqlFormClass), caption);
  if (!form) return nullptr;
  auto* window = dynamic_cast<IQueryWindow*>(form);
  if (!window) {
    // The tab is closed before the throw, so a form of the wrong type is not left open; the
    // message names its real class.
    form->close();
    throw ECastError(std::string("Cast Error: ") + kSqlFormClass +
                     " to IQueryWindow, Real type: " + form->metaObject()->className());
  }
  window->SetDBObjectFactory(factory);
  window->SetOnObjectsChanged(OnObjectsChanged);
  return window;
}

void TDBConvertFormManager::NewQueryOn(TDBObjectFactory* factory) {
  // A null window casts to null, so nothing is shown when no tab was opened.
  if (auto* form = dynamic_cast<QWidget*>(OpenQueryWindow(Prefix + " Query", factory))) form->show();
}

void TDBConvertFormManager::OpenSqlFileOn(TDBObjectFactory* factory, const std::string& fileName) {
  IQueryWindow* window = OpenQueryWindow(Prefix + " " + ExtractFileName(fileName), factory);
  if (!window) return;
  try {
    // The name is expanded to a full path before loading, so a relative name resolves against the
    // current folder.
    window->LoadSqlFile(ExpandFileName(fileName));
  } catch (const EAbort&) {
    // The user chose not to open the file: no window, nothing to tell.
    if (auto* form = dynamic_cast<QWidget*>(window)) form->close();
    return;
  } catch (...) {
    // A file refused leaves no window behind.
    if (auto* form = dynamic_cast<QWidget*>(window)) form->close();
    throw;
  }
  // Shown only once the load has succeeded, so an abandoned or failed load never shows a tab.
  if (auto* form = dynamic_cast<QWidget*>(window)) form->show();
}

void TDBConvertFormManager::RunSqlOn(TDBObjectFactory* factory, const std::string& sql) {
  if (!CanOpenQueryWindow()) {
    // With no query window registered, the rows go to the modal View Data window instead.
    TViewDataForm form(FMainWindow);
    form.SetFactory(factory);
    form.ShowData(sql);
    return;
  }
  IQueryWindow* window = OpenQueryWindow(Prefix + " " + sql, factory);
  if (!window) return;
  // Shown before the run, so the tab is visible while its SQL executes.
  if (auto* form = dynamic_cast<QWidget*>(window)) form->show();
  window->SetSql(sql);
  window->Run();
}

void TDBConvertFormManager::NewQuery() { UseSource() ? NewSourceQuery() : NewTargetQuery(); }
void TDBConvertFormManager::OpenSqlFile(const std::string& fileName) {
  UseSource() ? OpenSqlFileOnSource(fileName) : OpenSqlFileOnTarget(fileName);
}
void TDBConvertFormManager::RunSql(const std::string& sql) { UseSource() ? RunSqlOnSource(sql) : RunSqlOnTarget(sql); }

void TDBConvertFormManager::NewSourceQuery() { NewQueryOn(SourceDBObjectFactory); }
void TDBConvertFormManager::NewTargetQuery() { NewQueryOn(TargetDBObjectFactory); }
void TDBConvertFormManager::OpenSqlFileOnSource(const std::string& f) { OpenSqlFileOn(SourceDBObjectFactory, f); }
void TDBConvertFormManager::OpenSqlFileOnTarget(const std::string& f) { OpenSqlFileOn(TargetDBObjectFactory, f); }
void TDBConvertFormManager::RunSqlOnSource(const std::string& sql) { RunSqlOn(SourceDBObjectFactory, sql); }
void TDBConvertFormManager::RunSqlOnTarget(const std::string& sql) { RunSqlOn(TargetDBObjectFactory, sql); }
