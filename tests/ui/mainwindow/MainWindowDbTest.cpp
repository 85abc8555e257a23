// The main window against the sandbox server: the logon dialog typed into,
// the enabled sets of the two states, the object tree with awkward names,
// drop with confirmation, View Data, a child window plugged in through the
// dialog registry, the start-task dialog, and logoff closing every child window.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UFileUtil.h"
#include "foundation/UMruList.h"
#include "foundation/URegUtil.h"
#include "foundation/forms/UFormRegistry.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/USyntaxEdit.h"
#include "platform/rtl/IniFiles.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/GuiTest.h"
#include "ui/UAppSettings.h"
#include "ui/UPlexorinSessionObjectFactory.h"
#include "ui/forms/main/UDBConvertFormManager.h"
#include "ui/forms/main/UDBObjectView.h"
#include "ui/forms/main/UDialogFactory.h"
#include "ui/forms/main/UMainForm.h"
#include "ui/forms/main/UPanDBGrid.h"
#include "ui/forms/main/UViewDataForm.h"
#include "ui/forms/query/USqlForm.h"

namespace {

// A backquote, a blank and non-ASCII letters in one name.
const std::string kOddTable =
    "we`ird t\xC3\xA4"
    "ble";

// A query window as another forms library would register it.
class TStubQueryWindow : public QWidget, public IQueryWindow {
public:
  explicit TStubQueryWindow(QWidget* owner) : QWidget(owner) { setObjectName("StubQuery"); }
  void SetDBObjectFactory(TDBObjectFactory*) override {}
  void LoadSqlFile(const std::string&) override {}
  void SetSql(const std::string&) override {}
  void Run() override {}
};

class MainWindowDbTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kxtest::GuiApp(); }

  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FServer = *s;
    FSchema = kxtest::TestSchemaName("kx_main");
    auto c = kxtest::SandboxConnection(FServer);
    c->Open();
    kxtest::FreshSchema(*c, FSchema);
    c->ExecSQL("use `" + FSchema + "`");
    c->ExecSQL(
        "create table `we``ird t\xC3\xA4"
        "ble` (id int, name varchar(10))");
    c->ExecSQL(
        "insert into `we``ird t\xC3\xA4"
        "ble` values (1, 'one'), (2, 'two')");
    c->ExecSQL("create table plain (id int)");
    c->ExecSQL("create view v_plain as select id from plain");
    FFactory = std::make_unique<TDBObjectFactory>("Mysql");
    SourceDBObjectFactory = FFactory.get();
    // The main window on its own: View Data in its modal window, no query tabs
    // (the query window's tests open it through the registry).
    TFormRegistry::RegisterChildForm(kSqlFormClass, nullptr);
  }
  void TearDown() override { SourceDBObjectFactory = nullptr; }

  // Types the sandbox's settings into the logon dialog and clicks Connect.
  std::function<int(QDialog&)> TypeLogon(bool savePassword) {
    return [this, savePassword](QDialog& d) {
      EXPECT_EQ(d.objectName(), "MysqlLogonForm");
      EXPECT_EQ(d.windowTitle(), "Logon - Kestrix");
      kxtest::Find<QLineEdit>(&d, "edServer")->setText(QString::fromStdString(FServer.host));
      kxtest::Find<QLineEdit>(&d, "edPort")->setText(QString::number(FServer.port));
      kxtest::Find<QLineEdit>(&d, "edUsername")->setText(QString::fromStdString(FServer.user));
      kxtest::Find<QLineEdit>(&d, "edPassword")->setText(QString::fromStdString(FServer.password));
      kxtest::Find<QCheckBox>(&d, "chkSavePassword")->setChecked(savePassword);
      // The drop-down lists the server's databases.
      auto* database = kxtest::Find<QComboBox>(&d, "cbbDatabase");
      database->showPopup();
      EXPECT_GE(database->findText(QString::fromStdString(FSchema)), 0);
      database->hidePopup();
      database->setEditText(QString::fromStdString(FSchema));
      kxtest::Click(&d, "btnConnect");
      return d.result();
    };
  }

  static QTreeWidgetItem* Child(QTreeWidgetItem* node, const std::string& text) {
    for (int i = 0; node && i < node->childCount(); ++i)
      if (node->child(i)->text(0).toStdString() == text) return node->child(i);
    return nullptr;
  }

  static std::vector<std::string> Texts(QTreeWidgetItem* node) {
    std::vector<std::string> r;
    for (int i = 0; node && i < node->childCount(); ++i) r.push_back(node->child(i)->text(0).toStdString());
    return r;
  }

  int TableCount(const std::string& table) {
    auto c = kxtest::SandboxConnection(FServer, FSchema);
    c->Open();
    TUniQuery q(c.get());
    q.SQL = "select count(*) from information_schema.tables where table_schema = '" + FSchema + "' and table_name = '" +
            table + "'";
    q.Open();
    return std::stoi(q.Fields(0).AsString());
  }

  kxtest::MysqlServer FServer;
  std::string FSchema;
  std::unique_ptr<TDBObjectFactory> FFactory;
};

}  // namespace

