// The query window against the test server (offscreen): scripts with their
// running count, errors with their line, streamed queries and Stop (of rows
// and of a statement running on the server), macros, what reaches the log,
// cells opened in the text viewer. Statements run on a worker: Run returns at
// once and the tests wait for the outcome.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <charconv>
#include <clocale>
#include <regex>
#include <thread>

#include "database/UDBObjectFactory.h"
#include "database/UResultRowWriter.h"
#include "foundation/UDebugHelper.h"
#include "foundation/forms/USyntaxEdit.h"
#include "platform/rtl/StrUtils.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/TestEnv.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/sqlwindow/PostCaseSupport.h"
#include "ui/forms/main/UPanDBGrid.h"
#include "ui/forms/main/UQueryWorker.h"
#include "ui/forms/query/USqlForm.h"

namespace {

class SqlFormDbTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { UiTestApp(); }
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FServer = *s;
    FSchema = kxtest::TestSchemaName("kx_sqlf");
    FFactory = std::make_unique<TDBObjectFactory>("Mysql");
    kxtest::OpenInFreshSchema(*FFactory->GetConnection(), *s, FSchema);
    FFactory->GetConnection()->ExecSQL("create table t (id int primary key, s varchar(20))");
    FForm = std::make_unique<TSqlForm>();
    FForm->setAttribute(Qt::WA_DeleteOnClose, false);
    FForm->SetDBObjectFactory(FFactory.get());
    FForm->show();
  }

  // What the mariadb client answers (tab-separated, no column names).
  std::string Mariadb(const std::string& sql) {
    std::string command = "MYSQL_PWD='" + FServer.password + "' mariadb -N -B -h " + FServer.host + " -P " +
                          std::to_string(FServer.port) + " -u " + FServer.user + " " + FSchema + " -e \"" + sql + "\"";
    std::string out = kxtest::TXRig::Command(command);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Runs the editor's text and waits until its outcome is shown.
  void RunToEnd(TSqlForm* form = nullptr) {
    form = form ? form : FForm.get();
    form->Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Running(); }, 60000)) << form->InfoText();
  }

  // Statements of other connections on this test's schema whose text holds
  // the marker (other tests' statements left out).
  std::string Running(const std::string& marker) {
    return Mariadb("select count(*) from information_schema.processlist where info like '%" + marker +
                   "%' and id <> connection_id() and db = '" + FSchema + "'");
  }

  std::vector<std::string> InfoLines() {
    TStringList lines;
    lines.SetText(FForm->InfoText());
    return lines.ToVector();
  }

  kxtest::MysqlServer FServer;
  std::string FSchema;
  std::unique_ptr<TDBObjectFactory> FFactory;
  std::unique_ptr<TSqlForm> FForm;
};

const std::regex kSecondsLine(R"(\d+(\.\d+)? seconds\. )");

}  // namespace

TEST_F(SqlFormDbTest, AScriptOfInsertsCountsWhatItChanged) {
  std::string script = "-- 2,500 rows, the text's own letter case\n";
  for (int i = 1; i <= 2500; ++i)
    script += "INSERT INTO t VALUES (" + std::to_string(i) + ", 'MiXeD " + std::to_string(i) + "');\n";
  FForm->SetSql(script);
  // What the message panel shows while the script runs.
  std::vector<std::string> seen;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const std::string text = FForm->InfoText();
    if (seen.empty() || seen.back() != text) seen.push_back(text);
  });
  watch.start();
  // Seconds are written with "." also where the locale writes ",".
  const std::string oldLocale = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  RunToEnd();
  std::setlocale(LC_NUMERIC, oldLocale.c_str());
  watch.stop();

  EXPECT_NE(std::find(seen.begin(), seen.end(), "Executing... 1000 Affected"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Executing... 2000 Affected"), seen.end());
  const auto lines = InfoLines();
  ASSERT_EQ(lines.size(), 2u) << FForm->InfoText();
  EXPECT_EQ(lines[0], "2500 Affected");
  EXPECT_TRUE(std::regex_match(lines[1], kSecondsLine)) << lines[1];
  EXPECT_FALSE(FForm->InfoIsRed());
  EXPECT_FALSE(FForm->GridShown());
  EXPECT_EQ(Mariadb("select count(*), sum(s like binary 'MiXeD %') from t"), "2500\t2500");
}

TEST_F(SqlFormDbTest, AFailingStatementStopsTheScriptWithItsMessageAndLine) {
  const std::string script =
      "insert into t values (1, 'a');\n"
      "insert into t values (2, 'b');\n"
      "\n"
      "insert into missing values (3);\n"
      "insert into t values (4, 'd');\n";
  FForm->SetSql(script);
  RunToEnd();
  EXPECT_TRUE(FForm->InfoIsRed());
  auto lines = InfoLines();
  ASSERT_EQ(lines.size(), 6u) << FForm->InfoText();
  EXPECT_EQ(lines[0], "Table '" + FSchema + ".missing' doesn't exist");
  EXPECT_EQ(lines[1], "Line: 4");
  EXPECT_EQ(lines[2], "Statement 3 of 4 failed: the statement after it was not run.");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "2 Affected");
  int line = 0, index = 0;
  FForm->Editor()->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(Mariadb("select group_concat(id order by id) from t"), "1,2");

  // A selection runs alone; its lines are the editor's.
  FForm->Editor()->setSelection(2, 0, 5, 0);
  RunToEnd();
  lines = InfoLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Line: 4");
  EXPECT_EQ(lines[2], "Statement 1 of 2 failed: the statement after it was not run.");
  EXPECT_EQ(Mariadb("select count(*) from t"), "2");
}

