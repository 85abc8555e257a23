// The windowed program and the query window against a server of the tests'
// own (it rolls back a transaction whose lock wait timed out), which they
// restart: the main window's connection finds that the server ended it, says
// so once in a message (never the exception report) and opens a new one when
// next needed; a grid post that loses the user's transaction (to a lock wait
// timeout, to a restart) says so and shows the rows as the server holds them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include <thread>

#include "database/UDBObjectFactory.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/sqlwindow/PostCaseSupport.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/forms/UPlexorinGUI.h"
#include "ui/forms/main/UQueryWorker.h"

namespace {

const char kServerArgs[] = "--innodb-rollback-on-timeout=1";

class OwnServerTest : public kxtest::TLoggedOnProgramTest {
protected:
  static void SetUpTestSuite() {
    kxtest::TLoggedOnProgramTest::SetUpTestSuite();
    if (!kxtest::TestMysql()) return;
    Dir() = kxtest::NewTempDir("ownserver");
    std::string output;
    ASSERT_EQ(
        kxtest::RunCommand(
            "KESTRIX_SANDBOX_SERVER_ARGS='" + std::string(kServerArgs) + "' " + Sandbox("start") + " 2>&1", &output),
        0)
        << output;
    Port() = std::stoi(kxtest::ReadFile(Dir() + "/port"));
  }
  static void TearDownTestSuite() {
    if (!Dir().empty()) kxtest::RunCommand(Sandbox("stop") + " >/dev/null 2>&1");
  }

  void SetUp() override {
    auto server = kxtest::TestMysql();
    if (!server) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    ASSERT_GT(Port(), 0);
    FServer = *server;
    FServer.port = Port();
    FSchema = kxtest::TestSchemaName("kx_own");
    FDir = kxtest::NewTempDir();
    FObserver = kxtest::SandboxConnection(FServer);
    FObserver->Open();
    kxtest::FreshSchema(*FObserver, FSchema);
    FObserver->Close();
    FObserver->Database = FSchema;
  }

  // The server stopped and started again on its port, its data kept.
  static void Restart() {
    std::string output;
    kxtest::RunCommand(Sandbox("stop") + " 2>&1", &output);
    ASSERT_EQ(kxtest::RunCommand("KESTRIX_SANDBOX_SERVER_ARGS='" + std::string(kServerArgs) +
                                     " --port=" + std::to_string(Port()) + "' " + Sandbox("start") + " 2>&1",
                                 &output),
              0)
        << output;
  }

  static std::string Sandbox(const std::string& command) {
    return "'" + std::string(KX_SOURCE_DIR) + "/scripts/mariadb-sandbox' " + command + " '" + Dir() + "'";
  }
  static std::string& Dir() {
    static std::string dir;
    return dir;
  }
  static int& Port() {
    static int port = 0;
    return port;
  }

