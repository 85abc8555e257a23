// The convert-session object factory: class-name registries, creation by
// qualified name with checked casts, the rule-chosen classes per conversion
// kind, and the error texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/URttiUtil.h"

namespace {

// What a rule-chosen creator was asked to make.
class TMadePart : public TObject {
public:
  // Records the class name the creator was registered under and the TypeText, SetType and
  // TypeOptions it received from TCreatorArgs.
  std::string Class, TypeText, SetType;
  TConvertTypeOptions* TypeOptions = nullptr;
};

// Every class name here gets a recording creator, so the tests can check which class the factory
// picked, and with what arguments, without building the real parts.
const char* kRuleClasses[] = {"TNItemSourceSetUIPackage",
                              "TNItemDestSetUIPackage",
                              "T1ItemSourceSetOptions",
                              "TNItemSourceSetOptions",
                              "T1ItemDestSetOptions",
                              "TNItemDestSetOptions",
                              "T1ItemSourceSetController",
                              "TNItemSourceSetController",
                              "T1ItemDestSetController",
                              "TNItemDestSetController",
                              "TConvertExecuteUIPackage",
                              "TNItemConvertExecuteUIPackage",
                              "TConvertSessionExecuteController",
                              "TNItemConvertSessionExecuteController",
                              "TNullItemMapUIPackage",
                              "TItemMapUIPackage",
                              "TNullItemMapController",
                              "TNToNItemMapController",
                              "T1To1ItemMapOptions",
                              "TNTo1ItemMapOptions",
                              "TNToNItemMapOptions",
                              "TConvertUIPackage",
                              "TBatchConvertUIPackage",
                              "T1To1Wizard",
                              "TNTo1Wizard",
                              "TNToNWizard",
                              "TGridPreviewUIPackage",
                              "TPartUIPackage",
                              "TGridPreviewController",
                              "TNullPreviewController",
                              "TFieldMapUIPackage",
                              "TShowDataSourceUIPackage",
                              "TFileDestUIPackage",
                              "TPreviewSummaryDlg",
                              "TSimpleSummaryDlg",
                              "TOutputAllDlg",
                              "TOutputDlg",
                              "TNullFieldMapController"};

// className is copied into each lambda because it is a local that changes on every turn of the
// loop. Each creator returns a new TMadePart filled from its arguments.
void RegisterRecorders() {
  for (const char* name : kRuleClasses) {
    std::string className = name;
    TConvertSessionObjectFactory::RegisterCreator(className, [className](const TCreatorArgs& a) {
      auto* made = new TMadePart;
      made->Class = className;
      made->TypeText = a.TypeText;
      made->SetType = a.SetType;
      made->TypeOptions = a.TypeOptions;
      return made;
    });
  }
}

// Registers only .uld and .ulq, gives settings only to TableToSelectFile, and registers role
// classes chosen to reach both the success paths and each error path of the factory.
class TTestSessionObjectFactory : public TConvertSessionObjectFactory {
public:
  void RegisterSessionFileTypes() override {
    RegisterSessionFileType(".uld", "TableToSelectFile");
    RegisterSessionFileType(".ulq", "QueryToSelectFile");
  }
  void RegisterSessionFileSettings() override {
    RegisterSessionFileSetting("TableToSelectFile",
                               {"TableSessions", "Export From Table Session(*.uld)|*.uld", "uld", "Unload"});
  }
  void RegisterDialogClasses() override {}
  void RegisterPartClasses() override {
    RegisterSourceClass("Table", "SourceUIPackage", "ShowDataSourceUIPackage");
    // No class is registered under this name, so creating it fails with "Can not find class type".
    RegisterSourceClass("Table", "SourceOptions", "NoSuchSourceOptions");
    RegisterSourceClass("Query", "SourceOptions", "ConvertMiscOptions");
    RegisterSourceClass("Query", "SourceOptions", "ConvertRowsSelectOptions");  // replaces the first
    RegisterDestClass("Txt", "DestUIPackage", "FileDestUIPackage");
    // Txt and Excel get different classes in the same role, so a cast to the Txt class fails for
    // Excel with both type names in the message.
    RegisterDestClass("Txt", "FileExportOptions", "ConvertMiscOptions");
    RegisterDestClass("Excel", "FileExportOptions", "ConvertRowsSelectOptions");
  }
  TItemMapSourceColumnOptions* NewItemMapSourceColumnOptions(const std::string&) override { return nullptr; }
  TItemMapDestColumnOptions* NewItemMapDestColumnOptions() override { return nullptr; }
  TDataConvertController* NewItemMapSourceColumnController(const std::string&) override { return nullptr; }
  TDataConvertController* NewItemMapDestColumnController() override { return nullptr; }
  TDataConvertController* NewItemMapFieldsConfigColumnController() override { return nullptr; }
  TLobConvertOptions* NewLobConvertOptions() override { return nullptr; }
  TPartUIPackage* NewLobUnloadDetailUIPackage() override { return nullptr; }
  TDataConvertController* NewLobUnloadDetailController() override { return nullptr; }
};

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

// SetUp registers the recorders and the two real option classes under "Unit.TClass" names, the
// same form QualifiedClassName produces, before the factory is created.
class SessionObjectFactoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterRecorders();
    TRttiUtil::RegisterClass<TConvertMiscOptions>("UConvertMiscOptions.TConvertMiscOptions");
    TRttiUtil::RegisterClass<TConvertRowsSelectOptions>("UConvertRowsSelectOptions.TConvertRowsSelectOptions");
    factory = TConvertSessionObjectFactory::Create<TTestSessionObjectFactory>();
  }
  std::unique_ptr<TTestSessionObjectFactory> factory;
};

}  // namespace

