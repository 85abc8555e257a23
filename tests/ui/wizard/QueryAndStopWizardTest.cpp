// The one-query wizard into a JSON file, read back by Python's json module,
// and a run stopped by closing the wizard (which asks first): the previous
// file stays, the run page says "Stopped", and the wizard closes once the run
// has unwound. A query runs once, when the run runs it: a session of a
// DELETE ... RETURNING opens and goes through its pages with every row still
// there, a selection of its columns, which can not be checked, runs nothing,
// and its run exports exactly the rows it deleted; Show Data shows the
// rows of a query that only reads, says why it shows none of any other, and
// Cancel ends a long one on the server.
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <QThread>
#include <QTimer>

#include <chrono>

#include "engine/UIterativeConverter.h"
#include "engine/UQuerySourceOptions.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UStringGrid.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/ui/wizard/WizardTestSupport.h"
#include "ui/forms/wizard/UFieldMapController.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

class QueryAndStopWizardTest : public kxtest::WizardDbTest {
protected:
  void SetUp() override {
    WizardDbTest::SetUp();
    if (IsSkipped()) return;
    Exec("create table orders (id int primary key, customer varchar(40), amount decimal(8,2))");
    Exec("insert into orders values (1,'Ann \"A\"',10.50),(2,'caf\xC3\xA9',NULL),(3,'Zoe',0)");
  }
  void TearDown() override {
    SetProcessPendingMessagesProc(nullptr);
    WizardDbTest::TearDown();
  }

  // A table whose deleted rows leave a trail, and a query that deletes two of
  // its rows and returns them (its column name marks it in the general log).
  std::string MakeVictim() {
    Exec("create table victim (id int primary key, v varchar(10))");
    Exec("insert into victim values (1,'a'),(2,'b'),(3,'c')");
    Exec("create table trail (id int)");
    Exec("create trigger victim_gone after delete on victim for each row insert into trail values (old.id)");
    FMarker = "kx_gone_" + FSchema;
    return "delete from victim where id <= 2 returning id, v as " + FMarker;
  }
  // The ids of the table, as group_concat lists them ("NULL" for none).
  std::string Ids(const std::string& table) {
    const std::string out = Batch("select group_concat(id order by id) from " + table);
    const size_t line = out.find('\n');
    return out.substr(line + 1, out.size() - line - 2);
  }
  TUniConnection& Logon() { return *SourceDBObjectFactory->GetConnection(); }
  // The refusal of a query's selection by the key that the server's columns can not check.
  static std::string Unchecked(const std::string& key) {
    return TSourceOptions::MissingColumnText({key, "", "the query's result", 0, {}, false, true});
  }
  // How often the server prepared (described) a statement holding the marker since then.
  int Prepared(const std::string& since) {
    return std::stoi(Logon().QueryFirstValue(
        "select count(*) from mysql.general_log where command_type = 'Prepare' and instr(argument, " +
        Logon().QuoteLiteral(FMarker) + ") > 0 and event_time >= " + Logon().QuoteLiteral(since) + " and " +
        kxtest::OwnThreadsCondition(Logon(), FSchema)));
  }

  std::string FMarker;
};

}  // namespace

