/*
 * Opens the task-list and log-viewer dialogs by their registered class names, with the main window
 * as owner. When a class is not registered, showing it does nothing and the matching CanShow check
 * answers false.
 */
#include "ui/forms/UConvertFormManager.h"

#include "ui/forms/UDialogFactory.h"

namespace {
void ShowRegistered(const char* className, QWidget* owner) {
  if (!TDialogFactory::IsDialogRegistered(className)) return;
  TDialogArgs args;
  args.Owner = owner;
  TDialogFactory::ExecuteDialog(className, args);
}
}  // namespace

void TConvertFormManager::ShowTaskList() { ShowRegistered(kTaskListFormClass, FMainWindow); }

void TConvertFormManager::ShowLog() { ShowRegistered(kLogViewerFormClass, FMainWindow); }

bool TConvertFormManager::CanShowTaskList() { return TDialogFactory::IsDialogRegistered(kTaskListFormClass); }

bool TConvertFormManager::CanShowLog() { return TDialogFactory::IsDialogRegistered(kLogViewerFormClass); }
