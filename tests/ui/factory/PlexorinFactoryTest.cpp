// The product's session object factory: the four session kinds, the class
// names per role, the page forms, and the item-map, field-map and LOB parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/UBlobUnloadOptions.h"
#include "engine/UFileExportOptions.h"
#include "engine/UItemMapDestColumnOptions.h"
#include "engine/UItemMapSourceColumnOptions.h"
#include "foundation/UConvertTypeOptions.h"
#include "platform/rtl/ClassRegistry.h"
#include "ui/UPlexorinSessionObjectFactory.h"

namespace {

// Each test gets a fresh factory, also published as CurrentSessionObjectFactory while the test
// runs.
class PlexorinFactoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    FFactory = TConvertSessionObjectFactory::Create<TPlexorinSessionObjectFactory>();
    // Only the raw pointer goes global; FFactory keeps ownership. TearDown runs before the fixture
    // is destroyed, so it clears the global while the factory still exists.
    CurrentSessionObjectFactory = FFactory.get();
  }
  void TearDown() override { CurrentSessionObjectFactory = nullptr; }

  // Returns the message of the Exception that f throws, or "(no error)" when f returns normally,
  // so an expected error compares as a plain string. Other exception types propagate.
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(no error)";
  }

  std::unique_ptr<TConvertSessionObjectFactory> FFactory;
};

// For each of the four extensions, checks the conversion type it maps to and that a full path
// ending in it counts as a session file. It also checks that type's registry key, dialog filter
// and default extension; all four share the "Unload" section.
TEST_F(PlexorinFactoryTest, SessionKinds) {
  struct Kind {
    const char *ext, *type, *key, *filter, *defaultExt;
  };
  const Kind kinds[] = {
      {".uld", "TableToSelectFile", "TableSessions", "Export From Table Session(*.uld)|*.uld", "uld"},
      {".ulq", "QueryToSelectFile", "QuerySessions", "Export From Query Session(*.ulq)|*.ulq", "ulq"},
      {".uls", "TableSetToSelectFile", "SimilarTablesSessions", "Export Similar Tables Session(*.uls)|*.uls", "uls"},
      {".ula", "TableSetToSelectFileSet", "AllSessions", "Batch Unload Session(*.ula)|*.ula", "ula"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.ext);
    EXPECT_EQ(FFactory->GetConvertTypeByExt(k.ext), k.type);
    EXPECT_TRUE(FFactory->IsSessionFile(std::string("/some/where/x") + k.ext));
    const TSessionFileSetting s = FFactory->GetSessionFileSetting(k.type);
    EXPECT_EQ(s.RegistryKey, k.key);
    EXPECT_EQ(s.Filter, k.filter);
    EXPECT_EQ(s.DefaultExt, k.defaultExt);
    EXPECT_EQ(s.SectionName, "Unload");
  }
  // Extension matching is case-sensitive, so ".ULD" is not a session file, and neither is an
  // unrelated ".sql".
  EXPECT_FALSE(FFactory->IsSessionFile("x.ULD"));
  EXPECT_FALSE(FFactory->IsSessionFile("x.sql"));
}