TEST_F(SqlFormDbTest, AMillionRowsShowAtOnceAndStopEndsTheirStream) {
  FForm->SetSql("  SELECT seq, concat('row ', seq) AS label FROM seq_1_to_1000000");
  RunToEnd();
  ASSERT_TRUE(FForm->GridShown()) << FForm->InfoText();
  TQueryResultModel* model = FForm->Grid()->Model();
  const int fetched = model->FetchedCount();
  EXPECT_GT(fetched, 0);
  EXPECT_LT(fetched, 1000000);
  EXPECT_EQ(model->CellText(0, 1), "row 1");
  // The rows fetched, more coming; no count query ran beside the statement.
  EXPECT_EQ(FForm->StatusText().rfind("> " + std::to_string(fetched) + " record(s)  ", 0), 0u) << FForm->StatusText();
  EXPECT_TRUE(FForm->Fetching());
  auto* stop = FForm->findChild<QAction*>("actPause");
  ASSERT_TRUE(stop->isEnabled());

  kxtest::Click(FForm.get(), "tbBreak");
  EXPECT_FALSE(FForm->Fetching());
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_EQ(model->FetchedCount(), fetched);  // the rows shown stay
  EXPECT_EQ(model->CellText(0, 0), "1");
  // The server runs the query no more.
  EXPECT_TRUE(kxtest::WaitUntil([&] { return Running("seq_1_to_") == "0"; })) << Running("seq_1_to_");
  EXPECT_EQ(FForm->StatusText().rfind(std::to_string(fetched) + " record(s)  ", 0), 0u) << FForm->StatusText();
  // The window runs the next statement at once.
  FForm->SetSql("select count(*) from t");
  RunToEnd();
  ASSERT_TRUE(FForm->GridShown()) << FForm->InfoText();
  EXPECT_EQ(FForm->Grid()->Model()->CellText(0, 0), "0");
}

// The seconds in the status bar are those of the statement and its first rows,
// then of fetching every row shown: a whole fetch is not timed by its start.
TEST_F(SqlFormDbTest, TheSecondsShownCoverTheRowsFetched) {
  auto seconds = [&] {
    const std::string text = FForm->StatusText();
    const size_t from = text.find("  ") + 2, to = text.find(" second(s)");
    double value = -1;
    std::from_chars(text.data() + from, text.data() + to, value);
    return value;
  };
  FForm->SetSql("select a.seq, repeat('x', 100) from seq_1_to_1000 a, seq_1_to_400 b");
  RunToEnd();
  ASSERT_TRUE(FForm->GridShown()) << FForm->InfoText();
  ASSERT_TRUE(FForm->Fetching());
  const double first = seconds();
  QElapsedTimer clock;
  clock.start();
  FForm->Grid()->Model()->FetchAll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return FForm->Grid()->Model()->AllFetched(); }, 60000));
  const double fetching = static_cast<double>(clock.elapsed()) / 1000.0;
  QTest::qWait(50);  // the status follows the last rows
  EXPECT_EQ(FForm->StatusText().rfind("400000 record(s)  ", 0), 0u) << FForm->StatusText();
  EXPECT_GE(seconds(), first + fetching / 2) << FForm->StatusText() << " fetched in " << fetching;
}

