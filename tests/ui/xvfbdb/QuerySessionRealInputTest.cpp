// A saved query session opened as a person opens it, with real keys and
// clicks under Xvfb in the windowed program: the logon typed, File > Open
// Session > Export Query To File Session, the file typed into the file
// dialog. The session's statement deletes two rows and returns them: while
// the wizard shows the session (its summary, its target page) the table keeps
// every row and the server has not run the statement; Next runs it once and
// the CSV holds exactly the rows it deleted. A session of "select sleep(6)"
// opens without the statement being run at all, and Cancel closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QThread>

#include "foundation/UFileUtil.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/UKestrix.h"
#include "ui/forms/wizard/UFieldMapController.h"

namespace {

constexpr const char* kSchema = "kx_query_session";

class QuerySessionRealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    UiTestApp();
  }
};

// A saved CSV session of the query (UTF-8, a header, fields in double quotes).
void WriteQuerySession(const std::string& file, const std::string& sql, const std::string& target) {
  kxtest::WriteFile(file, std::string("[Unload]\r\nSourceType=Query\r\nDestType=Csv\r\nSourceSchema=") + kSchema +
                              "\r\nSql=" + sql + "\r\nDestFile=" + target +
                              "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=1\r\n");
}

}  // namespace

TEST_F(QuerySessionRealInputTest, AQuerySessionOpenedFromTheFileMenuRunsItsStatementOnlyInTheRun) {
  KX_REQUIRE_MYSQL(s);
  auto c = kxtest::SandboxConnection(s);
  c->Open();
  kxtest::FreshSchema(*c, kSchema);
  c->ExecSQL(std::string("use ") + kSchema);
  c->ExecSQL("create table victim (id int primary key, v varchar(10))");
  c->ExecSQL("insert into victim values (1,'a'),(2,'b'),(3,'c')");
  c->ExecSQL("create table trail (id int)");
  c->ExecSQL("create trigger victim_gone after delete on victim for each row insert into trail values (old.id)");
  const std::string since = kxtest::StartGeneralLog(*c);
  auto ids = [&](const std::string& table) {
    auto q = kxtest::SandboxConnection(s, kSchema);
    q->Open();
    return q->QueryFirstValue("select ifnull(group_concat(id order by id), '') from " + table);
  };
  auto executed = [&](const std::string& marker) {
    auto q = kxtest::SandboxConnection(s);
    q->Open();
    return kxtest::ExecutedStatements(*q, marker, since, kSchema);
  };
  auto prepared = [&](const std::string& marker) {
    auto q = kxtest::SandboxConnection(s);
    q->Open();
    return q->QueryFirstValue(
        "select count(*) from mysql.general_log where command_type = 'Prepare' and "
        "instr(argument, " +
        q->QuoteLiteral(marker) + ") > 0 and event_time >= " + q->QuoteLiteral(since) + " and " +
        kxtest::OwnThreadsCondition(*q, kSchema));
  };

  const std::string dir = kxtest::NewTempDir();
  const std::string gone = "kx_gone_session", nap = "kx_nap_session";
  const std::string deleteSql = "delete from victim where id <= 2 returning id, v as " + gone;
  const std::string sleepSql = "select sleep(6) as " + nap;
  const std::string target = dir + "/gone.csv";
  WriteQuerySession(dir + "/gone.ulq", deleteSql, target);
  WriteQuerySession(dir + "/nap.ulq", sleepSql, target);

  kxtest::StartWindowedProgram();
  int code = -1;
  std::string rowsWhileOpen = "?", trailWhileOpen = "?", mapCaption;
  std::vector<std::string> deleteRunWhileOpen{"?"}, sleepRunWhileOpen{"?"};
  kxtest::TXRig rig;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            auto openSession = [&](const std::string& file) {
              return kxtest::OpenSessionFromMenu(r, "Export Query To File Session", file);
            };
            // A question about saving the session, when one comes, is answered No.
            auto answerNoIfAsked = [&] {
              for (int i = 0; i < 20; ++i) {
                if (r.OnGui([] { return kxtest::FindTopLevelChild("MessageBox") != nullptr; })) {
                  r.Click("btnNo");
                  return;
                }
                QThread::msleep(50);
              }
            };
            auto wizardClosed = [&] {
              return r.WaitFor("the wizard closed", [] {
                return kxtest::FindTopLevelChild("memSummary") == nullptr &&
                       kxtest::FindTopLevelChild("memOutput") == nullptr;
              });
            };

            if (!kxtest::LogOnWithKeys(r, s, s.port, kSchema)) return;
            if (!kxtest::CloseStartTask(r)) return;

            if (!openSession(dir + "/gone.ulq")) return;
            r.Shot("delete session opened");
            rowsWhileOpen = ids("victim");
            trailWhileOpen = ids("trail");
            deleteRunWhileOpen = executed(gone);
            // The target page's map waits for the run.
            r.Click("btnBack");
            if (!r.WaitForWidget("grdFields")) return;
            mapCaption = r.OnGui([] {
              auto* label = static_cast<QLabel*>(kxtest::FindTopLevelChild("lblColumnsMap"));
              return label ? label->text().toStdString() : std::string();
            });
            r.Shot("target page");
            r.Click("btnNext");
            if (!r.WaitForWidget("memSummary")) return;
            r.Click("btnNext");  // the run
            r.WaitFor(
                "the run over",
                [] {
                  QWidget* close = kxtest::FindTopLevelChild("btnClose");
                  return close && close->isVisible() && close->isEnabled();
                },
                30000);
            r.Shot("delete session run");
            r.Click("btnClose");
            answerNoIfAsked();
            if (!wizardClosed()) return;

            if (!openSession(dir + "/nap.ulq")) return;
            r.Shot("sleep session opened");
            sleepRunWhileOpen = executed(nap);
            r.Click("btnCancel");
            answerNoIfAsked();
            if (!wizardClosed()) return;
            r.ChooseMenu("MainMenu", {"File", "Exit"});
          },
          90);
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);

  EXPECT_EQ(rowsWhileOpen, "1,2,3");
  EXPECT_EQ(trailWhileOpen, "");
  EXPECT_EQ(deleteRunWhileOpen, std::vector<std::string>{});
  EXPECT_EQ(mapCaption, TFieldMapView::kColumnsAtRun);
  EXPECT_EQ(sleepRunWhileOpen, std::vector<std::string>{});
  EXPECT_EQ(kxtest::ReadFile(target), "\"id\",\"" + gone + "\"\r\n\"1\",\"a\"\r\n\"2\",\"b\"\r\n");
  EXPECT_EQ(ids("victim"), "3");
  EXPECT_EQ(ids("trail"), "1,2");
  EXPECT_EQ(executed(gone), std::vector<std::string>{deleteSql});
  EXPECT_EQ(executed(nap), std::vector<std::string>{});
  // Each session was described once, when it opened (a copy compared with
  // the file at Close reads the file alone).
  EXPECT_EQ(prepared(gone), "1");
  EXPECT_EQ(prepared(nap), "1");
}