TEST_F(MainWindowDbTest, LogonTreeViewDataDropAndLogoff) {
  // Without the wizard, to see the export actions stay off when nothing opens them.
  TFormRegistry::RegisterDialog(kConvertWizardClass, nullptr);
  kxtest::TScriptedPrompts prompts;
  TMainForm form;
  form.show();

  // Logged off: only the logon and the windows that need no database.
  EXPECT_EQ(form.windowTitle(), "Kestrix");
  EXPECT_TRUE(form.actLogon->isEnabled());
  for (QAction* a : {form.actLogoff, form.actTableToFile, form.actQuery, form.actViewTableData})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_FALSE(form.btnExport->isEnabled());
  EXPECT_TRUE(form.About1->isEnabled());

  // A failed logon leaves the window logged off and says why.
  prompts.OnModal([&](QDialog& d) {
    kxtest::Find<QLineEdit>(&d, "edServer")->setText(QString::fromStdString(FServer.host));
    kxtest::Find<QLineEdit>(&d, "edPort")->setText(QString::number(FServer.port));
    kxtest::Find<QLineEdit>(&d, "edUsername")->setText(QString::fromStdString(FServer.user));
    kxtest::Find<QLineEdit>(&d, "edPassword")->setText("wrong");
    kxtest::Click(&d, "btnHelp");  // the logon's help page, beside the program
    kxtest::Click(&d, "btnConnect");
    EXPECT_EQ(kxtest::Find<QLabel>(&d, "lblConnect")->text(), "Cannot Connect.");
    return d.result();
  });
  form.actLogonExecute();
  EXPECT_FALSE(form.IsLoggedOn());
  EXPECT_EQ(prompts.LogOf("ShellOpen: "), std::vector<std::string>{"ShellOpen: " + HelpFile("mysql_logon.html")});
  EXPECT_EQ(HelpFile("mysql_logon.html"), ExtractFilePath(GetModuleFileName()) + "help/mysql_logon.html");
  form.Content1->trigger();
  EXPECT_EQ(prompts.LogOf("ShellOpen: ").back(), "ShellOpen: " + HelpFile("index.html"));
  ASSERT_EQ(prompts.LogOf("MessageDlg").size(), 1u);
  EXPECT_NE(prompts.LogOf("MessageDlg")[0].find("Access denied"), std::string::npos);

  prompts.OnModal(TypeLogon(false));
  form.actLogonExecute();
  ASSERT_TRUE(form.IsLoggedOn());
  EXPECT_NE(form.windowTitle().toStdString().find("Kestrix -- "), std::string::npos);
  // The status bar: a line high, the connection at its right.
  EXPECT_EQ("Kestrix -- " + form.pnlConnection->text().toStdString(), form.windowTitle().toStdString());
  EXPECT_GE(form.StatusBar1->height(), form.StatusBar1->fontMetrics().height());
  EXPECT_FALSE(form.actLogon->isEnabled());
  EXPECT_TRUE(form.actLogoff->isEnabled());
  EXPECT_TRUE(form.btnExport->isEnabled());
  // Windows of libraries not registered stay disabled while logged on.
  EXPECT_FALSE(form.actTableToFile->isEnabled());
  EXPECT_FALSE(form.actQuery->isEnabled());

  // The tree: the schema, its tables (the odd name as it is) and its views.
  QTreeWidgetItem* root = form.tvDB->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(form.cbbSchema->currentText().toStdString(), FSchema);
  EXPECT_EQ(Texts(Child(root, "Tables")), (std::vector<std::string>{"plain", kOddTable}));
  EXPECT_EQ(Texts(Child(root, "Views")), (std::vector<std::string>{"v_plain"}));

  // View Data of the odd table: its rows in the read-only grid.
  form.tvDB->setCurrentItem(Child(Child(root, "Tables"), kOddTable));
  std::string count, cell;
  prompts.OnModal([&](QDialog& d) {
    // The window shows at once; the rows and the count follow from the worker.
    auto* grid = kxtest::Find<TPanDBGrid>(&d, "grdData");
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->Model()->FetchedCount() == 2; }, 10000));
    count = kxtest::Find<QLabel>(&d, "txtCount")->text().toStdString();
    cell = grid->Model()->CellText(1, 1);
    return QDialog::Accepted;
  });
  form.actViewTableDataExecute();
  EXPECT_EQ(count, "2 Records");
  EXPECT_EQ(cell, "two");

  // Drop: Cancel keeps the table, OK drops it and the tree follows.
  prompts.MessageAnswer = mrCancel;
  form.GetObjectView()->DropTableItem()->trigger();
  EXPECT_EQ(TableCount(kOddTable), 1);
  EXPECT_EQ(prompts.LastDefaultButton, mbCancel);  // Return does not drop
  prompts.MessageAnswer = mrOk;
  form.tvDB->setCurrentItem(Child(Child(root, "Tables"), kOddTable));
  form.GetObjectView()->DropTableItem()->trigger();
  EXPECT_EQ(TableCount(kOddTable), 0);
  EXPECT_EQ(prompts.LogOf("MessageDlg").back(), "MessageDlg: Drop table " + kOddTable + "?");
  EXPECT_EQ(Texts(Child(form.tvDB->topLevelItem(0), "Tables")), (std::vector<std::string>{"plain"}));

  // Logoff closes every child window and clears the tree; the next logon
  // shows the saved connection, without the password that was not to be kept.
  TFormRegistry::RegisterChildForm(kSqlFormClass, [](QWidget* owner) { return new TStubQueryWindow(owner); });
  form.GetFormManager()->NewQuery();
  form.GetFormManager()->NewQuery();
  EXPECT_EQ(form.mdiChild->subWindowList().size(), 2);
  EXPECT_EQ(form.pgcChild->count(), 2);
  form.actLogoffExecute();
  EXPECT_FALSE(form.IsLoggedOn());
  EXPECT_EQ(form.windowTitle(), "Kestrix -- Not Logged On");
  EXPECT_EQ(form.pnlConnection->text(), "Not Logged On");
  EXPECT_EQ(form.mdiChild->subWindowList().size(), 0);
  EXPECT_EQ(form.pgcChild->count(), 0);
  EXPECT_EQ(form.tvDB->topLevelItemCount(), 0);
  EXPECT_TRUE(form.actLogon->isEnabled());
  EXPECT_FALSE(form.actLogoff->isEnabled());
  std::string server, password, database;
  prompts.OnModal([&](QDialog& d) {
    EXPECT_EQ(kxtest::Find<QComboBox>(&d, "cbbRecentDatabases")->count(), 1);
    server = kxtest::Find<QLineEdit>(&d, "edServer")->text().toStdString();
    password = kxtest::Find<QLineEdit>(&d, "edPassword")->text().toStdString();
    database = kxtest::Find<QComboBox>(&d, "cbbDatabase")->currentText().toStdString();
    return QDialog::Rejected;
  });
  form.actLogonExecute();
  EXPECT_EQ(server, FServer.host);
  EXPECT_EQ(password, "");
  EXPECT_EQ(database, FSchema);
  EXPECT_FALSE(form.IsLoggedOn());
  TFormRegistry::RegisterChildForm(kSqlFormClass, nullptr);
}