TEST_F(SqlFormDbTest, WhatRunsAsAQueryAndWhatAsAScript) {
  FFactory->GetConnection()->ExecSQL("insert into t values (1, 'a'), (2, 'b')");
  struct Case {
    const char* sql;
    bool grid;
    const char* status;  // how the status starts ("" when empty)
    const char* cell;    // the first cell, or the first line of the message panel
  };
  const Case cases[] = {
      {"\n   SELECT s FROM t ORDER BY id", true, "2 record(s)  ", "a"},
      {"select s as ' pivot' from t order by id desc", true, "2 record(s)  ", "b"},
      {"set @kept = 'same connection'; select @kept", true, "1 record(s)  ", "same connection"},
      {"SHOW TABLES", true, "1 record(s)  ", "t"},
      {"update t set s = upper(s)", false, "", "2 Affected"},
      {"select * from nothing", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    FForm->SetSql(c.sql);
    RunToEnd();
    EXPECT_EQ(FForm->GridShown(), c.grid) << FForm->InfoText();
    if (c.grid) {
      EXPECT_EQ(FForm->Grid()->Model()->CellText(0, 0), c.cell);
      EXPECT_EQ(FForm->StatusText().rfind(c.status, 0), 0u) << FForm->StatusText();
      EXPECT_NE(FForm->StatusText().find(" second(s)"), std::string::npos);
    } else if (*c.cell) {
      EXPECT_EQ(InfoLines().at(0), c.cell);
      EXPECT_FALSE(FForm->InfoIsRed());
    } else {
      EXPECT_TRUE(FForm->InfoIsRed());
      EXPECT_EQ(InfoLines().at(0), "Table '" + FSchema + ".nothing' doesn't exist");
      EXPECT_EQ(FForm->StatusText(), "");
    }
  }
}

TEST_F(SqlFormDbTest, MacrosAreDefinedOrAskedFor) {
  FFactory->GetConnection()->ExecSQL("insert into t values (1, 'a'), (2, 'b')");
  kxtest::TScriptedPrompts prompts;
  prompts.AnswerInput("2");
  FForm->SetSql("-- DEFINE tab = t\nselect s from &&tab where id = &&id");
  RunToEnd();
  EXPECT_EQ(prompts.Log(), std::vector<std::string>{"InputQuery: Set Value: Enter value for \"id\""});
  ASSERT_TRUE(FForm->GridShown()) << FForm->InfoText();
  EXPECT_EQ(FForm->Grid()->Model()->CellText(0, 0), "b");
  EXPECT_EQ(FForm->Editor()->Text(),
            "-- DEFINE tab = t\nselect s from &&tab where id = &&id");  // the editor keeps its text
}

TEST_F(SqlFormDbTest, LineBreaksInsideStringsReachTheServerAsWritten) {
  FFactory->GetConnection()->ExecSQL("create table mc (id int primary key, s varchar(20))");
  // A dumped view's DEFINER, and a DEFINE line that is taken: the strings keep their CR LF and lone CR.
  const char* heads[] = {"", "CREATE DEFINER=CURRENT_USER VIEW v_mc AS SELECT * FROM mc;\r\n", "-- DEFINE tab=mc\r\n"};
  for (const char* head : heads) {
    SCOPED_TRACE(head);
    FFactory->GetConnection()->ExecSQL("drop view if exists v_mc");
    FFactory->GetConnection()->ExecSQL("delete from mc");
    const std::string table = std::string(head).find("DEFINE tab") != std::string::npos ? "&&tab" : "mc";
    FForm->SetSql(std::string(head) + "INSERT INTO " + table + " VALUES (5,'L1\r\nL2');\r\nINSERT INTO " + table +
                  " VALUES (6,'A\rB');\r\n");
    RunToEnd();
    EXPECT_FALSE(FForm->InfoIsRed()) << FForm->InfoText();
    EXPECT_EQ(Mariadb("select group_concat(hex(s) order by id) from mc"), "4C310D0A4C32,410D42");
  }
}

// What a script leaves, run by the window and by the mariadb client from the
// same start: equal; and what the window says of it.
TEST_F(SqlFormDbTest, AFailureInAnyResultFailsItsStatementAsTheClientDoes) {
  auto* connection = FFactory->GetConnection();
  for (const char* sql : {
           "create table log (id int auto_increment primary key, what varchar(20))",
           "create table k (id int primary key, s varchar(3))",
           "create procedure p2() begin insert into log(what) values ('p2-a'); select 'first'; "
           "insert into k values (1, 'dup'); insert into log(what) values ('p2-b'); end",
           "create procedure p3() begin insert into log(what) values ('p3-a'); insert into k values (1, 'dup'); end",
           "create procedure p1() begin select 'one'; select 'two'; end",
       })
    connection->ExecSQL(sql);
  const std::string scriptFile = kxtest::NewTempDir("sqlfresults") + "/script.sql";
  auto reset = [&] {
    connection->ExecSQL("truncate table log");
    connection->ExecSQL("delete from k");
    connection->ExecSQL("insert into k values (1, 'one')");
  };
  auto state = [&] {
    return Mariadb(
        "select concat(ifnull(group_concat(what order by id), '-'), '/', "
        "(select group_concat(id, s order by id) from k)) from log");
  };
  const struct {
    const char* Script;
    std::vector<std::string> Info;  // the info panel's lines before the seconds ("" ends a failure's lines)
  } cases[] = {
      {"CALL p2();\nINSERT INTO log(what) VALUES ('next-stmt');",
       {"Duplicate entry '1' for key 'PRIMARY'", "Line: 1",
        "Statement 1 of 2 failed: the statement after it was not run.", "", "0 Affected"}},
      {"insert into log(what) values ('before');\nCALL p2()",
       {"Duplicate entry '1' for key 'PRIMARY'", "Line: 2", "Statement 2 of 2 failed.", "", "1 Affected"}},
      {"CALL p3();\nINSERT INTO log(what) VALUES ('next-stmt');",
       {"Duplicate entry '1' for key 'PRIMARY'", "Line: 1",
        "Statement 1 of 2 failed: the statement after it was not run.", "", "0 Affected"}},
      {"insert ignore into k values (1, 'dup'), (2, 'long text');",
       {"1 Affected", "2 warnings:", "Warning 1062: Duplicate entry '1' for key 'PRIMARY'",
        "Warning 1265: Data truncated for column 's' at row 2"}},
      {"call p1();\ndo 1;",
       {"0 Affected",
        "The statements returned 2 result sets more than is shown (a procedure's further queries, or the rows of a "
        "statement before the last)."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    reset();
    FForm->SetSql(c.Script);
    RunToEnd();
    std::vector<std::string> lines = InfoLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), kSecondsLine)) << FForm->InfoText();
    lines.pop_back();
    EXPECT_EQ(lines, c.Info);
    const std::string byWindow = state();
    reset();
    kxtest::WriteFile(scriptFile, c.Script);
    kxtest::TXRig::Command("MYSQL_PWD='" + FServer.password + "' mariadb -h " + FServer.host + " -P " +
                           std::to_string(FServer.port) + " -u " + FServer.user + " " + FSchema + " < " + scriptFile +
                           " 2>/dev/null");
    EXPECT_EQ(byWindow, state());
  }
  // Two result sets: the grid shows the first and says there is another.
  FForm->SetSql("call p1()");
  RunToEnd();
  ASSERT_TRUE(FForm->GridShown()) << FForm->InfoText();
  EXPECT_EQ(FForm->Grid()->Model()->CellText(0, 0), "one");
  EXPECT_EQ(FForm->EditMessage(),
            "The statements returned 1 result set more than the grid shows (a procedure's further queries, or the "
            "rows of a statement before the last).");
}

// Stop names the statement it cut; what a table without transactions wrote stays.
TEST_F(SqlFormDbTest, StopNamesTheStatementItCutAndWhatATableKeeps) {
  for (const char* engine : {"MyISAM", "InnoDB"}) {
    SCOPED_TRACE(engine);
    FFactory->GetConnection()->ExecSQL("create or replace table big (id int primary key) engine=" +
                                       std::string(engine));
    const std::string statement =
        "insert into big select seq from seq_1_to_100000 where sleep(0.002) = 0 and 'kx_stop_cut' <> ''";
    FForm->SetSql("do 1;\n" + statement + ";\ndo 2;");
    FForm->Run();
    // Stopped once it has written rows for a while (two a millisecond).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return Mariadb(
                     "select count(*) from information_schema.processlist where info like '%kx_stop_cut%' and "
                     "time_ms > 300 and id <> connection_id()") == "1";
        },
        20000));
    kxtest::Click(FForm.get(), "tbBreak");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FForm->Running(); }, 10000));
    const auto lines = InfoLines();
    ASSERT_GE(lines.size(), 4u) << FForm->InfoText();
    EXPECT_EQ(lines[0], "Execution stopped.");
    EXPECT_EQ(lines[1], "The stop cut statement 2 of 3 (line 2): " + statement.substr(0, 80) + "\u2026");
    EXPECT_EQ(lines[2],
              "A table without transactions (MyISAM, Aria, MEMORY) keeps the rows that statement wrote before the "
              "stop; a table with transactions (InnoDB) keeps none of them.");
    EXPECT_EQ(lines[3], "0 Affected");
    const int kept = std::stoi(Mariadb("select count(*) from big"));
    if (std::string(engine) == "MyISAM")
      EXPECT_GT(kept, 0);
    else
      EXPECT_EQ(kept, 0);
  }
}