// Csv and Tsv resolve to the class registered for Txt, and "excel" resolves to Excel's class, but
// "csv" is refused with the list of known types. A known type with an unregistered role gives the
// TryGetValue message instead.
TEST_F(SessionObjectFactoryTest, RoleListsAndTheirErrors) {
  EXPECT_EQ(factory->GetDestTypeClass("Txt", "FileExportOptions"), "ConvertMiscOptions");
  EXPECT_EQ(factory->GetDestTypeClass("Csv", "FileExportOptions"), "ConvertMiscOptions");
  EXPECT_EQ(factory->GetDestTypeClass("Tsv", "FileExportOptions"), "ConvertMiscOptions");
  EXPECT_EQ(factory->GetDestTypeClass("excel", "FileExportOptions"), "ConvertRowsSelectOptions");
  EXPECT_EQ(factory->GetSourceTypeClass("Query", "SourceOptions"), "ConvertRowsSelectOptions");

  struct Case {
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {[&] { factory->GetDestTypeClass("csv", "FileExportOptions"); },
       "Unknown destination type \"csv\" in the key \"DestType\": use one of \"Csv\", \"Tsv\", \"Txt\", \"Excel\"."},
      {[&] { factory->GetDestTypeClass("Xml", "DestSetContainOptions"); },
       "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: "
       "Xml/DestSetContainOptions"},
      {[&] { factory->GetSourceTypeClass("TableSet", "SourceOptions"); },
       "Unknown source type \"TableSet\" in the key \"SourceType\": use one of \"Table\", \"Query\"."},
      {[&] { factory->GetSourceTypeClass("Table", "SourceController"); },
       "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: "
       "Table/SourceController"},
      {[&] { factory->NewSourceTypeObject("Table", "SourceOptions"); },
       "Can not find class type: UNoSuchSourceOptions.TNoSuchSourceOptions"},
      {[&] { factory->NewDestPart<TConvertMiscOptions>("Excel", "FileExportOptions"); },
       "Cast Error: TObject to TConvertMiscOptions, Real type: TConvertRowsSelectOptions"},
      {[&] { factory->NewDlg("Table", "Preview"); }, "Error ItemType/DlgType: Table/Preview"},
      {[&] {
         // Starting from TableToSelectFile and switching DestType to Csv leaves SourceStoreType
         // empty, and the error text describes each of these fields.
         auto t = TConvertTypeOptions::CreateFromConvertType("TableToSelectFile");
         t->DestType = "Csv";
         factory->NewFieldMapController(t.get());
       },
       "TConvertSessionObjectFactory.NewFieldMapController Error ConvertTypeOptions: ConvertType: "
       "TableToSelectFile, SourceType: Table, DestType: Csv, SourceStoreType: "},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.text);

  // Csv uses Txt's class here, so the checked cast to TConvertMiscOptions succeeds.
  auto made = factory->NewDestPart<TConvertMiscOptions>("Csv", "FileExportOptions");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->ClassName(), "TConvertMiscOptions");
}