TEST_F(MainWindowDbTest, SchemaSwitchViewsAndExportsThroughTheRegistry) {
  // A wizard registered by another library: the export actions reach it.
  std::vector<std::string> started;
  TFormRegistry::RegisterDialog(kConvertWizardClass, [&](const TDialogArgs& args) {
    EXPECT_EQ(args.FileName.empty(), args.TypeOptions->DestType != "Xml");  // a session opens with its file
    started.push_back(args.TypeOptions->ConvertType + " " + args.TypeOptions->DestType + " " +
                      (args.DBObjectFactory == FFactory.get() ? "source" : "?"));
    return true;
  });
  {
    auto c = kxtest::SandboxConnection(FServer);
    c->Open();
    kxtest::FreshSchema(*c, FSchema + "_b");
    c->ExecSQL("create table `" + FSchema + "_b`.other (id int)");
  }
  kxtest::TScriptedPrompts prompts;
  TMainForm form;
  prompts.OnModal(TypeLogon(false));
  form.actLogonExecute();
  ASSERT_TRUE(form.IsLoggedOn());
  EXPECT_TRUE(form.actTableToFile->isEnabled());
  EXPECT_TRUE(form.actTablesToFilesSession->isEnabled());

  // Choosing JSON in the format dialog starts the wizard of that kind; the
  // one-file-per-table kind gets the set format.
  auto chooseJson = [](QDialog& d) {
    kxtest::Click(&d, "rgTargetFormat_6");
    kxtest::Click(&d, "btnNext");
    return d.result();
  };
  prompts.OnModal(chooseJson);
  form.actTableToFile->trigger();
  prompts.OnModal(chooseJson);
  form.actTablesToFiles->trigger();
  prompts.OnModal([](QDialog& d) { return d.result(); });  // format dialog cancelled: no wizard
  form.actQueryToFile->trigger();
  EXPECT_EQ(started,
            (std::vector<std::string>{"TableToSelectFile Json source", "TableSetToSelectFileSet JsonSet source"}));

  // A view: no drop, but its data.
  QTreeWidgetItem* root = form.tvDB->topLevelItem(0);
  form.tvDB->setCurrentItem(Child(Child(root, "Views"), "v_plain"));
  EXPECT_FALSE(form.GetObjectView()->DropTableItem()->isEnabled());
  EXPECT_EQ(form.GetObjectView()->GetSelectedObject(), "v_plain");
  prompts.OnModal([](QDialog& d) { return d.result(); });
  form.GetObjectView()->ViewTableDataItem()->trigger();
  EXPECT_EQ(prompts.LogOf("Modal").back(), "Modal: ViewDataForm");
  // Nothing selected: the message and nothing else.
  form.tvDB->setCurrentItem(root);
  form.actViewTableDataExecute();
  EXPECT_EQ(prompts.LogOf("MessageDlg").back(), "MessageDlg: Please select a table or view.");

  // Another schema: the root takes its name, the lists follow.
  form.cbbSchema->setCurrentText(QString::fromStdString(FSchema + "_b"));
  root = form.tvDB->topLevelItem(0);
  EXPECT_EQ(root->text(0).toStdString(), FSchema + "_b");
  EXPECT_EQ(Texts(Child(root, "Tables")), (std::vector<std::string>{"other"}));
  EXPECT_EQ(Texts(Child(root, "Views")), (std::vector<std::string>{}));

  // The start-task dialog once at start; its recent sessions open in their
  // wizard; ticking "Do not show on start" keeps it away from the next start.
  const std::string session = kxtest::NewTempDir() + "/a&b.uld";
  {
    TIniFile ini(session);
    ini.WriteString("Unload", "DestType", "Xml");
  }
  TMruList recent;
  recent.SetSubKey("Software\\Quorvell\\Kestrix\\TableSessions");
  recent.AddFile(session);
  std::vector<std::string> items;
  prompts.OnModal([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Start a task - Kestrix");
    for (QAction* a : kxtest::Find<QToolButton>(&d, "btnTableSessions")->menu()->actions())
      items.push_back(a->text().toStdString());
    if (!items.empty()) kxtest::Find<QToolButton>(&d, "btnTableSessions")->menu()->actions()[0]->trigger();
    return d.result();
  });
  form.GetDialogFactory()->ShowStartTaskOnStart();
  form.GetDialogFactory()->ShowStartTaskOnStart();  // once only
  EXPECT_EQ(items, (std::vector<std::string>{QString::fromStdString(session).replace("&", "&&").toStdString()}));
  EXPECT_EQ(started.back(), "TableToSelectFile Xml source");
  EXPECT_EQ(prompts.LogOf("Modal: StartTaskDlg").size(), 1u);
  prompts.OnModal([](QDialog& d) {
    kxtest::Click(&d, "chkNotShow");
    kxtest::Click(&d, "btnClose");
    return d.result();
  });
  form.btnTaskList->click();  // on demand it always shows
  EXPECT_EQ(RegReadString("Software\\Quorvell\\Kestrix", "NotShowLaunch"), "-1");
  TAppSettings::Load();
  TDialogFactory next(&form);
  next.ShowStartTaskOnStart();
  EXPECT_EQ(prompts.LogOf("Modal: StartTaskDlg").size(), 2u);

  form.actLogoffExecute();
  TFormRegistry::RegisterDialog(kConvertWizardClass, nullptr);
}