// The window's statements run on one session, kept from run to run: what a
// run leaves is there for the next; Stop ends a statement, not the session; a
// session the server ended is said, and the next run opens a new one; closing
// with a transaction open asks; a grid post goes into an open transaction and
// says so. Another connection (the mariadb client) sees what is committed.
TEST_F(SqlFormDbTest, TheWindowKeepsOneSessionFromRunToRun) {
  FFactory->GetConnection()->ExecSQL("insert into t values (1, 'a'), (2, 'b'), (3, 'c')");
  const std::string since = kxtest::StartGeneralLog(*FFactory->GetConnection());
  auto run = [&](const std::string& sql) {
    FForm->SetSql(sql + " /* kx_session_run */");
    RunToEnd();
    return FForm->GridShown() ? FForm->Grid()->Model()->CellText(0, 0) : FForm->InfoText();
  };
  auto server = [&](int id) { return Mariadb("select s from t where id = " + std::to_string(id)); };

  // Committed, and rolled back, by a later run.
  run("start transaction; update t set s = 'TX' where id = 1");
  EXPECT_EQ(server(1), "a");
  run("commit");
  EXPECT_EQ(server(1), "TX");
  run("start transaction; update t set s = 'RB' where id = 1");
  EXPECT_EQ(run("select s from t where id = 1"), "RB");
  run("rollback");
  EXPECT_EQ(server(1), "TX");
  // A variable, a temporary table and the current database.
  run("set @kx_v = 42; create temporary table tmp_kx (n int); insert into tmp_kx values (7); use information_schema");
  EXPECT_EQ(run("select concat(database(), '|', @kx_v, '|', (select n from " + FSchema + ".tmp_kx))"),
            "information_schema|42|7");
  run("use " + FSchema);
  // Stop ends the statement; the transaction stays.
  run("start transaction; update t set s = 'IN' where id = 2");
  FForm->SetSql("select sleep(20), 'kx_session_stop'");
  FForm->Run();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Running("kx_session_stop") == "1"; }, 10000));
  kxtest::Click(FForm.get(), "tbBreak");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !FForm->Running(); }, 10000));
  EXPECT_EQ(run("select s from t where id = 2"), "IN");
  EXPECT_EQ(server(2), "b");
  run("commit");
  EXPECT_EQ(server(2), "IN");
  // Every run so far on one connection.
  EXPECT_EQ(Mariadb("select count(distinct thread_id) from mysql.general_log where argument like "
                    "'%kx_session_run%' and argument not like '%general_log%' and event_time >= '" +
                    since + "'"),
            "1");

  // A grid post while a transaction is open goes into it, and says so.
  run("start transaction; update t set s = 'T3' where id = 3");
  run("select id, s from t where id = 3");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return FForm->Grid()->Model()->Table() && !FForm->Grid()->Model()->Table()->Pending; }, 10000));
  TQueryResultModel* model = FForm->Grid()->Model();
  ASSERT_TRUE(model->setData(model->index(0, 1), "P3", Qt::EditRole));
  model->PostRow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model->Posting(); }, 10000));
  EXPECT_EQ(FForm->EditMessage(), kIntoOpenTransactionText);
  EXPECT_EQ(server(3), "c");
  run("rollback");
  EXPECT_EQ(server(3), "c");

  // The session killed on the server between runs: said, and the next run opens a new one.
  const std::string id = run("select connection_id()");
  run("start transaction; update t set s = 'K' where id = 1");
  Mariadb("kill " + id);
  const std::string found = run("select 'after the kill'");
  EXPECT_TRUE(FForm->InfoIsRed()) << found;
  EXPECT_NE(found.find("The server ended this window's session; the open transaction was rolled back by the server. "
                       "The next run opens a new session."),
            std::string::npos)
      << found;
  EXPECT_EQ(run("select 'again'"), "again");
  EXPECT_EQ(FForm->EditMessage(),
            "A new session with the server was opened for this run: the one before had ended, and what it held (an "
            "open transaction, variables, temporary tables, the current database) is gone.");
  EXPECT_EQ(server(1), "TX");
}

