/*
 * Shows the task list or the log through the form registry by class name, with the main window as
 * owner; the Can functions only ask whether that name is registered.
 */
#include "ui/forms/main/UConvertFormManager.h"

#include "foundation/forms/UFormRegistry.h"

namespace {
void ShowRegistered(const char* className, QWidget* owner) {
  if (!TFormRegistry::IsDialogRegistered(className)) return;
  TDialogArgs args;
  args.Owner = owner;
  TFormRegistry::ExecuteDialog(className, args);
}
}  // namespace

void TConvertFormManager::ShowTaskList() { ShowRegistered(kTaskListFormClass, FMainWindow); }

void TConvertFormManager::ShowLog() { ShowRegistered(kLogViewerFormClass, FMainWindow); }

bool TConvertFormManager::CanShowTaskList() { return TFormRegistry::IsDialogRegistered(kTaskListFormClass); }

bool TConvertFormManager::CanShowLog() { return TFormRegistry::IsDialogRegistered(kLogViewerFormClass); }
