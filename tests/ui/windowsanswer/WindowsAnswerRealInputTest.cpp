// The windows keep answering while the server works, with real keys and
// clicks under Xvfb: a query run with F5 reaches the server once (its general
// log), the File menu opens while it runs, and Stop ends a long statement on
// the server within a second; the logon to a port that never answers is
// cancelled within a second; the last record of a million rows (View Table
// Data of the tree) is fetched while the menus open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeWidget>

#include <unistd.h>

#include <fstream>

#include "foundation/URegUtil.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/UKestrix.h"
#include "ui/forms/main/UPanDBGrid.h"
#include "ui/forms/query/USqlForm.h"

namespace {

class WindowsAnswerRealInputTest : public ::testing::Test {
protected:
  // This runs once before the suite's tests. A failed ASSERT_TRUE returns at once, so UiTestApp is
  // not reached when Xvfb does not start.
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    UiTestApp();
  }
};

// The resident memory of this process in MB.
long ResidentMB() {
  // This is Linux-only: if the file cannot be opened, the loop never runs and the result is -1.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}

// The middle of a table's node in the tree, in the tree's own coordinates.
QPoint TableNode(QTreeWidget* tree, const std::string& table) {
  // Only the first top-level item is searched, and only under its child named "Tables".
  // visualItemRect is in viewport coordinates, hence the mapTo. When there is no root or no match,
  // the result is {-1, -1}, which callers test through x() < 0.
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; root && i < root->childCount(); ++i) {
    QTreeWidgetItem* node = root->child(i);
    if (node->text(0) != "Tables") continue;
    for (int j = 0; j < node->childCount(); ++j)
      if (node->child(j)->text(0).toStdString() == table)
        return tree->viewport()->mapTo(tree, tree->visualItemRect(node->child(j)).center());
  }
  return {-1, -1};
}

}  // namespace