TEST_F(QueryAndStopWizardTest, QueryToJsonParsesWithPython) {
  const std::string target = FDir + "/big_orders.json";
  auto wizard = NewWizard("QueryToSelectFile", "Json");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    EXPECT_EQ(Current(w)->objectName().toStdString(), "OpenQueryDlg");
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(Messages().size(), 1u);  // no query yet: the page stays
    EXPECT_EQ(Current(w)->objectName().toStdString(), "OpenQueryDlg");
    On<TSyntaxEdit>(w, "edtSql")->setText("select id, customer, amount from orders where id <> 3 order by id");
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Current(w)->objectName().toStdString(), "SaveJsonDlg");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    kxtest::Choose(On<QComboBox>(w, "cbbEncoding"), "UTF-8");
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // summary
    const std::string memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
    EXPECT_NE(memo.find("Total Convert Records: 2"), std::string::npos) << memo;
    FPrompts.MessageAnswer = mrNo;  // not saved
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_EQ(FPrompts.LogOf("MessageDlg: Save changed session now?").size(), 1u);
  EXPECT_FALSE(w.Host()->isVisible());

  std::string output;
  const std::string read =
      "import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
      "print(json.dumps(d, sort_keys=True, ensure_ascii=False))";
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"" + read + "\" '" + target + "'", &output), 0) << output;
  EXPECT_NE(output.find("\"customer\": \"Ann \\\"A\\\"\""), std::string::npos) << output;
  EXPECT_NE(output.find("\"customer\": \"caf\xC3\xA9\""), std::string::npos) << output;
  EXPECT_EQ(output.find("Zoe"), std::string::npos) << output;
}

TEST_F(QueryAndStopWizardTest, ClosingDuringARunStopsItAndKeepsThePreviousFile) {
  Exec("create table big (id int primary key, t varchar(20))");
  Exec("insert into big select seq, concat('row ', seq) from seq_1_to_5000");
  const std::string target = FDir + "/big.csv";
  kxtest::WriteFile(target, "the previous export\n");

  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  int records = 0;
  bool runningAfterNo = false;
  std::string memo;
  SetProcessPendingMessagesProc([&] {
    ++records;
    if (records == 1000) {
      // The close box asks first; No lets the export run on.
      FPrompts.MessageAnswer = mrNo;
      w.Host()->close();
    }
    if (records == 1500) {
      runningAfterNo = w.IsRunning();
      FPrompts.MessageAnswer = mrYes;
      w.Host()->close();  // the close box of the window, answered Yes
      memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
    }
    QCoreApplication::processEvents();
  });
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "big");
    kxtest::Click(Current(w), "btnNext");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // summary: the run starts
    // The wizard is gone once the stopped run has ended.
    EXPECT_FALSE(w.IsRunning());
    EXPECT_FALSE(w.Host()->isVisible());
  });
  EXPECT_TRUE(runningAfterNo);
  EXPECT_EQ(FPrompts.LogOf("MessageDlg: ").size(), 2u);
  EXPECT_EQ(FPrompts.LogOf(std::string("MessageDlg: ") + TConvertWizard::kStopRunningExport).size(), 2u);
  EXPECT_EQ(FPrompts.LastDefaultButton, mbNo);
  EXPECT_NE(memo.find("Stopped"), std::string::npos) << memo;
  EXPECT_LT(records, 1600);
  EXPECT_EQ(kxtest::ReadFile(target), "the previous export\n");
  EXPECT_EQ(RunCommand(std::vector<std::string>{"ls", "-A", FDir}, ""), "big.csv\n");
}

// A table gone by the time the run starts: the run page tells why, its
// buttons come back, and the previous file stays.
TEST_F(QueryAndStopWizardTest, FailedRunShowsWhyAndGivesTheButtonsBack) {
  const std::string target = FDir + "/orders.csv";
  kxtest::WriteFile(target, "the previous export\n");
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "orders");
    kxtest::Click(Current(w), "btnNext");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    kxtest::Click(Current(w), "btnNext");
    Exec("drop table orders");
    kxtest::Click(Current(w), "btnNext");  // summary: the run starts
    const std::string memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
    EXPECT_NE(memo.find("Convert Failed"), std::string::npos) << memo;
    EXPECT_NE(memo.find("Table '" + FSchema + ".orders' doesn't exist"), std::string::npos) << memo;
    for (const char* name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"})
      EXPECT_TRUE(On<QPushButton>(w, name)->isEnabled()) << name;
    EXPECT_FALSE(On<QPushButton>(w, "btnStop")->isEnabled());
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_EQ(kxtest::ReadFile(target), "the previous export\n");
}

