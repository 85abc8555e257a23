// A small page with named controls, its model, view and controllers: the order
// of save, refresh and notify, suspension of handlers while the view fills its
// controls, and the failure texts of loading and saving a page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include <string>
#include <vector>

#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UPartUIPackage.h"
#include "foundation/UDataConvertModel.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "foundation/URttiUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/URadioGroup.h"
#include "foundation/forms/USyntaxEdit.h"

// Creates the one QApplication on first call and keeps it for the whole run; argc and argv are
// static because Qt requires them to stay valid for as long as the QApplication exists.
static QApplication& App() {
  static int argc = 1;
  static char arg0[] = "kx_engine_forms_tests";
  static char* argv[] = {arg0, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Shared record of save, refresh, validate and notify steps in the order they happen; SetUp clears
// it so each test compares only its own sequence.
static std::vector<std::string> gTrace;

// Model whose file methods do nothing and which compares equal to any model, so the only mark it
// leaves in the trace is "refresh".
class TPageTestOptions : public TDataConvertModel {
public:
  std::string Name, Type;
  bool Flag = false;
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  // Returns true for any model, including null.
  bool SameAs(TDataConvertModel*) override { return true; }
  void Refresh() override { gTrace.push_back("refresh"); }
};

// Package that holds the three test controls, found under the owner by object name.
class TPageTestUIPackage : public TPartUIPackage {
public:
  QLineEdit* edtName = nullptr;
  QComboBox* cmbType = nullptr;
  QCheckBox* chkFlag = nullptr;
  // findChild returns nullptr for a name that is not present under the owner, so the owner's
  // controls must already carry these names when this runs.
  void InitUI(QWidget* owner) override {
    edtName = owner->findChild<QLineEdit*>("edtName");
    cmbType = owner->findChild<QComboBox*>("cmbType");
    chkFlag = owner->findChild<QCheckBox*>("chkFlag");
  }
};

class TPageTestView : public TDataConvertView {
public:
  // Registers each control under the event its kind reports changes by; GetRegisteredEvents later
  // reads these back as "objectName.Event" in this same order.
  explicit TPageTestView(TPageTestUIPackage* p) : Package(p) {
    RegisterControlEvent(p->edtName, "OnChange");
    RegisterControlEvent(p->cmbType, "OnChange");
    RegisterControlEvent(p->chkFlag, "OnClick");
  }
  // Reports Valid, so a test can make the view's part of Check fail and see whether the model's
  // check still runs.
  bool Validate() override {
    gTrace.push_back("validate");
    return Valid;
  }
  // Setting the controls fires their change signals; suspending events around the fill keeps those
  // signals from saving and notifying, which LoadingFillsTheControlsWithoutReportingChanges shows
  // as an empty trace.
  void Show(const TPageTestOptions& o) {
    DisableEvents();
    Package->edtName->setText(QString::fromStdString(o.Name));
    Package->cmbType->setCurrentText(QString::fromStdString(o.Type));
    Package->chkFlag->setChecked(o.Flag);
    EnableEvents();
  }
  TPageTestUIPackage* Package;
  bool Valid = true;
};

class TPageTestController : public TDataConvertController {
public:
  TPageTestOptions* Model() { return CheckedCast<TPageTestOptions>(FOptions); }
  TPageTestView* View() { return static_cast<TPageTestView*>(FView.get()); }
  // CheckedCast throws ECastError when the package given to Init is not a TPageTestUIPackage, with
  // the text checked in PackageAndBindingMistakesFailWithTheirTexts.
  void InitUI() override { FView = std::make_unique<TPageTestView>(CheckedCast<TPageTestUIPackage>(FUIPackage)); }
  // Copies every control into the model; a change to any one registered control rewrites all three
  // fields before the refresh and the owner's callback.
  void SaveOptions() override {
    gTrace.push_back("save");
    auto* p = View()->Package;
    Model()->Name = p->edtName->text().toStdString();
    Model()->Type = p->cmbType->currentText().toStdString();
    Model()->Flag = p->chkFlag->isChecked();
  }
  // Fills the controls through the view's Show, so the events stay suspended while they are set.
  void LoadOptions() override { View()->Show(*Model()); }
  // Reached only when the view's Validate has passed, as
  // CheckRunsTheViewFirstAndStopsAtTheFirstFailure shows.
  bool ValidateOptions() override {
    gTrace.push_back("validateOptions");
    return true;
  }
};

// Controller whose load and save both throw, used as the innermost level when checking how
// failures pass up through composites.
class TFailingTestController : public TDataConvertController {
public:
  void LoadOptions() override { throw Exception("no such column"); }
  void SaveOptions() override { throw Exception("disk full"); }
};

// Composite that binds its one sub-controller itself.
class TCompositeTestController : public TDataConvertController {
public:
  TDataConvertController* Sub;
  // Takes ownership of sub: it is registered by raw pointer here and deleted in the destructor.
  explicit TCompositeTestController(TDataConvertController* sub) : Sub(sub) { AddSubController(sub); }
  ~TCompositeTestController() override { delete Sub; }
  void InitUIForSubControllers() override { Sub->Init(FUIPackage); }
};

// Composite that forgot to bind its sub-controllers.
class TForgetfulTestController : public TDataConvertController {
public:
  // Sub is registered but InitUIForSubControllers is not overridden, so Init throws the "Should
  // inherited" text.
  TDataConvertController Sub;
  TForgetfulTestController() { AddSubController(&Sub); }
};

class PageMvcTest : public ::testing::Test {
protected:
  // The controls get their object names before package.InitUI, because the package finds them by
  // name and the view registers them under those names; the callback and model are set before Init
  // builds the view.
  void SetUp() override {
    gTrace.clear();
    page.setObjectName("PageTestForm");
    auto* edt = new QLineEdit(&page);
    edt->setObjectName("edtName");
    auto* cmb = new QComboBox(&page);
    cmb->setObjectName("cmbType");
    cmb->addItems({"Txt", "Csv", "Excel"});
    auto* chk = new QCheckBox(&page);
    chk->setObjectName("chkFlag");
    package.InitUI(&page);
    // Records which control changed, or "nil" when the change is reported without a sender, as
    // SaveAndNotify does.
    controller.FOnChange = [](QObject* sender) {
      gTrace.push_back("notify:" + (sender ? sender->objectName().toStdString() : std::string("nil")));
    };
    controller.SetOptions(&model);
    controller.Init(&package);
  }
  // Declared first because members are built in declaration order and page, a QWidget, needs an
  // existing QApplication.
  QApplication& app = App();  // before any widget
  QWidget page;
  TPageTestUIPackage package;
  TPageTestOptions model;
  TPageTestController controller;
};

TEST_F(PageMvcTest, ControlChangeSavesRefreshesThenNotifiesWithTheControl) {
  package.edtName->setText("orders");
  // One setText gives one save, one refresh and one notify naming the control that changed.
  EXPECT_EQ(gTrace, (std::vector<std::string>{"save", "refresh", "notify:edtName"}));
  EXPECT_EQ(model.Name, "orders");

  gTrace.clear();
  package.cmbType->setCurrentText("Excel");
  package.chkFlag->click();
  EXPECT_EQ(gTrace,
            (std::vector<std::string>{"save", "refresh", "notify:cmbType", "save", "refresh", "notify:chkFlag"}));
  EXPECT_EQ(model.Type, "Excel");
  EXPECT_TRUE(model.Flag);

  gTrace.clear();
  // A save started from code rather than a control passes a null sender.
  controller.SaveAndNotify();
  EXPECT_EQ(gTrace, (std::vector<std::string>{"save", "refresh", "notify:nil"}));
}

TEST_F(PageMvcTest, WithoutOwnerCallbackTheModelIsSavedButNotRefreshed) {
  // With no owner callback the controller still saves the controls, but it skips the refresh as
  // well as the notify.
  controller.FOnChange = nullptr;
  package.edtName->setText("t1");
  EXPECT_EQ(gTrace, (std::vector<std::string>{"save"}));
  EXPECT_EQ(model.Name, "t1");
}

TEST_F(PageMvcTest, LoadingFillsTheControlsWithoutReportingChanges) {
  model.Name = "customers";
  model.Type = "Csv";
  model.Flag = true;
  controller.LoadSessionOptions();
  EXPECT_TRUE(gTrace.empty());
  EXPECT_EQ(package.edtName->text().toStdString(), "customers");
  EXPECT_EQ(package.cmbType->currentText().toStdString(), "Csv");
  EXPECT_TRUE(package.chkFlag->isChecked());
  // Loading resumes events afterwards, so the next user change is reported again.
  EXPECT_FALSE(controller.GetView()->EventsDisabled());

  package.edtName->setText("after");
  EXPECT_EQ(gTrace.back(), "notify:edtName");
}

TEST_F(PageMvcTest, SuspendingTwiceThenResumingOnceRestoresTheHandlers) {
  auto* view = controller.GetView();
  EXPECT_EQ(view->GetRegisteredEvents(),
            (std::vector<std::string>{"edtName.OnChange", "cmbType.OnChange", "chkFlag.OnClick"}));
  // A second DisableEvents while already suspended does not need a matching second EnableEvents.
  view->DisableEvents();
  view->DisableEvents();
  package.edtName->setText("quiet");
  package.chkFlag->click();
  EXPECT_TRUE(gTrace.empty());
  view->EnableEvents();
  package.edtName->setText("loud");
  package.chkFlag->click();
  EXPECT_EQ(gTrace,
            (std::vector<std::string>{"save", "refresh", "notify:edtName", "save", "refresh", "notify:chkFlag"}));
}

TEST_F(PageMvcTest, CheckRunsTheViewFirstAndStopsAtTheFirstFailure) {
  EXPECT_TRUE(controller.Check());
  EXPECT_EQ(gTrace, (std::vector<std::string>{"validate", "validateOptions"}));
  gTrace.clear();
  controller.View()->Valid = false;
  EXPECT_FALSE(controller.Check());
  EXPECT_EQ(gTrace, (std::vector<std::string>{"validate"}));

  // Without a view the check starts with the model's validation.
  TDataConvertController bare;
  bare.Init(&package);
  EXPECT_EQ(bare.GetView(), nullptr);
  EXPECT_TRUE(bare.Check());
}

TEST_F(PageMvcTest, FailuresDownTheTreeAreLoggedAtEveryLevel) {
  TMemoryLogAppender log;
  log.SetLevelError();
  TLog::Global()->AddAppender(&log);
  // Three levels, each owning the next: outer, a middle composite, and the failing controller.
  TCompositeTestController outer(new TCompositeTestController(new TFailingTestController));
  outer.Init(&package);

  struct Case {
    bool load;
    std::string op, shown, own;
  } cases[] = {{true, "LoadSessionOptions", "Can not load session", "no such column"},
               {false, "SaveSessionOptions", "Can not save session", "disk full"}};
  for (const auto& c : cases) {
    log.Clear();
    try {
      if (c.load)
        outer.LoadSessionOptions();
      else
        outer.SaveSessionOptions();
      FAIL() << "no exception for " << c.op;
    } catch (const Exception& e) {
      // The caller sees only the top level's general text, not the inner reason.
      EXPECT_EQ(e.Message(), c.shown);
    }
    const std::string text = log.GetText();
    // The innermost entry carries the failing controller's own message; each composite level logs
    // the general text.
    const auto inner = text.find("Class: TFailingTestController." + c.op + ", " + c.own);
    const auto middle = text.find("Class: TCompositeTestController." + c.op + ", " + c.shown);
    // Searches again from just after the middle entry, so the top composite's entry must be a
    // separate log line.
    const auto top = text.find("Class: TCompositeTestController." + c.op + ", " + c.shown, middle + 1);
    ASSERT_NE(inner, std::string::npos) << text;
    ASSERT_NE(middle, std::string::npos) << text;
    ASSERT_NE(top, std::string::npos) << text;
    EXPECT_LT(inner, middle);
    // One error entry per level and no more.
    EXPECT_EQ(log.EntryCount(), 3);
  }
  // The appender is a local, so it is removed before it goes out of scope.
  TLog::Global()->RemoveAppender(&log);
}

TEST_F(PageMvcTest, PackageAndBindingMistakesFailWithTheirTexts) {
  TForgetfulTestController forgetful;
  try {
    forgetful.Init(&package);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Should inherited InitUIForSubControllers for TForgetfulTestController");
  }

  // A bare TPartUIPackage, not the test package, so the controller's checked cast in InitUI fails.
  TPartUIPackage absent;
  TPageTestController needsPackage;
  try {
    needsPackage.Init(&absent);
    FAIL();
  } catch (const ECastError& e) {
    EXPECT_EQ(e.Message(), "Cast Error: TUIPackage to TPageTestUIPackage, Real type: TPartUIPackage");
  }
}

// The kit's own controls register by event name like the platform's.
TEST_F(PageMvcTest, KitControlsRegisterTheirChangesAndClicks) {
  // A local page, separate from the fixture's, for the kit's own controls.
  QWidget page;
  auto* folder = new TDirectoryEdit(&page);
  folder->setObjectName("edtDataFolder");
  auto* group = new TRadioGroup(&page);
  group->setObjectName("rgFileType");
  group->SetItems({"Xls (Excel)", "Xlsx (Excel 2007)"});
  auto* sql = new TSyntaxEdit(&page);
  sql->setObjectName("edtSql");

  std::vector<std::string> fired;
  TDataConvertView view;
  view.FOnChange = [&](QObject* sender) { fired.push_back(sender->objectName().toStdString()); };
  view.RegisterControlEvent(folder, "OnChange");
  view.RegisterControlEvent(group, "OnClick");
  view.RegisterControlEvent(sql, "OnChange");
  folder->SetDirectory("/tmp/export");
  // Changing the selection from code does not count as a click, so only the button click below is
  // reported for the group.
  group->SetItemIndex(1);  // from code: no click
  group->Button(0)->click();
  sql->SetText("select 1");
  EXPECT_EQ(fired, (std::vector<std::string>{"edtDataFolder", "rgFileType", "edtSql"}));

  view.DisableEvents();
  folder->SetDirectory("/tmp/other");
  sql->SetText("select 2");
  EXPECT_EQ(fired.size(), 3u);
  // Registering a control for an event name it does not support throws.
  EXPECT_THROW(view.RegisterControlEvent(group, "OnEditChange"), Exception);
}