TEST_F(WindowsAnswerRealInputTest, AQueryRunsOnceTheMenusAnswerAndStopEndsItOnTheServer) {
  KX_REQUIRE_MYSQL(s);
  const std::string schema = "kx_winanswer";
  auto admin = kxtest::SandboxConnection(s);
  admin->Open();
  kxtest::FreshSchema(*admin, schema);
  // The process id goes into both markers, so the processlist and general-log lookups match only
  // statements typed by this run.
  const std::string pid = std::to_string(getpid());
  const std::string once = "kx_once_" + pid;
  const std::string longOne = "kx_long_" + pid;
  const std::string since = kxtest::StartGeneralLog(*admin);
  // Statements of the program's connections still running that hold a marker
  // (this query's own text spells it in two halves).
  auto running = [&](const std::string& marker) {
    // The marker is split in two, so this query's own text never holds the whole marker and its
    // LIKE pattern matches only other statements; for example "kx_long_4321" (12 characters)
    // becomes "kx_lon" and "g_4321". The count comes back as text, so callers compare it with "1"
    // or "0".
    const size_t half = marker.size() / 2;
    return admin->QueryFirstValue("select count(*) from information_schema.processlist where info like concat('%', " +
                                  admin->QuoteLiteral(marker.substr(0, half)) + ", " +
                                  admin->QuoteLiteral(marker.substr(half)) + ", '%') and id <> connection_id()");
  };

  kxtest::StartWindowedProgram();
  int code = -1;
  bool menuWhileRunning = false, usable = false;
  std::string firstStatus, stoppedInfo;
  qint64 stopMs = -1;
  kxtest::TXRig rig;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            // An early return leaves every flag at its starting value, so the expectations after
            // Run fail instead of passing silently.
            if (!kxtest::LogOnWithKeys(r, s, s.port, schema)) return;
            if (!kxtest::CloseStartTask(r)) return;
            r.ChooseMenu("MainMenu", {"File", "Sql Query"});
            auto* form = static_cast<TSqlForm*>(r.WaitForWidget("SqlForm"));
            if (!form) return;
            r.Click("edtSql");
            r.Type("select sleep(3), '" + once + "'");
            r.Key("F5");
            // While the server sleeps, the File menu opens.
            r.ChooseMenu("MainMenu", {"File"});
            r.WaitFor("the File menu", [] {
              QWidget* popup = QApplication::activePopupWidget();
              return popup && popup->objectName() == "File1";
            });
            // This is true only if the query is still running once the popup is active, which
            // shows that the menu opened during the three-second sleep.
            menuWhileRunning = r.OnGui([&] { return form->Running(); });
            r.Shot("file menu while the query runs");
            r.Key("Escape");
            r.WaitFor(
                "the row of the query", [&] { return form->GridShown() && form->Grid()->Model()->FetchedCount() == 1; },
                20000);
            firstStatus = r.OnGui([&] { return form->StatusText(); });
            r.Shot("query done");

            // A long statement: Stop ends it on the server.
            r.Click("edtSql");
            // Select-all makes the typed text replace the previous query instead of being appended
            // to it.
            r.Key("ctrl+a");
            r.Type("select sleep(20), '" + longOne + "'");
            r.Key("F5");
            // Stop must be clicked only once the server lists the statement; otherwise the timing
            // below could end before the statement ever started.
            r.WaitFor("the statement on the server", [&] { return running(longOne) == "1"; });
            r.Shot("long statement running");
            QElapsedTimer clock;
            clock.start();
            r.Click("tbBreak");
            while (running(longOne) != "0" && clock.elapsed() < 10000) QThread::msleep(20);
            stopMs = clock.elapsed();
            // The server-side end is not enough: InfoText is read only after the form itself has
            // left its running state.
            r.WaitFor("the window after Stop", [&] { return !form->Running(); });
            stoppedInfo = r.OnGui([&] { return form->InfoText(); });
            r.Shot("stopped");
            // The window goes on.
            r.Click("edtSql");
            r.Key("ctrl+a");
            r.Type("select 'after the stop'");
            r.Key("F5");
            usable = r.WaitFor("the next result", [&] {
              return form->GridShown() && form->Grid()->Model()->CellText(0, 0) == "after the stop";
            });
            r.Shot("next query");
            r.ChooseMenu("MainMenu", {"File", "Exit"});
            // The typed text is let go.
            if (!r.WaitForWidget("btnNo")) return;
            r.Click("btnNo");
          },
          90);
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(menuWhileRunning);
  // rfind with position 0 checks only for a prefix, so whatever follows "1 record(s)  " in the
  // status is ignored.
  EXPECT_EQ(firstStatus.rfind("1 record(s)  ", 0), 0u) << firstStatus;
  // Sent once, as written: no count query beside it.
  EXPECT_EQ(kxtest::ExecutedStatements(*admin, once, since, schema),
            (std::vector<std::string>{"select sleep(3), '" + once + "'"}));
  EXPECT_GE(stopMs, 0);
  EXPECT_LT(stopMs, 1000);
  EXPECT_NE(stoppedInfo.find("Execution stopped."), std::string::npos) << stoppedInfo;
  EXPECT_TRUE(usable);
}