// Closing the window with a transaction open asks: Cancel keeps the window,
// Yes commits, No rolls back, each before the window goes.
TEST_F(SqlFormDbTest, ClosingWithATransactionOpenAsksToCommitOrRollBack) {
  kxtest::TScriptedPrompts prompts;
  const std::string question =
      "MessageDlg: This window holds a transaction that was not committed. Commit it? Yes commits it, No rolls it "
      "back, Cancel goes back to the window.";
  for (const int answer : {mrYes, mrNo}) {
    SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
    QPointer<TSqlForm> form = new TSqlForm();
    form->SetDBObjectFactory(FFactory.get());
    form->show();
    const int id = answer == mrYes ? 60 : 61;
    form->SetSql("start transaction; insert into t values (" + std::to_string(id) + ", 'x')");
    RunToEnd(form.data());
    form->Editor()->setModified(false);
    prompts.MessageAnswer = mrCancel;
    form->close();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(prompts.LogOf("MessageDlg").back(), question);
    prompts.MessageAnswer = answer;
    form->close();
    for (int i = 0; i < 200 && form; ++i) {
      QTest::qWait(25);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(Mariadb("select count(*) from t where id = " + std::to_string(id)), answer == mrYes ? "1" : "0");
  }
  EXPECT_EQ(prompts.LogOf("MessageDlg").size(), 4u);
}

TEST_F(SqlFormDbTest, PasswordsNeverReachTheLog) {
  TDebugHelper::Appender();
  TDebugHelper::Clear();
  FForm->SetSql(
      "do 1;\n"
      "alter user if exists kx_nobody@nowhere identified by 'Secr3t-1';\n"
      "set password for kx_nobody@nowhere = password('Secr3t-2');");
  RunToEnd();
  const std::string log = TDebugHelper::GetLog();
  EXPECT_NE(log.find("identified by '******'"), std::string::npos) << log;
  EXPECT_NE(log.find("password('******')"), std::string::npos) << log;
  EXPECT_EQ(log.find("Secr3t"), std::string::npos) << log;
}

TEST_F(SqlFormDbTest, ClosingDuringAScriptStopsItFirst) {
  QPointer<TSqlForm> form = new TSqlForm();
  form->SetDBObjectFactory(FFactory.get());
  form->show();
  std::string script;
  for (int i = 1; i <= 50; ++i) script += "insert into t values (" + std::to_string(i) + ", sleep(0.05));\n";
  form->SetSql(script);
  QTimer::singleShot(300, form.data(), [&] { form->close(); });
  // What the message panel said last.
  std::string info;
  auto* memo = kxtest::Find<QPlainTextEdit>(form.data(), "memInfo");
  QObject::connect(memo, &QPlainTextEdit::textChanged, [&] { info = memo->toPlainText().toStdString(); });
  form->Run();
  // The close comes once the statements have stopped.
  for (int i = 0; i < 200 && form; ++i) {
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(form.isNull());
  EXPECT_NE(info.find("Execution stopped."), std::string::npos) << info;
  const int rows = std::stoi(Mariadb("select count(*) from t"));
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 50);
}

TEST_F(SqlFormDbTest, ACellClickShowsLongTextAndBytesAndWideColumnsAreNarrowed) {
  FFactory->GetConnection()->ExecSQL("create table notes (name varchar(20), body text, raw varbinary(8))");
  const std::string body = std::string(300, 'w') + "\nsecond line";
  FFactory->GetConnection()->ExecSQL("insert into notes values ('n1', '" + body + "', x'00C328FF')");
  FForm->SetSql("select name, body, raw from notes");
  RunToEnd();
  ASSERT_TRUE(FForm->GridShown()) << FForm->InfoText();
  TPanDBGrid* grid = FForm->Grid();
  EXPECT_EQ(grid->columnWidth(1), 200);  // 300 characters wide before

  kxtest::TScriptedPrompts prompts;
  std::vector<std::string> shown;
  for (int viewer = 0; viewer < 2; ++viewer) {
    prompts.OnModal([&](QDialog& d) {
      shown.push_back(kxtest::Find<QPlainTextEdit>(&d, "memLog")->toPlainText().toStdString());
      return 0;
    });
  }
  for (int col = 0; col < 3; ++col) {
    const QRect cell = grid->visualRect(grid->model()->index(0, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // The plain text column shows nothing; the long text and the bytes (as hexadecimal digits) show in the viewer.
  EXPECT_EQ(prompts.Log(), (std::vector<std::string>{"Modal: TextViewerForm", "Modal: TextViewerForm"}));
  EXPECT_EQ(shown, (std::vector<std::string>{body, "00C328FF"}));
}

TEST_F(SqlFormDbTest, StopEndsAStatementRunningOnTheServerAtOnce) {
  for (const char* sql : {"select sleep(20), 'kx_stop_query'", "do 1; select sleep(20), 'kx_stop_script'; do 2"}) {
    SCOPED_TRACE(sql);
    const std::string marker = std::string(sql).find("script") != std::string::npos ? "kx_stop_script"
                                                                                    : "kx_stop_query";
    FForm->SetSql(sql);
    FForm->Run();
    // The window's thread is free while the server sleeps.
    EXPECT_TRUE(FForm->Running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Running(marker) == "1"; }, 10000));
    auto* stop = FForm->findChild<QAction*>("actPause");
    ASSERT_TRUE(stop->isEnabled());
    QElapsedTimer clock;
    clock.start();
    kxtest::Click(FForm.get(), "tbBreak");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FForm->Running(); }, 5000));
    EXPECT_LT(clock.elapsed(), 1000);
    // Gone from the server: a kill ends the statement there, its last step a
    // moment after the window was told.
    EXPECT_TRUE(kxtest::WaitUntil([&] { return Running(marker) == "0"; }, std::chrono::seconds(5)));
    EXPECT_FALSE(FForm->InfoIsRed()) << FForm->InfoText();
    EXPECT_EQ(InfoLines().at(0), "Execution stopped.") << FForm->InfoText();
    EXPECT_FALSE(FForm->GridShown());
    // A query changes no rows: it has no "Affected" line; a script keeps its count.
    EXPECT_EQ(FForm->InfoText().find("Affected") == std::string::npos, marker == "kx_stop_query") << FForm->InfoText();
  }
  // The window goes on as before.
  FForm->SetSql("select 'after'");
  RunToEnd();
  ASSERT_TRUE(FForm->GridShown()) << FForm->InfoText();
  EXPECT_EQ(FForm->Grid()->Model()->CellText(0, 0), "after");
}