TEST_F(PlexorinFactoryTest, ClassNamesPerRole) {
  using Row = std::vector<std::string>;  // type, role, class
  // Each row is {type, role, expected class name without its leading T}.
  const std::vector<Row> source = {
      {"Table_Origin", "SourceUIPackage", "TableSourceUIPackage"},
      {"Table_Origin", "SourceOptions", "TableSourceOptions"},
      {"Query_Origin", "SourceController", "QuerySourceController"},
      {"Table", "SourceUIPackage", "ShowDataSourceUIPackage"},
      {"Table", "SourceOptions", "TableSourceOptions"},
      {"Query", "SourceOptions", "QuerySourceOptions"},
      {"Query", "SourceController", "ShowDataSourceController"},
      {"Table", "SourceSetChoiceUIPackage", "SchemaChoiceUIPackage"},
      {"Table", "SourceSetChoiceOptions", "SchemaChoiceOptions"},
      {"Table", "SourceSetChoiceController", "SchemaChoiceController"},
  };
  // For plain "Table" and "Query", the UI package and controller are the ShowData classes, while
  // the options stay per type. The "_Origin" types keep their own table and query classes.
  for (const auto& r : source) EXPECT_EQ(FFactory->GetSourceTypeClass(r[0], r[1]), r[2]) << r[0] << "/" << r[1];
  const std::vector<Row> dest = {
      {"Txt", "DestOptions", "FileDestOptions"},
      {"Sql", "DestUIPackage", "FileDestUIPackage"},
      {"Csv", "FileExportOptions", "TxtExportOptions"},
      {"Tsv", "FileExportController", "TxtExportController"},
      {"Excel", "FileExportOptions", "ExcelExportOptions"},
      {"Json", "FileExportUIPackage", "JsonExportUIPackage"},
      {"Html", "FileExportOptions", "HtmlExportOptions"},
      {"Xml", "DestSetContainOptions", "FolderContainOptions"},
      {"Excel", "DestSetContainOptions", "ExcelFolderContainOptions"},
      {"Excel", "DestSetContainController", "ExcelFolderContainController"},
      {"Sql", "DestSetContainUIPackage", "FolderContainUIPackage"},
  };
  for (const auto& r : dest) EXPECT_EQ(FFactory->GetDestTypeClass(r[0], r[1]), r[2]) << r[0] << "/" << r[1];
  // An unknown destination type throws, and the message lists every accepted type name.
  EXPECT_EQ(ErrorOf([&] { FFactory->GetDestTypeClass("Pdf", "DestOptions"); }),
            "Unknown destination type \"Pdf\" in the key \"DestType\": use one of \"Csv\", \"Tsv\", \"Txt\", "
            "\"Excel\", \"Xml\", \"Json\", \"Html\", \"Sql\".");

  // The format options of every text-like type are in this library.
  for (const char* type : {"Txt", "Csv", "Xml", "Json", "Html", "Sql"}) {
    auto options = FFactory->NewFileExportOptions(type);
    // The object's class name is the role's class name with a "T" in front; for example, a role
    // class "TxtExportOptions" must give "TTxtExportOptions".
    EXPECT_EQ(options->ClassName(), "T" + FFactory->GetDestTypeClass(type, "FileExportOptions"));
  }
  // A class that is not linked in fails with its name, not a crash.
  if (!TClassRegistry::IsRegistered("UExcelExportOptions.TExcelExportOptions")) {
    // This runs only when the Excel options class is absent from the registry. The factory then
    // throws with the unit-qualified class name.
    EXPECT_EQ(ErrorOf([&] { FFactory->NewFileExportOptions("Excel"); }),
              "Can not find class type: UExcelExportOptions.TExcelExportOptions");
  }
}

// Replaces the form creators with recorders, so each NewDlg call shows which form was asked for
// and which TypeText it was given.
TEST_F(PlexorinFactoryTest, PageForms) {
  struct Made {
    std::string form, fileKind;
  };
  // This is static because the registered lambdas outlive the test and still push to it on any
  // later NewDlg call.
  static std::vector<Made> made;  // the creators stay registered after the test
  for (const char* form : {"TSaveTxtDlg", "TSaveTxtSetDlg", "TSaveHtmlDlg", "TSaveFileSetDlg", "TOpenTableDlg",
                           "TSelectSourceDBSchemaDlg", "TSaveExcelSetDlg"})
    TConvertSessionObjectFactory::RegisterCreator(form, [form](const TCreatorArgs& a) {
      made.push_back({form, a.TypeText});
      return new TObject;
    });
  struct Case {
    const char *pageKind, *itemType, *form, *fileKind;
  };
  // Each row is {page kind, item type, expected form, expected TypeText}. Text types pass their
  // kind without the "Set" suffix ("TsvSet" gives "Tsv"); the other forms get an empty text.
  const Case cases[] = {
      {"Dest", "Csv", "TSaveTxtDlg", "Csv"},
      {"Dest", "Txt", "TSaveTxtDlg", "Txt"},
      {"DestSet", "TsvSet", "TSaveTxtSetDlg", "Tsv"},
      {"Dest", "Html", "TSaveHtmlDlg", ""},
      {"DestSet", "HtmlSet", "TSaveFileSetDlg", ""},
      {"Source", "Table", "TOpenTableDlg", ""},
      {"SourceSet", "TableSet", "TSelectSourceDBSchemaDlg", ""},
      {"DestSet", "ExcelSet", "TSaveExcelSetDlg", ""},
  };
  for (const auto& c : cases) {
    made.clear();
    EXPECT_NE(FFactory->NewDlg(c.itemType, c.pageKind), nullptr);
    // Exactly one recorded creation must happen for each NewDlg call.
    ASSERT_EQ(made.size(), 1u) << c.pageKind << "/" << c.itemType;
    EXPECT_EQ(made[0].form, c.form);
    EXPECT_EQ(made[0].fileKind, c.fileKind);
  }
  // Other pairs are the base's: its forms, or its error.
  EXPECT_EQ(ErrorOf([&] { FFactory->NewDlg("Table", "Summary"); }),
            "Can not find class type: UPreviewSummaryDlg.TPreviewSummaryDlg");
  // Page kinds are matched case-sensitively: "dest" is not "Dest", so the pair is rejected with
  // both names.
  EXPECT_EQ(ErrorOf([&] { FFactory->NewDlg("Table", "dest"); }), "Error ItemType/DlgType: Table/dest");
  // "Xml" on a Dest page has no recorded form here, so the lookup of TSaveXmlDlg fails by name.
  EXPECT_EQ(ErrorOf([&] { FFactory->NewDlg("Xml", "Dest"); }), "Can not find class type: USaveXmlDlg.TSaveXmlDlg");
}