TEST_F(WindowsAnswerRealInputTest, ALogonToAServerThatNeverAnswersIsCancelledWithinASecond) {
  KX_REQUIRE_MYSQL(s);
  kxtest::SilentPort silent;
  kxtest::StartWindowedProgram();
  int code = -1;
  qint64 cancelMs = -1;
  std::string statusWhileWaiting, statusAfter;
  kxtest::TXRig rig;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            // The logon to the silent port waits; Cancel gives it up.
            if (!kxtest::LogOnWithKeys(r, s, silent.Port(), "", false)) return;
            r.WaitFor("the connect running", [] {
              auto* label = qobject_cast<QLabel*>(kxtest::FindTopLevelChild("lblConnect"));
              return label && label->text() == "Connecting ...";
            });
            // The half-second pause makes the status read after the connect has truly been
            // waiting, not just after it began.
            QThread::msleep(500);
            statusWhileWaiting = r.OnGui(
                [] { return qobject_cast<QLabel*>(kxtest::FindTopLevelChild("lblConnect"))->text().toStdString(); });
            r.Shot("connecting to a silent port");
            QElapsedTimer clock;
            // The clock spans the Cancel click up to btnConnect being enabled again; the test
            // requires under 1000 ms.
            clock.start();
            r.Click("btnCancel");
            r.WaitFor("the connect given up", [] {
              auto* connect = kxtest::FindTopLevelChild("btnConnect");
              return connect && connect->isEnabled();
            });
            cancelMs = clock.elapsed();
            statusAfter = r.OnGui(
                [] { return qobject_cast<QLabel*>(kxtest::FindTopLevelChild("lblConnect"))->text().toStdString(); });
            r.Shot("cancelled");
            // Cancel again closes the dialog; the program then asks nothing more.
            r.Click("btnCancel");
            r.WaitFor("the logon closed", [] { return QApplication::activeModalWidget() == nullptr; });
            r.ChooseMenu("MainMenu", {"File", "Exit"});
          });
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(statusWhileWaiting, "Connecting ...");
  EXPECT_GE(cancelMs, 0);
  EXPECT_LT(cancelMs, 1000);
  EXPECT_EQ(statusAfter, "Not Connected.");
}

