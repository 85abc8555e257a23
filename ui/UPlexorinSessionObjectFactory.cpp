/*
 * Fills the base session object factory's registries for this product from static tables. Session
 * kinds map each extension to a conversion type and a file-dialog setting, part-class names are
 * listed per source and destination role, and page forms are keyed by page kind and item type.
 * Controllers and UI packages come from a function-local TPlexorinPagePartProcs that stays empty
 * until SetPlexorinPagePartProcs fills it, and while a procedure is unset the matching New...
 * method answers null. Page forms and the field-map controller go through CreateRegistered
 * instead.
 */
#include "ui/UPlexorinSessionObjectFactory.h"

#include "database/UBlobUnloadOptions.h"
#include "engine/UItemMapDestColumnOptions.h"
#include "engine/UItemMapSourceColumnOptions.h"

namespace {

// A function-local static is initialized on first use, so SetPlexorinPagePartProcs can be called
// from another unit's static initializer.
TPlexorinPagePartProcs& Procs() {
  static TPlexorinPagePartProcs procs;
  return procs;
}

// Procs() is read on each call, so procedures installed after registration still take effect.
TDataConvertController* MakeController(const std::string& className) {
  return Procs().NewController ? Procs().NewController(className) : nullptr;
}

TPartUIPackage* MakeUIPackage(const std::string& className) {
  return Procs().NewUIPackage ? Procs().NewUIPackage(className) : nullptr;
}

struct TSessionKind {
  const char* Extension;
  const char* ConvertType;
  TSessionFileSetting Setting;
};

// Both RegisterSessionFileTypes and RegisterSessionFileSettings walk this table, so each entry
// gives one session kind both its extension mapping and its setting; for example, ".ulq" maps to
// QueryToSelectFile with the filter "Export From Query Session(*.ulq)|*.ulq".
const TSessionKind kSessionKinds[] = {
    {".uld", "TableToSelectFile", {"TableSessions", "Export From Table Session(*.uld)|*.uld", "uld", "Unload"}},
    {".ulq", "QueryToSelectFile", {"QuerySessions", "Export From Query Session(*.ulq)|*.ulq", "ulq", "Unload"}},
    {".uls",
     "TableSetToSelectFile",
     {"SimilarTablesSessions", "Export Similar Tables Session(*.uls)|*.uls", "uls", "Unload"}},
    {".ula", "TableSetToSelectFileSet", {"AllSessions", "Batch Unload Session(*.ula)|*.ula", "ula", "Unload"}},
};

// Page kind, item type, form, and the file kind a text form is told.
struct TPageForm {
  const char* PageKind;
  const char* ItemType;
  const char* Form;
  const char* FileKind;
};

// NewDlg takes the first row whose page kind and item type both match. Text-like rows share one
// form and differ only in FileKind, so ("Dest", "Csv") creates TSaveTxtDlg told "Csv". Pairs not
// listed fall through to the base factory.
const TPageForm kPageForms[] = {
    {"Source", "Table", "TOpenTableDlg", ""},
    {"Source", "Query", "TOpenQueryDlg", ""},
    {"SourceSet", "TableSet", "TSelectSourceDBSchemaDlg", ""},
    {"Dest", "Txt", "TSaveTxtDlg", "Txt"},
    {"Dest", "Csv", "TSaveTxtDlg", "Csv"},
    {"Dest", "Tsv", "TSaveTxtDlg", "Tsv"},
    {"Dest", "Excel", "TSaveExcelDlg", ""},
    {"Dest", "Xml", "TSaveXmlDlg", ""},
    {"Dest", "Json", "TSaveJsonDlg", ""},
    {"Dest", "Html", "TSaveHtmlDlg", ""},
    {"Dest", "Sql", "TSaveSqlDlg", ""},
    {"DestSet", "TxtSet", "TSaveTxtSetDlg", "Txt"},
    {"DestSet", "CsvSet", "TSaveTxtSetDlg", "Csv"},
    {"DestSet", "TsvSet", "TSaveTxtSetDlg", "Tsv"},
    {"DestSet", "ExcelSet", "TSaveExcelSetDlg", ""},
    {"DestSet", "XmlSet", "TSaveXmlSetDlg", ""},
    {"DestSet", "JsonSet", "TSaveJsonSetDlg", ""},
    {"DestSet", "HtmlSet", "TSaveFileSetDlg", ""},
    {"DestSet", "SqlSet", "TSaveSqlSetDlg", ""},
};

}  // namespace

// RegisterPartClasses walks these six types in three loops and registers three class names per
// type in each loop.
const char* const TPlexorinSessionObjectFactory::kDestTypes[6] = {"Txt", "Excel", "Xml", "Json", "Html", "Sql"};

void SetPlexorinPagePartProcs(TPlexorinPagePartProcs procs) { Procs() = std::move(procs); }

void TPlexorinSessionObjectFactory::RegisterSessionFileTypes() {
  for (const auto& kind : kSessionKinds) RegisterSessionFileType(kind.Extension, kind.ConvertType);
}

void TPlexorinSessionObjectFactory::RegisterSessionFileSettings() {
  for (const auto& kind : kSessionKinds) RegisterSessionFileSetting(kind.ConvertType, kind.Setting);
}

void TPlexorinSessionObjectFactory::RegisterDialogClasses() {}

