/*
 * Gives the wizard tests a database fixture and helpers for driving widgets. SetUp opens an admin
 * connection to a fresh schema and a temporary folder, logs on the way a windowed run does, and
 * points the program's global factories at objects the fixture owns; TearDown clears those globals
 * again. NewWizard keeps each wizard's options alive in FTypes. Run installs a modal hook that
 * plays a test's script while the wizard's dialog is up, then starts the wizard. The remaining
 * helpers shell out to the mariadb client, set combos and line edits, check the Tab order of the
 * current page, and collect the message prompts.
 */
#include "tests/ui/wizard/WizardTestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "database/UDBLogon.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/forms/UFormUtil.h"
#include "tests/platform/db/DbTestSupport.h"
#include "ui/UPlexorinSessionObjectFactory.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace kxtest {

// A missing server skips the test rather than failing it.
void WizardDbTest::SetUp() {
  auto server = TestMysql();
  if (!server) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
  FServer = *server;
  FSchema = TestSchemaName("kx_wz");
  FDir = NewTempDir();
  FAdmin = SandboxConnection(FServer);
  FAdmin->Open();
  FreshSchema(*FAdmin, FSchema);
  // After this, unqualified table names in Exec land in the test schema.
  FAdmin->ExecSQL("use `" + FSchema + "`");

  // The logon of a windowed run, through the database layer.
  FDBFactory = std::make_unique<TDBObjectFactory>("Mysql");
  // The logon takes key=value pairs, just as it would read them from a command line.
  TStringList params;
  params.Add("mysql_server=" + FServer.host);
  params.Add("mysql_port=" + std::to_string(FServer.port));
  params.Add("mysql_username=" + FServer.user);
  params.Add("mysql_password=" + FServer.password);
  params.Add("mysql_database=" + FSchema);
  FDBFactory->GetDBLogon()->LogonFromCmdLine(params);
  FConvertFactory = std::make_unique<TDBConvertObjectFactory>();
  FConvertFactory->SetConnection(FDBFactory->GetConnection());
  // These globals point into objects owned by the fixture, so TearDown must clear them before
  // those objects go away.
  SourceDBObjectFactory = FDBFactory.get();
  SourceDBConvertObjectFactory = FConvertFactory.get();
  FSessionFactory = TConvertSessionObjectFactory::Create<TPlexorinSessionObjectFactory>();
  CurrentSessionObjectFactory = FSessionFactory.get();
}

// Clearing the globals keeps a later test from reaching this fixture's factories or its wizard
// options.
void WizardDbTest::TearDown() {
  CurrentSessionObjectFactory = nullptr;
  SourceDBObjectFactory = nullptr;
  SourceDBConvertObjectFactory = nullptr;
  CurrentConvertTypeOptions = nullptr;
}

std::unique_ptr<TConvertWizard> WizardDbTest::NewWizard(const std::string& convertType, const std::string& destType) {
  // The wizard is given a raw pointer, so the options stay in FTypes for the whole test. Each call
  // appends, so wizards made earlier in a loop keep their own options.
  FTypes.push_back(TConvertTypeOptions::CreateFromConvertType(convertType));
  FTypes.back()->DestType = destType;
  return CurrentFactory().NewWizard<TConvertWizard>(FTypes.back().get());
}

// The script runs from inside the modal hook, so the pages are live while it clicks. The hook then
// returns the dialog's result as the script left it.
void WizardDbTest::Run(TConvertWizard& wizard, const std::function<void()>& script, const std::string& sessionFile) {
  FPrompts.OnModal([&](QDialog& d) {
    script();
    return d.result();
  });
  // With no session file, the wizard opens on its first page; otherwise it is started from the
  // loaded session.
  if (sessionFile.empty())
    wizard.Execute();
  else
    wizard.LoadSessionFile(sessionFile);
}

void WizardDbTest::Exec(const std::string& sql) { FAdmin->ExecSQL(sql); }

// With --batch, the client prints a header line and then tab-separated rows, which is why callers
// skip to the first newline. The output is returned even when the exit code fails the expectation.
std::string WizardDbTest::Batch(const std::string& sql) {
  std::string output;
  const std::string command = Mariadb(FSchema) + " --batch -e \"" + sql + "\"";
  EXPECT_EQ(RunCommand(command, &output), 0) << output;
  return output;
}

// Only the text from the customers table up to the million-events marker is loaded, cut out by
// substr(from, to - from).
void WizardDbTest::LoadDemoTables() {
  const std::string demo = ReadFile(KX_DEMO_SQL);
  const size_t from = demo.find("CREATE TABLE customers");
  const size_t to = demo.find("-- About a million events");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
  const std::string file = FDir + "/demo-tables.sql";
  WriteFile(file, demo.substr(from, to - from));
  std::string output;
  ASSERT_EQ(RunCommand(Mariadb(FSchema) + " < '" + file + "'", &output), 0) << output;
}

// The table is recreated empty under the same definition in a scratch schema, and the script is
// run there. Both copies are then compared, sorted by their first two columns, so the table needs
// at least two.
void WizardDbTest::ExpectScriptRecreates(const std::string& table, const std::string& file) {
  const std::string scratch = FSchema + "_r";
  Exec("drop database if exists `" + scratch + "`");
  Exec("create database `" + scratch + "`");
  Exec("create table `" + scratch + "`.`" + table + "` like `" + FSchema + "`.`" + table + "`");
  // Plain names: the query goes through the shell inside double quotes.
  std::string output;
  EXPECT_EQ(RunCommand(Mariadb(scratch) + " < '" + file + "'", &output), 0) << output << ReadFile(file);
  EXPECT_EQ(Batch("select * from " + scratch + "." + table + " order by 1, 2"),
            Batch("select * from " + table + " order by 1, 2"))
      << table;
  Exec("drop database `" + scratch + "`");
}