// The class name registered for a role is given a leading "T" before its creator is called. A
// Table source receives TypeText "Table_Origin", while a destination receives its type name,
// "Csv".
TEST_F(SessionObjectFactoryTest, BuiltInDefaultsAreMadeWithTheirTypeText) {
  auto source = TConvertSessionObjectFactory::Checked<TMadePart>(
      factory->NewSourceTypeObject("Table", "SourceUIPackage"));
  EXPECT_EQ(source->Class, "TShowDataSourceUIPackage");
  EXPECT_EQ(source->TypeText, "Table_Origin");
  auto dest = TConvertSessionObjectFactory::Checked<TMadePart>(factory->NewDestTypeObject("Csv", "DestUIPackage"));
  EXPECT_EQ(dest->Class, "TFileDestUIPackage");
  EXPECT_EQ(dest->TypeText, "Csv");
}

// IsSessionFile rejects ".ULD", while GetConvertTypeByExt accepts it. An unregistered extension
// gives "". A kind without settings yields a setting with an empty SectionName. IsFileType accepts
// "Tsv" but not "Html" or the lowercase "txt".
TEST_F(SessionObjectFactoryTest, SessionFileExtensionsAndSettings) {
  EXPECT_TRUE(factory->IsSessionFile("/tmp/a.uld"));
  EXPECT_FALSE(factory->IsSessionFile("/tmp/a.ULD"));
  EXPECT_FALSE(factory->IsSessionFile("/tmp/a.uls"));
  EXPECT_EQ(factory->GetConvertTypeByExt(".ULD"), "TableToSelectFile");
  EXPECT_EQ(factory->GetConvertTypeByExt(".uls"), "");
  EXPECT_EQ(factory->GetSessionFileSetting("TableToSelectFile").DefaultExt, "uld");
  EXPECT_EQ(factory->GetSessionFileSetting("QueryToSelectFile").SectionName, "");
  EXPECT_TRUE(TConvertSessionObjectFactory::IsFileType("Tsv"));
  EXPECT_FALSE(TConvertSessionObjectFactory::IsFileType("Html"));
  EXPECT_FALSE(TConvertSessionObjectFactory::IsFileType("txt"));
  EXPECT_EQ(TConvertSessionObjectFactory::QualifiedClassName("TableSourceOptions"),
            "UTableSourceOptions.TTableSourceOptions");
}

