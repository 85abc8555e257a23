/*
 * Keeps three name-keyed tables (dialogs, child-form creators, main-window extensions), each a
 * function-local static, so that registrations made by static initialisers in other files find it
 * constructed whatever the initialisation order. A name bound to an empty function counts as
 * unregistered, and lookups of such a name go through ClassNotFound.
 */
#include "foundation/forms/UFormRegistry.h"

#include <map>

#include "foundation/ULog.h"
#include "platform/rtl/SysUtils.h"

namespace {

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

// Logs the text as an error before throwing, so a failed lookup reaches the debug log even when
// the caller catches the exception.
[[noreturn]] void ClassNotFound(const std::string& className) {
  const std::string text = "Can not find class type: " + className;
  TLog::Global()->Error(text);
  throw Exception(text);
}

}  // namespace

void TFormRegistry::RegisterDialog(const std::string& className, TDialogProc proc) {
  Dialogs()[className] = std::move(proc);
}

bool TFormRegistry::IsDialogRegistered(const std::string& className) {
  auto it = Dialogs().find(className);
  // An entry with an empty function counts as absent, so registering an empty proc withdraws a
  // class.
  return it != Dialogs().end() && it->second;
}

bool TFormRegistry::ExecuteDialog(const std::string& className, const TDialogArgs& args) {
  if (!IsDialogRegistered(className)) ClassNotFound(className);
  return Dialogs()[className](args);
}

void TFormRegistry::RegisterChildForm(const std::string& className, TChildFormCreator creator) {
  ChildForms()[className] = std::move(creator);
}

bool TFormRegistry::IsChildFormRegistered(const std::string& className) {
  auto it = ChildForms().find(className);
  return it != ChildForms().end() && it->second;
}

TChildFormCreator TFormRegistry::ChildFormCreator(const std::string& className) {
  if (!IsChildFormRegistered(className)) ClassNotFound(className);
  return ChildForms()[className];
}

void TFormRegistry::RegisterMainFormExtension(const std::string& name, TMainFormExtension extension) {
  Extensions()[name] = std::move(extension);
}

void TFormRegistry::ExtendMainForm(TMainForm& mainForm) {
  // Extensions run in the map's key order, not registration order; empty ones are skipped.
  for (auto& [name, extend] : Extensions())
    if (extend) extend(mainForm);
}
