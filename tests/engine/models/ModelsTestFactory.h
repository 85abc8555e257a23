/*
 * Configures a convert-session object factory for the model tests. It maps four session file
 * extensions to conversion kinds and names the model classes that fill the source and destination
 * roles for the Table and Query sources and the Txt, Xml, Json and Html destinations. The
 * column-option factories hand out concrete table and file column options. The controller, LOB and
 * UI-package factories return nullptr, so these tests can build models without any UI parts.
 */
#pragma once
// The session object factory of the model tests: this product's source and
// destination roles of the model classes.
#include "engine/UConvertSessionObjectFactory.h"

class TModelsTestFactory : public TConvertSessionObjectFactory {
public:
  void RegisterSessionFileTypes() override {
    RegisterSessionFileType(".uld", "TableToSelectFile");
    RegisterSessionFileType(".uls", "TableSetToSelectFile");
    RegisterSessionFileType(".ula", "TableSetToSelectFileSet");
    RegisterSessionFileType(".ulq", "QueryToSelectFile");
  }
  void RegisterSessionFileSettings() override {}
  void RegisterDialogClasses() override {}
  void RegisterPartClasses() override {
    RegisterSourceClass("Table", "SourceOptions", "TableSourceOptions");
    RegisterSourceClass("Query", "SourceOptions", "QuerySourceOptions");
    RegisterSourceClass("Table", "SourceSetChoiceOptions", "SchemaChoiceOptions");
    // Every one of the four types gets the same DestOptions and DestSetContainOptions classes. The
    // FileExportOptions class name is built from the type, so "Txt" gives "TxtExportOptions".
    for (const char* type : {"Txt", "Xml", "Json", "Html"}) {
      RegisterDestClass(type, "DestOptions", "FileDestOptions");
      RegisterDestClass(type, "DestSetContainOptions", "FolderContainOptions");
      RegisterDestClass(type, "FileExportOptions", std::string(type) + "ExportOptions");
    }
  }
  TItemMapSourceColumnOptions* NewItemMapSourceColumnOptions(const std::string&) override;
  TItemMapDestColumnOptions* NewItemMapDestColumnOptions() override;
  // These roles are not used by the model tests, so each returns nullptr.
  TDataConvertController* NewItemMapSourceColumnController(const std::string&) override { return nullptr; }
  TDataConvertController* NewItemMapDestColumnController() override { return nullptr; }
  TDataConvertController* NewItemMapFieldsConfigColumnController() override { return nullptr; }
  TLobConvertOptions* NewLobConvertOptions() override { return nullptr; }
  TPartUIPackage* NewLobUnloadDetailUIPackage() override { return nullptr; }
  TDataConvertController* NewLobUnloadDetailController() override { return nullptr; }
};

#include "engine/UItemMapDestColumnOptions.h"
#include "engine/UItemMapSourceColumnOptions.h"

// Ignores its string argument and always makes a TTableItemMapSourceColumnOptions.
inline TItemMapSourceColumnOptions* TModelsTestFactory::NewItemMapSourceColumnOptions(const std::string&) {
  return new TTableItemMapSourceColumnOptions;
}
inline TItemMapDestColumnOptions* TModelsTestFactory::NewItemMapDestColumnOptions() {
  return new TFileItemMapDestColumnOptions;
}