// Each convert type names a source and a destination, with "Set" marking several items. A set on
// the source alone gives SetTypeNTo1, and sets on both sides give SetTypeNToN. Several operations
// refuse TableToCsvSet with the kind error.
TEST_F(SessionObjectFactoryTest, ClassesChosenByConversionKind) {
  struct Case {
    const char* op;
    const char* convertType;  // SourceType "To" DestType
    const char* made;         // class, or "!" for the kind error
    const char* typeText;
    const char* setType;
  } cases[] = {
      {"NewSourceAreaUIPackage", "TableToCsv", "TShowDataSourceUIPackage", "Table_Origin", ""},
      {"NewSourceAreaUIPackage", "TableSetToCsv", "TNItemSourceSetUIPackage", "Table", "SetTypeNTo1"},
      {"NewSourceAreaUIPackage", "TableSetToCsvSet", "TNItemSourceSetUIPackage", "Table", "SetTypeNToN"},
      {"NewSourceAreaUIPackage", "TableToCsvSet", "!", "", ""},
      {"NewDestAreaUIPackage", "TableSetToTxt", "TFileDestUIPackage", "Txt", ""},
      {"NewDestAreaUIPackage", "TableSetToExcelSet", "TNItemDestSetUIPackage", "Excel", ""},
      {"NewSourceSetOptions", "QueryToCsv", "T1ItemSourceSetOptions", "Query", ""},
      {"NewSourceSetOptions", "TableSetToCsv", "TNItemSourceSetOptions", "Table", "SetTypeNTo1"},
      {"NewSourceSetOptions", "TableToCsvSet", "!", "", ""},
      {"NewDestSetOptions", "TableSetToCsv", "T1ItemDestSetOptions", "Csv", ""},
      {"NewDestSetOptions", "TableSetToCsvSet", "TNItemDestSetOptions", "Csv", ""},
      {"NewSourceSetController", "TableSetToCsvSet", "TNItemSourceSetController", "Table", "SetTypeNToN"},
      {"NewDestSetController", "TableToXml", "T1ItemDestSetController", "Xml", ""},
      {"NewExecuteUIPackage", "TableSetToCsv", "TNItemConvertExecuteUIPackage", "", ""},
      {"NewExcuteController", "TableToCsv", "TConvertSessionExecuteController", "", ""},
      {"NewExcuteController", "TableToCsvSet", "!", "", ""},
      {"NewItemMapUIPackage", "TableSetToCsvSet", "TItemMapUIPackage", "", ""},
      {"NewItemMapController", "TableSetToCsv", "TNullItemMapController", "", ""},
      {"NewItemMapController", "TableToCsvSet", "", "", ""},
      {"NewItemMapOptions", "TableSetToCsv", "TNTo1ItemMapOptions", "", ""},
      {"NewItemMapOptions", "TableSetToCsvSet", "TNToNItemMapOptions", "", ""},
      {"NewUIPackage", "TableToCsvSet", "TConvertUIPackage", "", ""},
      {"NewUIPackage", "TableSetToCsvSet", "TBatchConvertUIPackage", "", ""},
      {"NewWizard", "TableToCsvSet", "TNToNWizard", "", ""},
      {"NewWizard", "QueryToJson", "T1To1Wizard", "", ""},
      {"NewPreviewUIPackage", "TableSetToTable", "TGridPreviewUIPackage", "", ""},
      {"NewPreviewController", "TableToCsv", "TNullPreviewController", "", ""},
      {"NewFieldMapUIPackage", "TableSetToTableSet", "TPartUIPackage", "", ""},
      {"NewFieldMapUIPackage", "TableToCsv", "TFieldMapUIPackage", "", ""},
  };
  for (const auto& c : cases) {
    auto t = TConvertTypeOptions::CreateFromConvertType(c.convertType);
    SCOPED_TRACE(std::string(c.op) + " " + c.convertType);
    // The expected text is the factory name, the operation, and the Describe text of the same type
    // options.
    if (std::string(c.made) == "!") {
      EXPECT_EQ(ErrorOf([&] { factory->NewKindObject(c.op, t.get()); }),
                std::string("TConvertSessionObjectFactory.") + c.op + " Error ConvertTypeOptions: " + t->Describe());
      continue;
    }
    // Checked passes a null result through, which the empty-class case relies on.
    auto made = TConvertSessionObjectFactory::Checked<TMadePart>(factory->NewKindObject(c.op, t.get()));
    if (!*c.made) {
      EXPECT_EQ(made, nullptr);
      continue;
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Class, c.made);
    EXPECT_EQ(made->TypeText, c.typeText);
    EXPECT_EQ(made->SetType, c.setType);
  }

  // Dialogs are chosen by item type and dialog kind: TableSet with Convert gives TOutputAllDlg,
  // and Query with Summary gives TSimpleSummaryDlg.
  auto dlg = TConvertSessionObjectFactory::Checked<TMadePart>(factory->NewDlg("TableSet", "Convert"));
  EXPECT_EQ(dlg->Class, "TOutputAllDlg");
  dlg = TConvertSessionObjectFactory::Checked<TMadePart>(factory->NewDlg("Query", "Summary"));
  EXPECT_EQ(dlg->Class, "TSimpleSummaryDlg");
}