// A procedure's call run from the wizard is sent once: the rows of its one
// result set are exported; one that returns none, returns further result
// sets (not exported) or fails in its second fails the run saying why, and
// the previous file stays.
TEST_F(QueryAndStopWizardTest, AProcedureCallExportsItsOneResultSetOrFailsSayingWhy) {
  Exec("create table calls (p varchar(10))");
  Exec("create procedure p0() insert into calls values ('p0')");
  Exec("create procedure p1() begin insert into calls values ('p1'); select seq id from seq_1_to_2; end");
  Exec(
      "create procedure p2() begin insert into calls values ('p2'); select seq id from seq_1_to_2; "
      "select 'a' name union all select 'b' union all select 'c'; end");
  Exec(
      "create procedure p3() begin insert into calls values ('p3'); select seq id from seq_1_to_2; "
      "select * from missing_table; end");
  const std::string previous = "the previous export\n";
  const struct {
    std::string proc, message, file;
  } cases[] = {
      {"p0", "The SQL statement does not return rows", previous},
      {"p1", "Total Convert Records: 2", "\"id\"\r\n\"1\"\r\n\"2\"\r\n"},
      {"p2",
       "The statement returned 1 result set after its first one, which was left out: only the rows of its first "
       "result set are exported.",
       previous},
      {"p3", "Table '" + FSchema + ".missing_table' doesn't exist", previous},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proc);
    const std::string target = FDir + "/" + c.proc + ".csv";
    kxtest::WriteFile(target, previous);
    auto wizard = NewWizard("QueryToSelectFile", "Csv");
    TConvertWizard& w = *wizard;
    std::string memo;
    Run(w, [&] {
      On<TSyntaxEdit>(w, "edtSql")->setText(QString::fromStdString("call " + c.proc + "()"));
      kxtest::Click(Current(w), "btnNext");
      kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
      kxtest::Click(Current(w), "btnNext");
      kxtest::Click(Current(w), "btnNext");  // summary: the run
      memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
      FPrompts.MessageAnswer = mrNo;
      kxtest::Click(Current(w), "btnClose");
    });
    Messages();
    EXPECT_NE(memo.find(c.message), std::string::npos) << memo;
    EXPECT_EQ(kxtest::ReadFile(target), c.file);
    EXPECT_EQ(Logon().QueryFirstValue("select count(*) from calls where p = '" + c.proc + "'"), "1");
  }
}