// Covers the item-map, LOB and field-map parts: concrete types for a set source, errors for other
// source types, and window parts that are built only once page-part procs are installed.
TEST_F(PlexorinFactoryTest, ItemMapFieldMapAndLobParts) {
  std::unique_ptr<TItemMapSourceColumnOptions> source(FFactory->NewItemMapSourceColumnOptions("TableSet"));
  EXPECT_NE(dynamic_cast<TTableItemMapSourceColumnOptions*>(source.get()), nullptr);
  std::unique_ptr<TItemMapDestColumnOptions> dest(FFactory->NewItemMapDestColumnOptions());
  EXPECT_NE(dynamic_cast<TFileItemMapDestColumnOptions*>(dest.get()), nullptr);
  std::unique_ptr<TLobConvertOptions> lob(FFactory->NewLobConvertOptions());
  EXPECT_NE(dynamic_cast<TBlobUnloadOptions*>(lob.get()), nullptr);
  // Only "TableSet" has item-map source options; the error names the factory method and the
  // rejected type.
  EXPECT_EQ(ErrorOf([&] { FFactory->NewItemMapSourceColumnOptions("Table"); }),
            "TPlexorinSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: Table");
  EXPECT_EQ(ErrorOf([&] { FFactory->NewItemMapSourceColumnController("QuerySet"); }),
            "TPlexorinSessionObjectFactory.NewItemMapSourceColumnController Error SourceType: QuerySet");
  // The field map is the file column map for every conversion type.
  auto type = TConvertTypeOptions::CreateFromConvertType("TableSetToSelectFileSet");
  // Even with the destination type overridden, the lookup asks for TFileColumnMapController, whose
  // class is not registered here.
  type->DestType = "TableSet";
  EXPECT_EQ(ErrorOf([&] { FFactory->NewFieldMapController(type.get()); }),
            "Can not find class type: UFileColumnMapController.TFileColumnMapController");

  // Without the forms library the window parts are absent; with it, they are
  // asked for by class name, the destination column with both hide flags.
  EXPECT_EQ(FFactory->NewItemMapDestColumnController(), nullptr);
  // With no procs installed, the window-part factories return null instead of throwing.
  EXPECT_EQ(FFactory->NewLobUnloadDetailUIPackage(), nullptr);
  std::vector<std::string> asked;
  // Each proc records what it was asked for and returns null, so the calls below run without real
  // forms.
  TPlexorinPagePartProcs procs;
  procs.NewController = [&](const std::string& name) {
    asked.push_back(name);
    return nullptr;
  };
  procs.NewUIPackage = [&](const std::string& name) {
    asked.push_back(name);
    return nullptr;
  };
  // The destination column controller gets two flags rather than a class name; "dest 11" below
  // means both hide flags are true.
  procs.NewFileItemMapDestColumnController = [&](bool hideDest, bool hideFields) {
    asked.push_back(std::string("dest ") + (hideDest ? "1" : "0") + (hideFields ? "1" : "0"));
    return nullptr;
  };
  SetPlexorinPagePartProcs(procs);
  FFactory->NewItemMapSourceColumnController("TableSet");
  FFactory->NewItemMapDestColumnController();
  FFactory->NewItemMapFieldsConfigColumnController();
  FFactory->NewLobUnloadDetailUIPackage();
  FFactory->NewLobUnloadDetailController();
  // Clears the global procs before the assertion, so a failed expectation does not leave them
  // installed for later tests.
  SetPlexorinPagePartProcs({});
  // The expected order follows the calls: the TableSet source controller, the destination column
  // with both flags set, the fields-config column, then the two LOB unload parts.
  EXPECT_EQ(asked, (std::vector<std::string>{"TTableItemMapSourceColumnController", "dest 11",
                                             "TNullItemMapFiledsConfigColumnController", "TLobUnloadDetailUIPackage",
                                             "TLobUnloadDetailController"}));
}

}  // namespace
