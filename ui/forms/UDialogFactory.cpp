/*
 * Keeps three process-wide registries keyed by class name: dialog procedures, child-form creators
 * and main-form extensions. It also shows the start-task and about dialogs for its main form.
 * Registering a name again replaces the old entry. Asking for a name that has no entry, or whose
 * entry is empty, logs the error and raises "Can not find class type: <name>".
 */
#include "ui/forms/UDialogFactory.h"

#include <map>

#include "foundation/ULog.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UNotifyUpdateDlg.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/DateUtils.h"
#include "ui/UAppSettings.h"
#include "ui/UKestrix.h"
#include "ui/forms/UAboutBoxDialog.h"
#include "ui/forms/UMainForm.h"
#include "ui/forms/UStartTaskDlg.h"

namespace {

// The maps are function-local statics, built on first use. Registrations made while other files'
// statics are being initialised therefore always find a map ready.
std::map<std::string, TDialogProc>& Dialogs() {
  static std::map<std::string, TDialogProc> dialogs;
  return dialogs;
}

std::map<std::string, TChildFormCreator>& ChildForms() {
  static std::map<std::string, TChildFormCreator> forms;
  return forms;
}

std::map<std::string, TMainFormExtension>& Extensions() {
  static std::map<std::string, TMainFormExtension> extensions;
  return extensions;
}

[[noreturn]] void ClassNotFound(const std::string& className) {
  const std::string text = "Can not find class type: " + className;
  TLog::Global()->Error(text);
  throw Exception(text);
}

}  // namespace

TDialogFactory::TDialogFactory(TMainForm* mainForm) : FMainForm(mainForm) {}

TDialogFactory::~TDialogFactory() = default;

void TDialogFactory::ShowStartTask() {
  TStartTaskDlg dialog(FMainForm, FMainForm);
  CenterOnWindow(&dialog, FMainForm);
  ExecModal(dialog);
}

void TDialogFactory::ShowStartTaskOnStart() {
  // Shown at most once per factory, and only while the launch setting is on. The flag is set after
  // the modal dialog has closed.
  if (!TAppSettings::ShowLaunch || FStartTaskShown) return;
  ShowStartTask();
  FStartTaskShown = true;
}

void TDialogFactory::ShowAbout() {
  TAboutBoxDialog box;
  box.ProductName = TKestrix::ProductName;
  // The year comes from the current date at the moment the box is shown.
  box.Copyright = "Copyright (C) Quorvell " + FormatDateTime("yyyy", Now());
  box.Comments = "Exports MySQL and MariaDB data into SQL scripts, text, Excel, XML, JSON and HTML files.";
  box.Execute();
}

void TDialogFactory::CheckUpdate() { TNotifyUpdateDlg::CheckUpdate(); }

void TDialogFactory::RegisterDialog(const std::string& className, TDialogProc proc) {
  Dialogs()[className] = std::move(proc);
}

bool TDialogFactory::IsDialogRegistered(const std::string& className) {
  auto it = Dialogs().find(className);
  // A name registered with an empty procedure counts as not registered, so ExecuteDialog raises
  // instead of calling an empty function.
  return it != Dialogs().end() && it->second;
}

bool TDialogFactory::ExecuteDialog(const std::string& className, const TDialogArgs& args) {
  if (!IsDialogRegistered(className)) ClassNotFound(className);
  // Reached only after the check above, so operator[] never inserts a new entry here.
  return Dialogs()[className](args);
}

void TDialogFactory::RegisterChildForm(const std::string& className, TChildFormCreator creator) {
  ChildForms()[className] = std::move(creator);
}

bool TDialogFactory::IsChildFormRegistered(const std::string& className) {
  auto it = ChildForms().find(className);
  return it != ChildForms().end() && it->second;
}

TChildFormCreator TDialogFactory::ChildFormCreator(const std::string& className) {
  if (!IsChildFormRegistered(className)) ClassNotFound(className);
  return ChildForms()[className];
}

void TDialogFactory::RegisterMainFormExtension(const std::string& name, TMainFormExtension extension) {
  Extensions()[name] = std::move(extension);
}

void TDialogFactory::ExtendMainForm(TMainForm& mainForm) {
  // Extensions run in the map's key order, sorted by name, not in the order they were registered.
  // Empty entries are skipped.
  for (auto& [name, extend] : Extensions())
    if (extend) extend(mainForm);
}