TEST_F(MainWindowDbTest, ExportActionsOpenTheWizard) {
  // The wizards library registers itself: "Table to File" opens the wizard's
  // first page on the logged-on schema.
  // The factories a windowed run sets up at its start.
  auto sessions = TConvertSessionObjectFactory::Create<TPlexorinSessionObjectFactory>();
  CurrentSessionObjectFactory = sessions.get();
  TDBConvertObjectFactory convert;
  convert.SetConnection(FFactory->GetConnection());
  SourceDBConvertObjectFactory = &convert;
  kxtest::TScriptedPrompts prompts;
  TMainForm form;
  prompts.OnModal(TypeLogon(false));
  form.actLogonExecute();
  ASSERT_TRUE(form.IsLoggedOn());
  ASSERT_TRUE(form.actTableToFile->isEnabled());

  std::string title, schema, table;
  auto openWizard = [&] {
    prompts.OnModal([](QDialog& d) {
      kxtest::Click(&d, "rgTargetFormat_2");  // "CSV"
      kxtest::Click(&d, "btnNext");
      return d.result();
    });
    prompts.OnModal([&](QDialog& d) {
      title = d.windowTitle().toStdString();
      schema = kxtest::Find<QComboBox>(&d, "cbbSourceSchema")->currentText().toStdString();
      table = kxtest::Find<QComboBox>(&d, "cbbSourceTable")->currentText().toStdString();
      return QDialog::Rejected;
    });
  };
  openWizard();
  form.actTableToFile->trigger();
  EXPECT_EQ(title, "Source");
  EXPECT_EQ(schema, FSchema);
  EXPECT_EQ(table, "");
  // From a table's menu in the tree: that table is chosen already.
  form.tvDB->setCurrentItem(Child(Child(form.tvDB->topLevelItem(0), "Tables"), "plain"));
  openWizard();
  for (QAction* a : form.pmTree->actions())
    if (a == form.actTableToFile) a->trigger();
  EXPECT_EQ(table, "plain");
  // Every item of the tree's menu has a letter of its own to choose it by.
  std::set<QChar> letters;
  for (QAction* a : form.pmTree->actions()) {
    if (a->isSeparator()) continue;
    const QString text = a->text();
    const qsizetype amp = text.indexOf('&');
    ASSERT_GE(amp, 0) << text.toStdString();
    EXPECT_TRUE(letters.insert(text.at(amp + 1).toLower()).second) << text.toStdString();
  }
  EXPECT_EQ(letters.size(), 9u);
  form.actLogoffExecute();
  SourceDBConvertObjectFactory = nullptr;
  CurrentSessionObjectFactory = nullptr;
}

