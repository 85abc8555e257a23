#pragma once
// The main window's workspace: its form manager, and nothing further yet.
class TDBConvertFormManager;

class TWorkspace {
public:
  // The form manager is not owned.
  explicit TWorkspace(TDBConvertFormManager* formManager) : FFormManager(formManager) {}
  TDBConvertFormManager* GetFormManager() const { return FFormManager; }

private:
  TDBConvertFormManager* FFormManager;
};