// Only names are registered here: every class registers itself by its
// qualified name in its own unit, and one that is not linked into the
// program fails when it is created, with "Can not find class type: ...".
void TPlexorinSessionObjectFactory::RegisterPartClasses() {
  struct TSourceLine {
    const char* Type;
    const char* UIPackage;
    const char* Options;
    const char* Controller;
  };
  // Each row registers three roles for one source type. The _Origin types get the real source
  // packages and controllers, while plain Table and Query get the show-data ones with the same
  // options classes.
  const TSourceLine sources[] = {
      {"Table_Origin", "TableSourceUIPackage", "TableSourceOptions", "TableSourceController"},
      {"Query_Origin", "QuerySourceUIPackage", "QuerySourceOptions", "QuerySourceController"},
      {"Table", "ShowDataSourceUIPackage", "TableSourceOptions", "ShowDataSourceController"},
      {"Query", "ShowDataSourceUIPackage", "QuerySourceOptions", "ShowDataSourceController"},
  };
  for (const auto& s : sources) {
    RegisterSourceClass(s.Type, "SourceUIPackage", s.UIPackage);
    RegisterSourceClass(s.Type, "SourceOptions", s.Options);
    RegisterSourceClass(s.Type, "SourceController", s.Controller);
  }
  // Only Table gets the set-choice roles, which point at the schema choice classes.
  RegisterSourceClass("Table", "SourceSetChoiceUIPackage", "SchemaChoiceUIPackage");
  RegisterSourceClass("Table", "SourceSetChoiceOptions", "SchemaChoiceOptions");
  RegisterSourceClass("Table", "SourceSetChoiceController", "SchemaChoiceController");

  for (const char* type : kDestTypes) {
    RegisterDestClass(type, "DestUIPackage", "FileDestUIPackage");
    RegisterDestClass(type, "DestOptions", "FileDestOptions");
    RegisterDestClass(type, "DestController", "FileDestController");
  }
  for (const char* type : kDestTypes) {
    const std::string t = type;
    // Per-type export classes are named by suffix: "Json" registers JsonExportUIPackage,
    // JsonExportOptions and JsonExportController.
    RegisterDestClass(t, "FileExportUIPackage", t + "ExportUIPackage");
    RegisterDestClass(t, "FileExportOptions", t + "ExportOptions");
    RegisterDestClass(t, "FileExportController", t + "ExportController");
  }
  for (const char* type : kDestTypes) {
    // Excel gets its own folder-contain classes, and the other five types share the generic ones.
    const bool excel = std::string(type) == "Excel";
    RegisterDestClass(type, "DestSetContainUIPackage",
                      excel ? "ExcelFolderContainUIPackage" : "FolderContainUIPackage");
    RegisterDestClass(type, "DestSetContainOptions", excel ? "ExcelFolderContainOptions" : "FolderContainOptions");
    RegisterDestClass(type, "DestSetContainController",
                      excel ? "ExcelFolderContainController" : "FolderContainController");
  }
}

std::unique_ptr<TObject> TPlexorinSessionObjectFactory::NewDlg(const std::string& itemType,
                                                               const std::string& pageKind) {
  for (const auto& page : kPageForms)
    if (pageKind == page.PageKind && itemType == page.ItemType) {
      TCreatorArgs args;
      // TypeText carries the file kind, so one text form can serve Txt, Csv and Tsv.
      args.TypeText = page.FileKind;
      return CreateRegistered(page.Form, args);
    }
  return TConvertSessionObjectFactory::NewDlg(itemType, pageKind);
}

TItemMapSourceColumnOptions* TPlexorinSessionObjectFactory::NewItemMapSourceColumnOptions(
    const std::string& sourceSetType) {
  // Only table sets are accepted, and the message names the rejected type.
  if (sourceSetType != "TableSet")
    throw Exception("TPlexorinSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: " + sourceSetType);
  return new TTableItemMapSourceColumnOptions;
}

TItemMapDestColumnOptions* TPlexorinSessionObjectFactory::NewItemMapDestColumnOptions() {
  return new TFileItemMapDestColumnOptions;
}

TDataConvertController* TPlexorinSessionObjectFactory::NewItemMapSourceColumnController(
    const std::string& sourceSetType) {
  if (sourceSetType != "TableSet")
    throw Exception("TPlexorinSessionObjectFactory.NewItemMapSourceColumnController Error SourceType: " +
                    sourceSetType);
  return MakeController("TTableItemMapSourceColumnController");
}

TDataConvertController* TPlexorinSessionObjectFactory::NewItemMapDestColumnController() {
  const auto& make = Procs().NewFileItemMapDestColumnController;
  // Both hide flags are passed as true.
  return make ? make(true, true) : nullptr;
}

TDataConvertController* TPlexorinSessionObjectFactory::NewItemMapFieldsConfigColumnController() {
  // The fields-config column is built from this class name through the installed NewController
  // procedure.
  return MakeController("TNullItemMapFiledsConfigColumnController");
}

std::unique_ptr<TObject> TPlexorinSessionObjectFactory::NewFieldMapController(TConvertTypeOptions*) {
  return CreateRegistered("TFileColumnMapController", {});
}

// This product's LOB options are blob unload options.
TLobConvertOptions* TPlexorinSessionObjectFactory::NewLobConvertOptions() { return new TBlobUnloadOptions; }

TPartUIPackage* TPlexorinSessionObjectFactory::NewLobUnloadDetailUIPackage() {
  return MakeUIPackage("TLobUnloadDetailUIPackage");
}

TDataConvertController* TPlexorinSessionObjectFactory::NewLobUnloadDetailController() {
  return MakeController("TLobUnloadDetailController");
}