// Changed text of a query window is asked about before it goes: by the tab's
// Close, by Logoff and by Exit; Cancel keeps it (and the logon, and the
// program), No lets it go, Yes saves it first. Text the program put there
// (View Data's statement) or a file loaded unchanged asks nothing. A table
// made in a query window shows in the tree at once.
TEST_F(MainWindowDbTest, QueryWindowsAskAboutChangedTextBeforeTheyGo) {
  TFormRegistry::RegisterChildForm(kSqlFormClass, [](QWidget* owner) -> QWidget* { return new TSqlForm(owner); });
  kxtest::TScriptedPrompts prompts;
  TMainForm form;
  form.show();
  prompts.OnModal(TypeLogon(false));
  form.actLogonExecute();
  ASSERT_TRUE(form.IsLoggedOn());
  const std::string question = "MessageDlg: Save changes to \"Query\"?";
  auto openTyped = [&](const std::string& text) {
    form.GetFormManager()->NewQuery();
    auto* sql = dynamic_cast<TSqlForm*>(form.mdiChild->activeSubWindow()->widget());
    sql->Editor()->SetText(text);
    return sql;
  };
  auto windows = [&] { return form.mdiChild->subWindowList().size(); };

  // A table made here shows in the tree.
  TSqlForm* sql = openTyped("create table made_here (id int)");
  sql->Run();
  for (int i = 0; i < 100 && !Child(Child(form.tvDB->topLevelItem(0), "Tables"), "made_here"); ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  EXPECT_NE(Child(Child(form.tvDB->topLevelItem(0), "Tables"), "made_here"), nullptr);

  // Exit and Logoff with Cancel: nothing goes.
  prompts.MessageAnswer = mrCancel;
  form.actExit->trigger();
  EXPECT_TRUE(form.isVisible());
  form.actLogoffExecute();
  EXPECT_TRUE(form.IsLoggedOn());
  EXPECT_EQ(windows(), 1);
  EXPECT_EQ(prompts.LogOf(question).size(), 2u) << ::testing::PrintToString(prompts.LogOf("MessageDlg"));
  EXPECT_EQ(prompts.LastButtons, mbYes | mbNo | mbCancel);

  // The window's close box with Yes: saved where the user says, then closed.
  const std::string file = kxtest::NewTempDir() + "/made.sql";
  prompts.MessageAnswer = mrYes;
  prompts.AnswerFile(file);
  form.mdiChild->subWindowList()[0]->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(windows(), 0);
  EXPECT_EQ(kxtest::ReadFile(file), "create table made_here (id int)");

  // Unchanged text asks nothing: a statement of View Data, a file as loaded.
  const size_t asked = prompts.LogOf("MessageDlg: Save changes").size();
  form.GetFormManager()->RunSql("select * from plain");
  form.GetFormManager()->OpenSqlFile(file);
  EXPECT_EQ(windows(), 2);
  // View Data's statement runs on its window's worker: it ends first.
  auto running = [&] {
    for (QMdiSubWindow* window : form.mdiChild->subWindowList())
      if (auto* query = dynamic_cast<TSqlForm*>(window->widget()); query && query->Running()) return true;
    return false;
  };
  for (int i = 0; i < 250 && running(); ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  ASSERT_FALSE(running());
  // A changed file is named by its path; No lets the text go with the logoff.
  auto* loaded = dynamic_cast<TSqlForm*>(form.mdiChild->activeSubWindow()->widget());
  loaded->Editor()->append(" engine=innodb");
  prompts.MessageAnswer = mrNo;
  form.actLogoffExecute();
  EXPECT_FALSE(form.IsLoggedOn());
  EXPECT_EQ(windows(), 0);
  EXPECT_EQ(prompts.LogOf("MessageDlg: Save changes").size(), asked + 1);
  EXPECT_EQ(prompts.LogOf("MessageDlg: Save changes").back(), "MessageDlg: Save changes to \"" + file + "\"?");
  EXPECT_EQ(kxtest::ReadFile(file), "create table made_here (id int)");

  // Logoff while a statement runs: asked once, the statement stopped, then logged off.
  prompts.OnModal(TypeLogon(false));
  form.actLogonExecute();
  ASSERT_TRUE(form.IsLoggedOn());
  openTyped("select sleep(20), 'kx_mw_logoff'")->Run();
  ASSERT_TRUE(running());
  const size_t before = prompts.LogOf("MessageDlg: Save changes").size();
  form.actLogoffExecute();
  for (int i = 0; i < 250 && form.IsLoggedOn(); ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  EXPECT_FALSE(form.IsLoggedOn());
  EXPECT_EQ(windows(), 0);
  EXPECT_EQ(prompts.LogOf("MessageDlg: Save changes").size(), before + 1);
  EXPECT_EQ(form.windowTitle(), "Kestrix -- Not Logged On");
  TFormRegistry::RegisterChildForm(kSqlFormClass, nullptr);
}

// The window opens on most of the screen the first time, then where and as
// large as it was left; saved sessions are looked for where they are saved.
TEST_F(MainWindowDbTest, PlaceAndSizeAreKeptAndSessionsAreLookedForWhereTheyAreSaved) {
  kxtest::TScriptedPrompts prompts;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  RegWriteString("Software\\Quorvell\\Kestrix\\MainForm", "Width", "");
  QRect left;
  {
    TMainForm form;
    EXPECT_GE(form.width(), std::min(1000, screen.width()));
    EXPECT_GE(form.width(), screen.width() * 8 / 10);
    EXPECT_GE(form.height(), screen.height() * 8 / 10);
    EXPECT_TRUE(screen.contains(form.geometry()));
    form.setGeometry(screen.left() + 30, screen.top() + 40, 500, 400);
    left = form.geometry();
    form.show();
    form.close();
  }
  {
    TMainForm form;
    EXPECT_EQ(form.geometry(), left);
    std::filesystem::create_directories(GetMyDocumentsFolder() + "/Kestrix");
    form.actTableToFileSessionExecute();
    EXPECT_EQ(prompts.LastFileDialog.InitialDir, GetMyDocumentsFolder() + "/Kestrix");
    EXPECT_EQ(prompts.LastFileDialog.Filter, "Export Table Session File (*.uld)|*.uld");
  }
}

// A dialog that is open when the window first shows (the update notice at
// the first start) is answered first; the logon follows when it has closed.
TEST_F(MainWindowDbTest, TheLogonWaitsForADialogThatIsOpen) {
  kxtest::TScriptedPrompts prompts;
  QDialog notice;
  notice.open();
  TMainForm form;
  form.show();
  auto pump = [](int ms) {
    for (int i = 0; i < ms / 20; ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(20);
    }
  };
  pump(600);
  EXPECT_EQ(prompts.LogOf("Modal: "), std::vector<std::string>{});
  notice.close();
  for (int i = 0; i < 50 && prompts.LogOf("Modal: ").empty(); ++i) pump(20);
  EXPECT_EQ(prompts.LogOf("Modal: "), std::vector<std::string>{"Modal: MysqlLogonForm"});
}

// File > Open Sql File of a file whose bytes are no UTF-8: No to reading it
// as Windows-1252 leaves no window and nothing to report; Yes opens it.
TEST_F(MainWindowDbTest, AnSqlFileNotReadAsWindows1252LeavesNoWindow) {
  TFormRegistry::RegisterChildForm(kSqlFormClass, [](QWidget* owner) -> QWidget* { return new TSqlForm(owner); });
  kxtest::TScriptedPrompts prompts;
  TMainForm form;
  form.show();
  prompts.OnModal(TypeLogon(false));
  form.actLogonExecute();
  ASSERT_TRUE(form.IsLoggedOn());
  const std::string file = kxtest::NewTempDir() + "/ansi.sql";
  kxtest::WriteFile(file, "select 'caf\xE9';\n");
  prompts.MessageAnswer = mrNo;
  form.GetFormManager()->OpenSqlFile(file);
  for (int i = 0; i < 3; ++i) {  // the window's frame goes after it
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(form.mdiChild->subWindowList().size(), 0);
  EXPECT_EQ(prompts.LogOf("MessageDlg").size(), 1u);
  EXPECT_EQ(prompts.LogOf("MessageDlg: The file \"" + file + "\" is not UTF-8").size(), 1u);
  EXPECT_EQ(kxtest::ReadFile(file), "select 'caf\xE9';\n");
  prompts.MessageAnswer = mrYes;
  form.GetFormManager()->OpenSqlFile(file);
  ASSERT_EQ(form.mdiChild->subWindowList().size(), 1);
  EXPECT_EQ(dynamic_cast<TSqlForm*>(form.mdiChild->activeSubWindow()->widget())->Editor()->Text(),
            "select 'caf\xC3\xA9';\n");
  form.actLogoffExecute();
  TFormRegistry::RegisterChildForm(kSqlFormClass, nullptr);
}