// MYSQL_PWD passes the password through the environment, and --no-defaults keeps option files from
// changing the connection.
std::string WizardDbTest::Mariadb(const std::string& schema) const {
  return "MYSQL_PWD='" + FServer.password +
         "' mariadb --no-defaults --default-character-set=utf8mb4 --host=" + FServer.host +
         " --port=" + std::to_string(FServer.port) + " --user=" + FServer.user + " " + schema;
}

QWidget* WizardDbTest::Current(TConvertWizard& wizard) { return wizard.Host()->CurrentPage(); }

void Choose(QComboBox* combo, const std::string& text) {
  ASSERT_NE(combo, nullptr);
  const int index = combo->findText(QStr(text));
  ASSERT_GE(index, 0) << text << " not among the items of " << combo->objectName().toStdString();
  combo->setCurrentIndex(index);
  // setCurrentIndex alone does not emit activated, so it is emitted here as a pick by the user
  // would.
  emit combo->activated(index);
}

// Only line edits and editable combos take text; any other widget, including null, records a
// failure.
void TypeInto(QWidget* edit, const std::string& text) {
  if (auto* line = qobject_cast<QLineEdit*>(edit)) {
    line->setText(QStr(text));
  } else if (auto* combo = qobject_cast<QComboBox*>(edit)) {
    ASSERT_TRUE(combo->isEditable()) << combo->objectName().toStdString() << " takes no typed text";
    combo->setEditText(QStr(text));
  } else {
    ADD_FAILURE() << "cannot type into " << (edit ? edit->objectName().toStdString() : "nothing");
  }
}

namespace {
// An unnamed widget takes the name of its nearest named ancestor.
std::string TabName(QWidget* w) {
  if (!w) return "(none)";
  // A part of a control (a combo's line edit) is named by the control.
  if (w->objectName().isEmpty() && w->parentWidget()) return TabName(w->parentWidget());
  return w->objectName().toStdString();
}
}  // namespace

// Activating the window first lets the page's focus widget become the start. After 40 presses
// without getting back to the start, "..." ends the list to show that Tab is kept.
std::vector<std::string> WizardDbTest::TabRound(TConvertWizard& wizard) {
  wizard.Host()->activateWindow();
  QCoreApplication::processEvents();
  QWidget* start = QApplication::focusWidget();
  std::vector<std::string> visited{TabName(start)};
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (now == start) return visited;
    visited.push_back(TabName(now));
  }
  visited.push_back("...");
  return visited;
}

// Four things are checked. The round closes, and it ends with the page's visible, enabled direct
// buttons in left-to-right order: with Back at x=10, Next at x=90 and Cancel at x=170, the last
// three entries must be those names. It does not start on a button. Every tabbable named control
// in pnlWork appears in it.
void WizardDbTest::CheckTabOrder(TConvertWizard& wizard) {
  using Lines = std::vector<std::string>;
  QWidget* page = Current(wizard);
  const std::string name = page->objectName().toStdString();
  const Lines round = TabRound(wizard);
  ASSERT_FALSE(round.empty()) << name;
  EXPECT_NE(round.back(), "...") << name << ": Tab is kept: " << ::testing::PrintToString(round);
  std::vector<QPushButton*> bar;
  for (QPushButton* b : page->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (b->isVisible() && b->isEnabled()) bar.push_back(b);
  std::sort(bar.begin(), bar.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
  Lines buttons;
  for (QPushButton* b : bar) buttons.push_back(b->objectName().toStdString());
  ASSERT_GE(round.size(), buttons.size()) << name;
  EXPECT_EQ(Lines(round.end() - static_cast<long>(buttons.size()), round.end()), buttons)
      << name << ": " << ::testing::PrintToString(round);
  EXPECT_EQ(std::find(buttons.begin(), buttons.end(), round.front()), buttons.end())
      << name << " starts on a button: " << ::testing::PrintToString(round);
  for (QWidget* c : page->findChild<QWidget*>("pnlWork")->findChildren<QWidget*>()) {
    // Children of a tabbable parent are parts of one control. Radio buttons are left out because a
    // group of them takes a single Tab stop.
    const bool control = c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) &&
                         !c->objectName().isEmpty() && !(c->parentWidget()->focusPolicy() & Qt::TabFocus) &&
                         !c->inherits("QRadioButton");
    if (!control) continue;
    EXPECT_NE(std::find(round.begin(), round.end(), TabName(c)), round.end())
        << name << ": Tab never reaches " << TabName(c) << " in " << ::testing::PrintToString(round);
  }
}

// FSeenPrompts is a cursor into the log, so each call returns only the message prompts since the
// last call. substr(12) strips the 12 characters of "MessageDlg: ".
std::vector<std::string> WizardDbTest::Messages() {
  std::vector<std::string> messages;
  const auto& log = FPrompts.Log();
  for (size_t i = FSeenPrompts; i < log.size(); ++i)
    if (log[i].rfind("MessageDlg: ", 0) == 0) messages.push_back(log[i].substr(12));
  FSeenPrompts = log.size();
  return messages;
}

}  // namespace kxtest