// A grid post while the user's transaction is open, and the server's
// answers to it: chosen as a deadlock's victim, the session killed (the
// transaction rolled back with it), a lock wait timeout that undoes only the
// statement; and a statement of the window chosen as a deadlock's victim. The window says what became of the
// transaction, shows row 1 as the server holds it, and asks at the close only while the session holds a transaction.
TEST_F(SqlFormDbTest, APostSaysWhatTheServerDidToTheTransaction) {
  TUniConnection& observer = *FFactory->GetConnection();
  observer.ExecSQL("create table heavy (id int primary key)");
  auto other = kxtest::SandboxConnection(FServer, FSchema);
  std::thread waiting;
  const std::string lostWord = kTransactionRolledBackText;
  const std::string question =
      "MessageDlg: This window holds a transaction that was not committed. Commit it? Yes commits it, No rolls it "
      "back, Cancel goes back to the window.";
  // Another transaction holds row 2 and waits for row 1, which the window's
  // holds; it weighs more, so the server picks the window's as the victim.
  const auto deadlock = [&](const std::string&) {
    other->Open();
    other->ExecSQL("start transaction");
    other->ExecSQL("insert into heavy select seq from seq_1_to_50");
    other->ExecSQL("update acct set note = 'b2' where id = 2");
    waiting = std::thread([&] {
      try {
        other->ExecSQL("update acct set note = 'b1' where id = 1");
      } catch (const std::exception&) {
      }
    });
    EXPECT_TRUE(kxtest::WaitUntil([&] {
      return Mariadb("select count(*) from information_schema.processlist where id = " +
                     std::to_string(other->ThreadId()) + " and info like 'update acct set note = %'") != "0";
    }));
  };
  const auto deadlockEnded = [&] {
    waiting.join();
    other->ExecSQL("rollback");
    other->Close();
  };
  const struct {
    kxtest::TPostCase Case;
    std::string Says;  // what the window's message holds
    bool Lost;         // and it says the transaction is gone
    std::string Row1, Rows, InTransaction;
    bool Asked;
  } cases[] = {
      {{"deadlock", "", deadlock, deadlockEnded, ""},
       "Deadlock found when trying to get lock; try restarting transaction. " + lostWord,
       true,
       "n1",
       "n1,n2,n3",
       "0",
       false},
      {{"killed", "", [&](const std::string& id) { Mariadb("kill " + id); }, nullptr, ""},
       SessionEndedText(true),
       true,
       "n1",
       "n1,n2,n3",
       "0",
       false},
      {{"lock wait timeout", "set innodb_lock_wait_timeout = 1; ",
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
       "Lock wait timeout exceeded; try restarting transaction",
       false,
       "k1",
       "n1,n2,n3",
       "1",
       true},
      {{"deadlock of a statement", "", deadlock, deadlockEnded, "update acct set note = 'S2' where id = 2"},
       "The server rolled back the transaction open in this window: every change it held is gone.",
       true,
       "",
       "n1,n2,n3",
       "0",
       false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Case.Label);
    const kxtest::TPostSeen seen = kxtest::RunPostCase(*FFactory, observer, k.Case);
    EXPECT_NE(seen.Message.find(k.Says), std::string::npos) << seen.Message;
    EXPECT_EQ(seen.Message.find("every change it held is gone") != std::string::npos ||
                  seen.Message.find("the open transaction was rolled back") != std::string::npos,
              k.Lost)
        << seen.Message;
    EXPECT_EQ(seen.Row1Shown, k.Row1);
    EXPECT_EQ(seen.Rows, k.Rows);
    EXPECT_EQ(seen.InTransaction, k.InTransaction);
    EXPECT_EQ(seen.Asked, k.Asked ? std::vector<std::string>{question} : std::vector<std::string>{});
  }
}

// What the server keeps for the user's session after each kind of statement
// (FOUND_ROWS(), ROW_COUNT(), LAST_INSERT_ID(), @@warning_count, SHOW
// WARNINGS) is what the mariadb client that shows warnings finds after the
// same statements, the window lists the warnings that client lists with each
// statement, and the server's general log shows on the window's session only
// the user's statements and the SHOW WARNINGS that client sends too: the
// window looks at a result's table beside the session.
TEST_F(SqlFormDbTest, TheSessionHoldsWhatTheUsersStatementsLeft) {
  TUniConnection& c = *FFactory->GetConnection();
  auto fresh = [&] {
    c.ExecSQL("drop table if exists acct");
    c.ExecSQL("create table acct (id int auto_increment primary key, bal int, note varchar(10))");
    c.ExecSQL("insert into acct (bal, note) values (1, 'a'), (2, 'b'), (3, 'c')");
  };
  fresh();
  const std::string since = kxtest::StartGeneralLog(c);
  const std::vector<std::string> statements = {
      "select sql_calc_found_rows * from acct limit 1",
      "select id, bal from acct where note = 0",
      "insert into acct (bal, note) values (5, 'd')",
      "update acct set bal = bal + 1 where note = 0",
      "select id from acct where note = 0 limit 2",
      "delete from acct where id = 4",
      "select * from acct where id = 1",
  };
  const std::string probe = "select concat_ws('|', 'P', row_count(), found_rows(), last_insert_id(), @@warning_count)";
  std::vector<std::string> sequence = {"select connection_id()", "set sql_mode = ''"};
  for (size_t i = 0; i < statements.size(); ++i)
    for (const std::string& sql :
         {statements[i], probe, std::string("show warnings"), "select 'mark-" + std::to_string(i) + "'"})
      sequence.push_back(sql);

  // The window: each statement a run of its own.
  std::string id;
  std::vector<std::string> shownWarnings(statements.size()), probes(statements.size()), listed(statements.size());
  for (size_t k = 0; k < sequence.size(); ++k) {
    FForm->SetSql(sequence[k]);
    RunToEnd();
    const size_t i = k < 2 ? 0 : (k - 2) / 4, step = k < 2 ? 9 : (k - 2) % 4;
    TQueryResultModel* model = FForm->Grid()->Model();
    if (k == 0) id = model->CellText(0, 0);
    if (step == 0) {
      // The rows all read, and the table looked at, as a user scrolls to the end.
      if (FForm->GridShown()) {
        model->FetchAll();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return model->AllFetched() && model->Table() && !model->Table()->Pending; }, 10000));
        QTest::qWait(100);
      }
      shownWarnings[i] = FForm->GridShown() ? FForm->EditMessage() : FForm->InfoText();
    } else if (step == 1) {
      probes[i] = model->CellText(0, 0);
    } else if (step == 2 && FForm->GridShown()) {
      for (int r = 0; r < model->FetchedCount(); ++r)
        listed[i] += model->CellText(r, 0) + "\t" + model->CellText(r, 1) + "\t" + model->CellText(r, 2) + "\n";
    }
  }

  // The client, one session, the same statements on the same rows.
  fresh();
  std::string script;
  for (const std::string& sql : sequence) script += sql + ";\n";
  const std::string file = kxtest::NewTempDir("sqlfsession") + "/session.sql";
  kxtest::WriteFile(file, script);
  const std::string out = kxtest::TXRig::Command(
      "MYSQL_PWD='" + FServer.password + "' mariadb --show-warnings -N -B -h " + FServer.host + " -P " +
      std::to_string(FServer.port) + " -u " + FServer.user + " " + FSchema + " < " + file + " 2>&1");
  TStringList lines;
  lines.SetText(out);
  size_t i = 0;
  std::vector<std::string> clientWarnings(statements.size()), clientProbes(statements.size()),
      clientListed(statements.size());
  bool afterProbe = false;
  for (const std::string& line : lines.ToVector()) {
    if (line.rfind("mark-", 0) == 0) {
      ++i;
      afterProbe = false;
      continue;
    }
    if (i >= statements.size()) continue;
    if (line.rfind("P|", 0) == 0) {
      clientProbes[i] = line;
      afterProbe = true;
    } else if (afterProbe) {
      clientListed[i] += line + "\n";
    } else if (std::regex_match(line, std::regex("(Warning|Note|Error) \\(Code \\d+\\): .*"))) {
      clientWarnings[i] += line + "\n";
    }
  }
  // The statements the window's session received.
  TUniQuery log(&c);
  log.SQL = "select argument from mysql.general_log where thread_id = " + id +
            " and command_type = 'Query' and event_time >= '" + since + "' order by event_time";
  log.Open();
  std::vector<std::string> received;
  for (; !log.Eof(); log.Next())
    if (log.Fields(0).AsString().rfind("SET SESSION ", 0) != 0) received.push_back(LowerCase(log.Fields(0).AsString()));

  std::vector<std::string> expected;
  for (size_t k = 0; k < sequence.size(); ++k) {
    expected.push_back(LowerCase(sequence[k]));
    if (k >= 2 && (k - 2) % 4 == 0 && !clientWarnings[(k - 2) / 4].empty()) expected.push_back("show warnings");
  }
  EXPECT_EQ(received, expected);
  for (size_t n = 0; n < statements.size(); ++n) {
    SCOPED_TRACE(statements[n]);
    EXPECT_EQ(probes[n], clientProbes[n]);
    EXPECT_EQ(listed[n], clientListed[n]);
    // Each warning the client listed, in its order, and their count.
    TStringList warned;
    warned.SetText(clientWarnings[n]);
    size_t at = 0;
    for (const std::string& w : warned.ToVector()) {
      const std::string shown = std::regex_replace(w, std::regex(" \\(Code (\\d+)\\):"), " $1:");
      at = shownWarnings[n].find(shown, at);
      EXPECT_NE(at, std::string::npos) << shown << " in " << shownWarnings[n];
    }
    if (warned.Count() > 0)
      EXPECT_NE(shownWarnings[n].find(std::to_string(warned.Count()) + " warning"), std::string::npos)
          << shownWarnings[n];
    else
      EXPECT_EQ(shownWarnings[n].find("warning"), std::string::npos) << shownWarnings[n];
  }
  // The cases hold what they are about.
  EXPECT_EQ(clientProbes[0], "P|-1|3|0|0");
  EXPECT_NE(clientWarnings[1], "");
  EXPECT_NE(clientWarnings[3], "");
}