  std::unique_ptr<TUniConnection> FObserver;
};

// The names under the tree's "Tables" node.
std::vector<std::string> TreeTables() {
  std::vector<std::string> names;
  auto* tree = qobject_cast<QTreeWidget*>(kxtest::FindTopLevelChild("tvDB"));
  QTreeWidgetItem* root = tree ? tree->topLevelItem(0) : nullptr;
  for (int i = 0; root && i < root->childCount(); ++i)
    if (root->child(i)->text(0) == "Tables")
      for (int t = 0; t < root->child(i)->childCount(); ++t)
        names.push_back(root->child(i)->child(t)->text(0).toStdString());
  return names;
}

bool HasTable(const std::string& name) {
  const std::vector<std::string> names = TreeTables();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// A restart with the main window, a query window and the object tree open:
// the query window's next run says its session ended, the tree's read of the
// main window's connection says once, in a message, that the server ended it;
// the next run makes its table and the tree shows it, with no message, and
// so does the one after. No exception report opens.
TEST_F(OwnServerTest, AfterARestartTheMainWindowsConnectionIsOpenedAnewAfterOneMessage) {
  std::string afterRestart, afterNew;
  std::vector<std::string> asked;
  bool shownA2 = false, shownA3 = false, report = true;
  RunProgram(
      [&](kxtest::TXRig& r) {
        if (!kxtest::OpenQueryWindowWithKeys(r)) return false;
        auto run = [&](const std::string& sql) {
          r.Click("edtSql");
          r.Key("ctrl+a");
          r.Type(sql);
          r.Key("F5");
          return r.WaitFor("ran: " + sql, [] {
            auto* form = dynamic_cast<TSqlForm*>(kxtest::FindTopLevelChild("SqlForm"));
            return form && !form->Running();
          });
        };
        auto info = [&] {
          return r.OnGui([] {
            auto* form = dynamic_cast<TSqlForm*>(kxtest::FindTopLevelChild("SqlForm"));
            return form ? form->InfoText() : std::string();
          });
        };
        if (!run("create table a1 (id int primary key)")) return false;
        if (!r.WaitFor("a1 in the tree", [] { return HasTable("a1"); })) return false;
        Restart();
        // The query window's session ended: said, and nothing made.
        if (!run("create table a2 (id int primary key)")) return false;
        afterRestart = info();
        // The tree's read finds the main window's connection ended: one message.
        if (r.WaitForWidget("MessageBox", 20000)) {
          r.Shot("the connection's message");
          r.Click("btnOK");
        }
        // The next run opens a new session; the tree reads on a new connection.
        if (!run("create table a2 (id int primary key)")) return false;
        afterNew = info();
        shownA2 = r.WaitFor(
            "a2 in the tree", [] { return HasTable("a2"); }, 20000);
        if (!run("create table a3 (id int primary key)")) return false;
        shownA3 = r.WaitFor(
            "a3 in the tree", [] { return HasTable("a3"); }, 20000);
        r.Shot("after the restart");
        report = r.OnGui([] { return kxtest::FindTopLevelChild("ExceptionReportDlg") != nullptr; });
        asked = r.OnGui([&] { return FPrompts.Asked; });
        // The window's text is not kept.
        r.OnGui([] { dynamic_cast<TSqlForm*>(kxtest::FindTopLevelChild("SqlForm"))->Editor()->setModified(false); });
        return true;
      },
      180);
  EXPECT_NE(afterRestart.find(SessionEndedText(false)), std::string::npos) << afterRestart;
  EXPECT_NE(afterNew.find("A new session with the server was opened for this run"), std::string::npos) << afterNew;
  EXPECT_TRUE(shownA2);
  EXPECT_TRUE(shownA3);
  EXPECT_FALSE(report);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind("The server ended the program's connection to it (", 0), 0u) << asked[0];
  EXPECT_NE(asked[0].find("A new connection is opened when one is next needed."), std::string::npos) << asked[0];
  auto after = FObserver->Clone();
  after->Open();
  EXPECT_EQ(after->QueryFirstValue("select group_concat(table_name order by table_name) from "
                                   "information_schema.tables where table_schema = database()"),
            "a1,a2,a3");
}

// A grid post into the user's open transaction that the server ends: a lock
// wait timeout (this server rolls back the whole transaction then) and a
// restart. The window says the transaction is gone, shows row 1 as the server
// holds it, and its session holds no transaction: the close asks nothing.
TEST_F(OwnServerTest, APostThatLosesTheTransactionSaysSo) {
  TDBObjectFactory factory("Mysql");
  kxtest::PointAtSandbox(*factory.GetConnection(), FServer, FSchema);
  factory.GetConnection()->Open();
  auto other = kxtest::SandboxConnection(FServer, FSchema);
  const kxtest::TPostCase cases[] = {
      {"lock wait timeout", "set innodb_lock_wait_timeout = 1; ",
       [&](const std::string&) {
         other->Open();
         other->ExecSQL("start transaction");
         other->ExecSQL("update acct set note = 'b2' where id = 2");
       },
       [&] {
         other->ExecSQL("rollback");
         other->Close();
       },
       ""},
      {"restart", "", [&](const std::string&) { Restart(); }, nullptr, ""},
  };
  const std::string says[] = {
      "Lock wait timeout exceeded; try restarting transaction. " + std::string(kTransactionRolledBackText),
      SessionEndedText(true)};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Label);
    const kxtest::TPostSeen seen = kxtest::RunPostCase(factory, *FObserver, cases[i]);
    EXPECT_NE(seen.Message.find(says[i]), std::string::npos) << seen.Message;
    EXPECT_EQ(seen.Row1Shown, "n1");
    EXPECT_EQ(seen.Rows, "n1,n2,n3");
    EXPECT_EQ(seen.InTransaction, "0");
    EXPECT_EQ(seen.Asked, std::vector<std::string>{});
  }
}
