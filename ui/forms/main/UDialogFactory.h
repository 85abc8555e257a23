#pragma once
// The main window's way to its dialogs: the start-task dialog (once at start,
// and on demand), the About box, the manual update check. The windows of the
// other forms libraries are opened by class name through the registry
// (foundation/forms/UFormRegistry.h).
class TMainForm;

class TDialogFactory {
public:
  // mainForm: the window whose routines the start-task dialog calls.
  explicit TDialogFactory(TMainForm* mainForm);
  ~TDialogFactory();

  // Creates the start-task dialog, shows it modally, frees it.
  void ShowStartTask();
  // ShowStartTask when the setting asks for it and this factory has not shown it yet.
  void ShowStartTaskOnStart();
  bool StartTaskShown() const { return FStartTaskShown; }
  // The About box: "Kestrix" and the maker's line ending in the current year.
  void ShowAbout();
  // The manual update check.
  void CheckUpdate();

private:
  TMainForm* FMainForm;
  bool FStartTaskShown = false;
};