// Table locks the window's session holds (LOCK TABLES) stay held through a
// post: no statement of the post releases them (START TRANSACTION would), so
// another client still waits until the user unlocks. A table the session
// locked for reading refuses the post with the server's message.
TEST_F(SqlFormDbTest, APostKeepsTheTableLocksOfTheSession) {
  TUniConnection& c = *FFactory->GetConnection();
  auto other = kxtest::SandboxConnection(FServer, FSchema);
  kxtest::TScriptedPrompts prompts;
  prompts.MessageAnswer = mrNo;  // an edit the post refused is dropped by the next run
  const struct {
    std::string Label, Engine, Lock, Unlock, Rows, Says;
  } cases[] = {
      {"write", "innodb", "lock tables lk write", "unlock tables", "1new,2b", ""},
      {"write, aria", "aria", "lock tables lk write", "unlock tables", "1new,2b", ""},
      {"write, autocommit off", "innodb", "set autocommit = 0; lock tables lk write; commit",
       "unlock tables; set autocommit = 1", "1new,2b", ""},
      {"read", "innodb", "lock tables lk read", "unlock tables", "1a,2b", "was locked with a READ lock"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Label);
    c.ExecSQL("drop table if exists lk");
    c.ExecSQL("create table lk (id int primary key, v varchar(10)) engine=" + k.Engine);
    c.ExecSQL("insert into lk values (1, 'a'), (2, 'b')");
    FForm->SetSql(k.Lock);
    RunToEnd();
    FForm->SetSql("select * from lk order by id");
    RunToEnd();
    TQueryResultModel* model = FForm->Grid()->Model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->Table() && !model->Table()->Pending; }, 20000));
    ASSERT_TRUE(model->Table()->Editable()) << model->Table()->ReadOnlyReason;
    ASSERT_TRUE(model->setData(model->index(0, 1), "new", Qt::EditRole));
    model->PostRow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->Posting(); }, 30000));
    const std::string message = FForm->EditMessage();
    if (k.Says.empty())
      EXPECT_EQ(message.find("No row"), std::string::npos) << message;
    else
      EXPECT_NE(message.find(k.Says), std::string::npos) << message;
    // The locks are held still: another client's change waits for them.
    other->Open();
    other->ExecSQL("set session lock_wait_timeout = 1");
    int code = 0;
    try {
      other->ExecSQL("update lk set v = 'other' where id = 2");
    } catch (const EDatabaseError& e) {
      code = e.ErrorCode;
    }
    EXPECT_EQ(code, 1205);
    FForm->SetSql(k.Unlock);
    RunToEnd();
    EXPECT_EQ(c.QueryFirstValue("select group_concat(concat(id, v) order by id) from lk"), k.Rows);
    // Unlocked, the other client's change goes through.
    EXPECT_EQ(other->ExecSQL("update lk set v = 'other' where id = 2"), 1);
    other->Close();
  }
}