TEST_F(WindowsAnswerRealInputTest, TheLastOfAMillionRowsIsFetchedWhileTheMenusOpen) {
  KX_REQUIRE_MYSQL(s);
  const std::string schema = "kx_winrows";
  {
    // A table like the demo's events.
    auto admin = kxtest::SandboxConnection(s);
    admin->Open();
    kxtest::FreshSchema(*admin, schema);
    admin->ExecSQL("use " + schema);
    admin->ExecSQL(
        "CREATE TABLE " + schema +
        ".events (id INT NOT NULL PRIMARY KEY, customer_id INT NOT NULL, happened_at DATETIME NOT NULL,"
        " kind VARCHAR(12) NOT NULL, amount DECIMAL(10,2) NULL, score DOUBLE NOT NULL, note VARCHAR(40) NULL)");
    // The MariaDB sequence table gives seq from 1 to 1000000, one row each. For seq = 10:
    // customer_id 3, kind 'view', amount (370 % 100000) / 100 = 3.70 because 10 % 7 is not 0,
    // score 10 / 8 = 1.25, and note NULL because 10 % 10 = 0.
    admin->ExecSQL("INSERT INTO " + schema +
                   ".events SELECT seq, 1 + seq % 8, '2024-01-01 00:00:00' + INTERVAL (seq * 7) SECOND,"
                   " ELT(1 + seq % 5, 'view', 'click', 'cart', 'buy', 'return'),"
                   " IF(seq % 7 = 0, NULL, (seq * 37 % 100000) / 100), (seq % 1000) / 8,"
                   " IF(seq % 10 = 0, NULL, CONCAT('event ', seq, IF(seq % 3 = 0, ' \xE2\x80\x93 \xC3\xBC"
                   "n\xC3\xAF"
                   "c\xC3\xB6"
                   "d\xC3\xA9', '')))"
                   " FROM seq_1_to_1000000");
  }
  // The admin connection was confined to the block above, so it is released before the program
  // starts.
  kxtest::StartWindowedProgram();
  int code = -1;
  bool menuWhileFetching = false;
  int fetchedAtMenu = 0;
  std::string status, lastId;
  bool idWhole = false;
  long before = -1, after = -1;
  qint64 fetchMs = -1;
  kxtest::TXRig rig;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            if (!kxtest::LogOnWithKeys(r, s, s.port, schema)) return;
            if (!kxtest::CloseStartTask(r)) return;
            // A double click on the table in the tree: View Table Data in a query tab.
            auto* tree = static_cast<QTreeWidget*>(r.WaitForWidget("tvDB"));
            if (!tree) return;
            const QPoint node = r.OnGui([&] { return TableNode(tree, "events"); });
            if (node.x() < 0) return r.Fail("events is not in the tree");
            // The first click puts the pointer on the node; xdotool then double-clicks at that
            // same pointer position, 80 ms apart.
            r.ClickAt("tvDB", node.x(), node.y());
            kxtest::TXRig::Command("xdotool click --repeat 2 --delay 80 1");
            auto* form = static_cast<TSqlForm*>(r.WaitForWidget("SqlForm"));
            if (!form) return;
            TQueryResultModel* model = form->Grid()->Model();
            if (!r.WaitFor(
                    "the first rows", [&] { return form->GridShown() && model->FetchedCount() > 0; }, 20000))
              return;
            r.Shot("first rows");
            // Memory is sampled once the first rows show, before the full fetch, to compare with
            // the value after the last record.
            before = ResidentMB();
            // "Last record" of the navigator, and at once the File menu: it
            // opens while the rows come.
            auto* navigator = static_cast<QToolBar*>(r.WaitForWidget("dbnvgr1"));
            auto* bar = r.WaitForWidget("MainMenu");
            // Screen points are computed on the GUI thread. The mnemonic '&' is stripped before
            // comparing with "File". A point left at -1 means its widget was not found.
            const auto points = r.OnGui([&] {
              std::pair<QPoint, QPoint> p{{-1, -1}, {-1, -1}};
              for (QAction* a : navigator->actions())
                if (a->objectName() == "nbLast")
                  p.first = navigator->mapToGlobal(navigator->widgetForAction(a)->geometry().center());
              for (QAction* a : static_cast<QMenuBar*>(bar)->actions())
                if (a->text().remove('&') == "File")
                  p.second = bar->mapToGlobal(static_cast<QMenuBar*>(bar)->actionGeometry(a).center());
              return p;
            });
            if (points.first.x() < 0 || points.second.x() < 0) return r.Fail("no Last record button or File menu");
            QElapsedTimer clock;
            clock.start();
            // A single xdotool command clicks Last record and then File back to back, so the menu
            // is opened before the fetch can finish.
            kxtest::TXRig::Command("xdotool mousemove " + std::to_string(points.first.x()) + " " +
                                   std::to_string(points.first.y()) + " click 1 mousemove " +
                                   std::to_string(points.second.x()) + " " + std::to_string(points.second.y()) +
                                   " click 1");
            r.WaitFor("the File menu", [] {
              QWidget* popup = QApplication::activePopupWidget();
              return popup && popup->objectName() == "File1";
            });
            // The fetched count is kept only for the failure message if the fetch had already
            // ended when the menu opened.
            r.OnGui([&] {
              menuWhileFetching = !model->AllFetched();
              fetchedAtMenu = model->FetchedCount();
            });
            r.Shot("file menu while the rows come");
            r.Key("Escape");
            r.WaitFor(
                "the last record", [&] { return form->Grid()->CurrentRow() == 999999; }, 120000);
            fetchMs = clock.elapsed();
            after = ResidentMB();
            r.OnGui([&] {
              status = form->StatusText();
              lastId = model->CellText(999999, 0);
              // The id of the last row shows whole (no "..."): its column grew.
              idWhole = form->Grid()->columnWidth(0) > form->Grid()->fontMetrics().horizontalAdvance("1000000");
            });
            r.Shot("last record");
            r.ChooseMenu("MainMenu", {"File", "Exit"});
          },
          180);
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(menuWhileFetching) << "fetched " << fetchedAtMenu << " rows when the menu opened";
  EXPECT_EQ(lastId, "1000000");
  EXPECT_EQ(status.rfind("1000000 record(s)  ", 0), 0u) << status;
  EXPECT_TRUE(idWhole);
  // Time and memory are only printed, never asserted.
  std::cout << "[ info ] a million rows fetched in " << fetchMs << " ms; resident memory " << before << " MB before, "
            << after << " MB after\n";
}
