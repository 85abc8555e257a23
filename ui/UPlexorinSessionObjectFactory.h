#pragma once
// This product's session object factory: the four session kinds with their
// extensions and file settings, the class names of the table and query
// sources and of the file destinations per role, the page forms of the
// wizards, and the item-map, field-map and LOB parts.
//
// The page forms, controllers and UI packages are windows and live in the
// forms library. Page forms are made through the creators that library
// registers (RegisterCreator); controllers and UI packages through the
// procedures it installs with SetPlexorinPagePartProcs. Until it does, those
// operations answer null (a missing form raises "Can not find class type").
#include <functional>
#include <string>

#include "engine/UConvertSessionObjectFactory.h"

// What the forms library supplies for this product's page parts.
struct TPlexorinPagePartProcs {
  // A new controller or UI package of the class ("TTableItemMapSourceColumnController",
  // "TLobUnloadDetailUIPackage", ...), owned by the caller.
  std::function<TDataConvertController*(const std::string& className)> NewController;
  std::function<TPartUIPackage*(const std::string& className)> NewUIPackage;
  // The destination column of the item map, with its two hide flags.
  std::function<TDataConvertController*(bool hideDestColumn, bool hideFieldsColumn)> NewFileItemMapDestColumnController;
};
void SetPlexorinPagePartProcs(TPlexorinPagePartProcs procs);

class TPlexorinSessionObjectFactory : public TConvertSessionObjectFactory {
public:
  void RegisterSessionFileTypes() override;
  void RegisterSessionFileSettings() override;
  // Registers nothing.
  void RegisterDialogClasses() override;
  void RegisterPartClasses() override;

  // The product's pages; other pairs go to the base.
  std::unique_ptr<TObject> NewDlg(const std::string& itemType, const std::string& pageKind) override;
  // "TableSet" only; any other type raises.
  TItemMapSourceColumnOptions* NewItemMapSourceColumnOptions(const std::string& sourceSetType) override;
  TItemMapDestColumnOptions* NewItemMapDestColumnOptions() override;
  TDataConvertController* NewItemMapSourceColumnController(const std::string& sourceSetType) override;
  TDataConvertController* NewItemMapDestColumnController() override;
  TDataConvertController* NewItemMapFieldsConfigColumnController() override;
  // A TFileColumnMapController for every conversion type.
  std::unique_ptr<TObject> NewFieldMapController(TConvertTypeOptions* typeOptions) override;
  TLobConvertOptions* NewLobConvertOptions() override;
  TPartUIPackage* NewLobUnloadDetailUIPackage() override;
  TDataConvertController* NewLobUnloadDetailController() override;

  // The destination types of this product, in registration order.
  static const char* const kDestTypes[6];
};