// A temporary table of the window's session that hides the database's table
// of its name, with no key of its own: its rows stay read-only (the window
// looks at keys beside the session, where the database's table shows its
// key), and Paste says why and changes nothing.
TEST_F(SqlFormDbTest, ATemporaryTableWithoutAKeyStaysReadOnly) {
  FForm->SetSql(
      "create temporary table t (id int, s varchar(20)) engine=memory; insert into t values (1, 'dup'), (1, 'dup')");
  RunToEnd();
  FForm->SetSql("select * from t");
  RunToEnd();
  TQueryResultModel* model = FForm->Grid()->Model();
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->Table() && !model->Table()->Pending; }, 20000));
  EXPECT_FALSE(model->Table()->Editable());
  FForm->Grid()->setCurrentIndex(model->index(0, 1));
  FForm->Grid()->SelectOptions().SelectCell(1, 0);
  FForm->Grid()->PasteText("new");
  EXPECT_NE(FForm->EditMessage().find("a temporary table of this window's session"), std::string::npos)
      << FForm->EditMessage();
  FForm->SetSql("select group_concat(s) from t");
  RunToEnd();
  EXPECT_EQ(model->CellText(0, 0), "dup,dup");
}

// Rows read again after the server rolled back the window's transaction (its
// post a deadlock's victim) are read beside the session as the session reads
// them: TIMESTAMPs in its time zone, CHARs under its sql_mode, as shown before.
TEST_F(SqlFormDbTest, RowsReadAgainAfterALostTransactionTakeTheSessionsSettings) {
  TUniConnection& c = *FFactory->GetConnection();
  c.ExecSQL("create table heavy (id int primary key)");
  c.ExecSQL("create table tz (id int primary key, at timestamp null, code char(4), note varchar(10))");
  c.ExecSQL("set time_zone = '+00:00'");
  c.ExecSQL("insert into tz values (1, '2024-03-01 12:00:00', 'ab', 'n1'), (2, '2024-03-01 12:00:00', 'cd', 'n2')");
  kxtest::TScriptedPrompts prompts;
  prompts.MessageAnswer = mrNo;
  FForm->SetSql("set time_zone = '+05:00'; set sql_mode = 'PAD_CHAR_TO_FULL_LENGTH'");
  RunToEnd();
  FForm->SetSql("start transaction; update tz set note = 'k1' where id = 1");
  RunToEnd();
  FForm->SetSql("select id, at, code, note from tz order by id");
  RunToEnd();
  TQueryResultModel* model = FForm->Grid()->Model();
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->Table() && !model->Table()->Pending; }, 20000));
  ASSERT_TRUE(model->Table()->Editable()) << model->Table()->ReadOnlyReason;
  EXPECT_EQ(model->CellText(0, 1), "2024-03-01 17:00:00");
  EXPECT_EQ(model->CellText(0, 2), "ab  ");
  EXPECT_EQ(model->CellText(0, 3), "k1");
  bool reread = false;
  QObject::connect(model, &TQueryResultModel::RowsReread, FForm.get(), [&] { reread = true; });
  // Another transaction holds row 2 and waits for row 1, which the window's
  // holds; it weighs more, so the server picks the window's as the victim.
  auto other = kxtest::SandboxConnection(FServer, FSchema);
  other->ExecSQL("start transaction");
  other->ExecSQL("insert into heavy select seq from seq_1_to_50");
  other->ExecSQL("update tz set note = 'b2' where id = 2");
  std::thread waiting([&] {
    try {
      other->ExecSQL("update tz set note = 'b1' where id = 1");
    } catch (const std::exception&) {
    }
  });
  EXPECT_TRUE(kxtest::WaitUntil([&] {
    return Mariadb("select count(*) from information_schema.processlist where id = " +
                   std::to_string(other->ThreadId()) + " and info like 'update tz set note = %'") != "0";
  }));
  ASSERT_TRUE(model->setData(model->index(1, 3), "P2", Qt::EditRole));
  model->PostRow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !model->Posting() && reread; }, 60000)) << FForm->EditMessage();
  waiting.join();
  other->ExecSQL("rollback");
  EXPECT_NE(FForm->EditMessage().find(kTransactionRolledBackText), std::string::npos) << FForm->EditMessage();
  // As the server holds them now, read as before.
  EXPECT_EQ(model->CellText(0, 1), "2024-03-01 17:00:00");
  EXPECT_EQ(model->CellText(0, 2), "ab  ");
  EXPECT_EQ(model->CellText(0, 3), "n1");
  EXPECT_EQ(model->CellText(1, 3), "n2");
}
