#pragma once
// The controllers of a wizard's eight page parts (source area, destination
// area, item map, field map, preview, rows select, execute, miscellaneous):
// created through the session object factory, attached to the session's
// models, bound to the parts of the composite package, and wired into one
// change chain:
//   source  -> destination, item map, field map, preview
//   destination -> item map, field map
//   field map -> preview
// The form mapper loads, saves and checks them all, in this order.
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TConvertSession;
class TConvertSessionExecuteController;
class TConvertSessionSaveLoadAgent;
class TConvertUIPackage;
class TDataConvertController;
class TDestSetController;
class TFieldMapController;
class TItemMapController;
class TPreviewController;
class TSourceSetController;

class TConvertSessionFormMapper : public TObject {
public:
  void Add(TDataConvertController* controller) { FControllers.push_back(controller); }
  // Models to pages, in order.
  void LoadAll();
  // Pages to models, in order.
  void SaveAll();
  // Every page's check, in order; false at the first that fails.
  bool CheckAll();

private:
  std::vector<TDataConvertController*> FControllers;
};

class TConvertSessionViewConfiguration : public TObject {
public:
  TConvertSessionViewConfiguration(TConvertSession* session, TConvertUIPackage* package);
  ~TConvertSessionViewConfiguration() override;

  // The destination area's output.
  void View();
  bool CloseQuery();
  bool SaveSession();
  // The agent's Load: empty when the pages show the session, else why not.
  std::string LoadSession(const std::string& fileName);
  void SaveAll();
  // The run page's run, through the save-load agent (which keeps telling a
  // run's changes from the pages').
  bool Execute();
  void Stop();
  // True when the source page holds another source than the one the other
  // pages last heard of (a query typed but not yet shown).
  bool SourceChangedSinceNotified();
  // What identifies the source the source page holds (saved into its model
  // first): a query's text, the schema and the chosen tables of many, else
  // the source's description.
  std::string PagesSourceKey();
  // Why the session's column selection can not run: the sentence of the run's
  // own refusal for a column it names that the source (as last read) lacks,
  // or for a selection or "Fields" that columns known only at the run leave
  // unchecked; empty when nothing is missing.
  std::string MissingSelectedColumnText();

  TSourceSetController* FSourceSetController = nullptr;
  TDestSetController* FDestSetController = nullptr;
  TItemMapController* FItemMapController = nullptr;
  TFieldMapController* FFieldMapController = nullptr;
  TPreviewController* FPreviewController = nullptr;
  std::unique_ptr<TConvertSessionFormMapper> FFormMapper;
  TConvertSession* FSession = nullptr;
  TConvertUIPackage* FPackage = nullptr;
  std::unique_ptr<TConvertSessionSaveLoadAgent> FAgent;
  TDataConvertController* FRowsSelectController = nullptr;
  TConvertSessionExecuteController* FExecuteController = nullptr;
  TDataConvertController* FMiscController = nullptr;
  std::vector<std::unique_ptr<TDataConvertController>> FControllers;

private:
  // What identifies the source the pages were told of: a query's text, the
  // schema and the chosen tables of many, else the source's description.
  std::string SourceKey();
  std::string FNotifiedSource;
  void CreateControllers();
  void SetControllerOptions();
  void InitControllers();
  void SourceChanged();
  void DestChanged();
  void FieldMapChanged();
};