// A query's total is not known while its rows stream: the bar is busy and no
// time left is shown. Stop pressed twice writes "Stopped" once; the window is
// titled "KestrixConvert Stop" until the run has ended, then as before.
TEST_F(QueryAndStopWizardTest, AQueryRunIsBusyAndStopsOnce) {
  const std::string target = FDir + "/seq.csv";
  auto wizard = NewWizard("QueryToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  int records = 0;
  bool busy = false;
  std::string status, runTitle, stopTitle, endTitle;
  SetProcessPendingMessagesProc([&] {
    ++records;
    if (records == 500) {
      runTitle = w.Host()->windowTitle().toStdString();
      auto* bar = On<QProgressBar>(w, "pbConvert");
      busy = bar->minimum() == 0 && bar->maximum() == 0;
      status = On<QLabel>(w, "lblMessage")->text().toStdString();
    }
    if (records == 1000) {
      kxtest::Click(Current(w), "btnStop");
      kxtest::Click(Current(w), "btnStop");
      stopTitle = w.Host()->windowTitle().toStdString();
    }
    QCoreApplication::processEvents();
  });
  std::string memo;
  Run(w, [&] {
    On<TSyntaxEdit>(w, "edtSql")->setText("select seq from seq_1_to_5000");
    kxtest::Click(Current(w), "btnNext");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
    endTitle = w.Host()->windowTitle().toStdString();
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_TRUE(busy);
  EXPECT_FALSE(runTitle.empty());
  EXPECT_EQ(stopTitle, "KestrixConvert Stop");
  EXPECT_EQ(endTitle, runTitle);
  EXPECT_NE(status.find(" records / > "), std::string::npos) << status;
  EXPECT_EQ(status.find("Remaining"), std::string::npos) << status;
  size_t stopped = 0;
  for (size_t at = memo.find("Stopped\n"); at != std::string::npos; at = memo.find("Stopped\n", at + 1)) ++stopped;
  EXPECT_EQ(stopped, 1u) << memo;
  EXPECT_LT(records, 1100);
}

// The session of a DELETE ... RETURNING that selects its columns and names
// them ("Fields"): the server can not tell the statement's columns without
// running it, so the selection can not be checked. The wizard says so when
// the session opens and again on Next from the summary, which runs nothing;
// the target page says so below its map, with every row still there, and
// going on from it leaves the columns to the statement: the run runs it once
// and exports exactly the rows it deleted, each column under its own name.
TEST_F(QueryAndStopWizardTest, ASessionOfADeleteSelectingColumnsRunsOnlyOnceTheyAreLeftToIt) {
  const std::string sql = MakeVictim();
  const std::string since = kxtest::StartGeneralLog(Logon());
  const std::string target = FDir + "/gone.csv";
  const std::string session = FDir + "/gone.ulq";
  kxtest::WriteFile(session, "[Unload]\r\nSourceType=Query\r\nDestType=Csv\r\nSourceSchema=" + FSchema +
                                 "\r\nSql=" + sql + "\r\nDestFile=" + target +
                                 "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=1\r\n"
                                 "Columns=1|2\r\nSelectedColumnNames=id|" +
                                 FMarker + "\r\nMapColumns=1\r\nFields=id###|gone###\r\n");
  auto wizard = NewWizard("QueryToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  std::string opened, trailOpened, mapCaption, missing, memo;
  std::vector<std::string> toldOpened, toldNext, runOpened;
  bool stayed = false;
  int mapRows = -1;
  Run(
      w,
      [&] {
        QCoreApplication::processEvents();  // the wizard shows
        toldOpened = Messages();
        kxtest::Click(Current(w), "btnNext");  // refused: no run
        toldNext = Messages();
        stayed = Current(w)->findChild<QWidget*>("memSummary") != nullptr;
        opened = Ids("victim");
        trailOpened = Ids("trail");
        runOpened = kxtest::ExecutedStatements(Logon(), FMarker, since);
        kxtest::Click(Current(w), "btnBack");
        mapRows = On<TGrid>(w, "grdFields")->RowCount();
        mapCaption = On<QLabel>(w, "lblColumnsMap")->text().toStdString();
        missing = On<QLabel>(w, "lblMissingColumn")->text().toStdString();
        kxtest::Click(Current(w), "btnNext");
        ASSERT_NE(Current(w)->findChild<QWidget*>("memSummary"), nullptr);
        EXPECT_EQ(Ids("victim"), "1,2,3");
        kxtest::Click(Current(w), "btnNext");  // the run
        memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
        FPrompts.MessageAnswer = mrNo;
        kxtest::Click(Current(w), "btnClose");
      },
      session);
  // The command line's sentence (see SessionChecks).
  const std::string unchecked = Unchecked("SelectedColumnNames");
  const std::vector<std::string> told{unchecked + "\r\n" + TConvertWizard::kChooseColumns};
  EXPECT_EQ(toldOpened, told);
  EXPECT_EQ(toldNext, told);
  EXPECT_TRUE(stayed);
  // Then only the question about the session, which the target page changed.
  const std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Save changed session now?", 0), 0u) << messages[0];
  EXPECT_EQ(opened, "1,2,3");
  EXPECT_EQ(trailOpened, "NULL");
  EXPECT_EQ(runOpened, std::vector<std::string>{});
  EXPECT_EQ(mapRows, 0);
  EXPECT_EQ(mapCaption, TFieldMapView::kColumnsAtRun);
  EXPECT_EQ(missing, unchecked + " " + TFieldMapView::kAllColumnsTaken);
  EXPECT_NE(memo.find("Total Convert Records: 2"), std::string::npos) << memo;
  EXPECT_EQ(kxtest::ReadFile(target), "\"id\",\"" + FMarker + "\"\r\n\"1\",\"a\"\r\n\"2\",\"b\"\r\n");
  EXPECT_EQ(Ids("victim"), "3");
  EXPECT_EQ(Ids("trail"), "1,2");
  EXPECT_EQ(kxtest::ExecutedStatements(Logon(), FMarker, since), std::vector<std::string>{sql});
  // Described once, when the session opened: the run of every column needs
  // no description, and the copy that Close compares with the file reads the
  // file alone.
  EXPECT_EQ(Prepared(since), 1);
}

// The session of a DELETE ... RETURNING whose "Columns" names a column the
// statement does not return, or whose "Fields" names its columns: the server
// can not tell its columns without running it, so the wizard says when it
// opens the session that they can not be checked, and Next on the summary
// runs nothing.
TEST_F(QueryAndStopWizardTest, ASessionOfADeleteNamingItsColumnsIsRefusedBeforeItRuns) {
  const std::string sql = MakeVictim();
  const std::string since = kxtest::StartGeneralLog(Logon());
  const std::string target = FDir + "/gone.csv";
  const std::string session = FDir + "/gone.ulq";
  for (const auto& [keys, key] : std::vector<std::pair<std::string, std::string>>{
           {"Columns=1|6\r\n", "Columns"}, {"MapColumns=1\r\nFields=id###|gone###\r\n", "Fields"}}) {
    SCOPED_TRACE(keys);
    kxtest::WriteFile(session, "[Unload]\r\nSourceType=Query\r\nDestType=Csv\r\nSourceSchema=" + FSchema +
                                   "\r\nSql=" + sql + "\r\nDestFile=" + target +
                                   "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=1\r\n" +
                                   keys);
    auto wizard = NewWizard("QueryToSelectFile", "Csv");
    TConvertWizard& w = *wizard;
    std::vector<std::string> toldBefore, toldNext;
    bool stayed = false;
    Run(
        w,
        [&] {
          QCoreApplication::processEvents();  // the wizard shows
          toldBefore = Messages();
          kxtest::Click(Current(w), "btnNext");  // refused: no run
          toldNext = Messages();
          stayed = Current(w)->findChild<QWidget*>("memSummary") != nullptr;
          kxtest::Click(Current(w), "btnCancel");
        },
        session);
    const std::vector<std::string> told{Unchecked(key) + "\r\n" + TConvertWizard::kChooseColumns};
    EXPECT_EQ(toldBefore, told);
    EXPECT_EQ(toldNext, told);
    EXPECT_TRUE(stayed);
  }
  EXPECT_EQ(kxtest::ExecutedStatements(Logon(), FMarker, since), std::vector<std::string>{});
  EXPECT_EQ(Ids("victim"), "1,2,3");
  EXPECT_FALSE(kxtest::FileExists(target));
}

// Show Data shows the rows of a query that only reads; of a query the server
// can not describe, and of one that would change data, it shows no rows and
// says why, and nothing changes. Next from the page describes the statement
// without running it; the run runs it once.
TEST_F(QueryAndStopWizardTest, ShowDataShowsOnlyTheRowsOfAQueryThatReads) {
  const std::string sql = MakeVictim();
  Exec(
      "create function kx_take(i int) returns int modifies sql data begin delete from victim where id = i; "
      "return i; end");
  const std::string since = kxtest::StartGeneralLog(Logon());
  const std::string target = FDir + "/typed.csv";
  auto wizard = NewWizard("QueryToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  struct TShown {
    std::vector<std::string> messages;
    int rows = -1;
    std::string firstHeader;
  };
  std::vector<TShown> shown;
  int mapRows = -1;
  std::string memo;
  Run(w, [&] {
    for (const std::string& text :
         {sql, std::string("select id, kx_take(id) as taken from victim"), std::string("select id, v from victim")}) {
      On<TSyntaxEdit>(w, "edtSql")->SetText(text);
      kxtest::Click(Current(w), "btnGetFields");
      auto* grid = On<TStringGrid>(w, "grdData");
      shown.push_back({Messages(), grid->RowCount(), grid->Cells(1, 0)});
      EXPECT_TRUE(On<QPushButton>(w, "btnGetFields")->isEnabled());
      EXPECT_TRUE(On<TSyntaxEdit>(w, "edtSql")->isEnabled());
    }
    On<TSyntaxEdit>(w, "edtSql")->SetText(sql);
    kxtest::Click(Current(w), "btnNext");
    ASSERT_EQ(Current(w)->objectName().toStdString(), "SaveTxtDlg");
    mapRows = On<TGrid>(w, "grdFields")->RowCount();
    EXPECT_EQ(Ids("victim"), "1,2,3");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // the run
    memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnClose");
  });
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].messages, std::vector<std::string>{TQuerySourceOptions::kRowsOnlyAtRun});
  EXPECT_EQ(shown[0].rows, 2);  // the header row and an empty one
  EXPECT_EQ(shown[0].firstHeader, "");
  EXPECT_EQ(shown[1].messages, std::vector<std::string>{TQuerySourceOptions::kChangesData});
  EXPECT_EQ(shown[1].firstHeader, "id");
  EXPECT_EQ(shown[2].messages, std::vector<std::string>{});
  EXPECT_EQ(shown[2].rows, 4);
  EXPECT_EQ(shown[2].firstHeader, "id");
  EXPECT_EQ(mapRows, 0);
  EXPECT_NE(memo.find("Total Convert Records: 2"), std::string::npos) << memo;
  EXPECT_EQ(Ids("victim"), "3");
  EXPECT_EQ(Ids("trail"), "1,2");
  EXPECT_EQ(kxtest::ExecutedStatements(Logon(), FMarker, since), std::vector<std::string>{sql});
  // Every column under its own name (the map had none to offer).
  EXPECT_EQ(kxtest::ReadFile(target), "\"id\",\"" + FMarker + "\"\r\n\"1\",\"a\"\r\n\"2\",\"b\"\r\n");
}

// Cancel while Show Data waits for a long query: the query ends on the
// server, the wizard closes at once and shows no error.
TEST_F(QueryAndStopWizardTest, CancelDuringShowDataEndsTheQueryOnTheServer) {
  const std::string sql = "select sleep(30) as kx_cancel_" + FSchema;
  auto running = [&] {
    return Batch("select count(*) from information_schema.processlist where info = '" + sql + "'") != "count(*)\n0\n";
  };
  auto wizard = NewWizard("QueryToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  bool cancelled = false;
  std::chrono::steady_clock::duration took{};
  Run(w, [&] {
    On<TSyntaxEdit>(w, "edtSql")->SetText(sql);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (cancelled || !running()) return;
      // The page takes nothing but Cancel meanwhile.
      EXPECT_FALSE(On<QPushButton>(w, "btnNext")->isEnabled());
      EXPECT_FALSE(On<TSyntaxEdit>(w, "edtSql")->isEnabled());
      cancelled = true;
      kxtest::Click(Current(w), "btnCancel");
    });
    poll.start(50);
    const auto start = std::chrono::steady_clock::now();
    kxtest::Click(Current(w), "btnGetFields");
    took = std::chrono::steady_clock::now() - start;
  });
  EXPECT_TRUE(cancelled);
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_FALSE(w.Host()->isVisible());
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_TRUE(kxtest::WaitUntil([&] { return !running(); }));
}
