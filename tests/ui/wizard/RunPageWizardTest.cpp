// The run page when a run fails halfway and when it saves a workbook. A
// query that fails at a row, or whose reading connection is killed, leaves
// the previous file as it was and no temporary file beside it by the time the
// page shows the failure, and the page holds its time and counts while the
// failure is reported. A workbook's final write goes on while the page
// paints and takes clicks: the page says the file is being saved, Stop is off
// meanwhile, and the workbook holds every row. A run that refused a row ends
// its bar where it ended, in every format.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <thread>

#include "engine/UIterativeConverter.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/ui/wizard/WizardTestSupport.h"
#include "ui/forms/wizard/UProgressConvertOutputer.h"

namespace {

class RunPageWizardTest : public kxtest::WizardDbTest {
protected:
  void TearDown() override {
    SetProcessPendingMessagesProc(nullptr);
    WizardDbTest::TearDown();
  }
  std::string Listing() { return RunCommand(std::vector<std::string>{"ls", "-A", FDir}, ""); }
  static QPlainTextEdit* RunPageMemo(TConvertWizard& w) {
    for (const auto& page : w.Pages())
      if (auto* memo = page->findChild<QPlainTextEdit*>("memOutput")) return memo;
    return nullptr;
  }
};

}  // namespace

TEST_F(RunPageWizardTest, AQueryFailingHalfwayLeavesNoTemporaryFileWhenThePageShowsTheFailure) {
  const std::string marker = "kx_killed_" + FSchema;
  struct TCase {
    const char* Name;
    std::string Sql;
    bool Kill;  // the reading connection is killed at the 2,000th row
    const char* Error;
  };
  const TCase cases[] = {
      {"a row the statement fails on", "select if(seq = 3000, (select 1 union select 2), seq) as v from seq_1_to_5000",
       false, "Subquery returns more than 1 row"},
      {"the reading connection killed", "select seq as " + marker + ", repeat('x', 100) as pad from seq_1_to_300000",
       true, "Convert Failed"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string target = FDir + "/q.csv";
    kxtest::WriteFile(target, "the previous export\n");
    auto wizard = NewWizard("QueryToSelectFile", "Csv");
    TConvertWizard& w = *wizard;
    int records = 0;
    std::string killed;
    SetProcessPendingMessagesProc([&] {
      if (++records == 2000 && c.Kill) {
        killed = Batch("select id from information_schema.processlist where instr(info, '" + marker +
                       "') > 0 and id <> connection_id()");
        const size_t id = killed.find('\n');
        if (id != std::string::npos) Exec("kill " + killed.substr(id + 1, killed.find('\n', id + 1) - id - 1));
      }
      QCoreApplication::processEvents();
    });
    std::string listingAtFailure, memo;
    // What lies beside the target the moment the run page first shows the failure.
    QPlainTextEdit* output = RunPageMemo(w);
    ASSERT_NE(output, nullptr);
    QObject::connect(output, &QPlainTextEdit::textChanged, [&] {
      if (listingAtFailure.empty() && output->toPlainText().contains("Convert Failed")) listingAtFailure = Listing();
    });
    Run(w, [&] {
      On<TSyntaxEdit>(w, "edtSql")->setText(QString::fromStdString(c.Sql));
      kxtest::Click(Current(w), "btnNext");
      kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
      kxtest::Click(Current(w), "btnNext");
      kxtest::Click(Current(w), "btnNext");  // summary: the run
      memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
      FPrompts.MessageAnswer = mrNo;
      kxtest::Click(Current(w), "btnClose");
    });
    SetProcessPendingMessagesProc(nullptr);
    if (c.Kill) {
      EXPECT_NE(killed.find('\n'), std::string::npos) << "no reading connection found to kill";
    }
    EXPECT_GE(records, 2000);
    EXPECT_NE(memo.find(c.Error), std::string::npos) << memo;
    EXPECT_EQ(listingAtFailure, "q.csv\n");
    EXPECT_EQ(Listing(), "q.csv\n");
    EXPECT_EQ(kxtest::ReadFile(target), "the previous export\n");
  }
}

// While the failure of a query that fails halfway is reported (the report
// dialog open), the page holds still: Elapsed stopped at the failure, the bar
// no longer busy, and the status tells the rows converted until it.
TEST_F(RunPageWizardTest, AFailedRunHoldsItsTimeAndCountsWhileTheFailureIsReported) {
  auto wizard = NewWizard("QueryToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  QLabel* status = nullptr;
  QProgressBar* bar = nullptr;
  for (const auto& page : w.Pages())
    if (page->findChild<QPlainTextEdit*>("memOutput")) {
      status = page->findChild<QLabel*>("lblMessage");
      bar = page->findChild<QProgressBar*>("pbConvert");
    }
  ASSERT_NE(status, nullptr);
  ASSERT_NE(bar, nullptr);
  std::string atReport, later, memo;
  bool busyAtReport = true;
  // The program's errors gathered for the report, as the windowed program does.
  const bool gathered = TExceptionStat::Exists();
  TExceptionStat::Init();
  SetShowExceptionReportProc([&](const std::string&) {
    atReport = status->text().toStdString();
    busyAtReport = bar->maximum() == 0;
    // The report stays open a while; the page's clock ticks meanwhile.
    QElapsedTimer open;
    open.start();
    while (open.elapsed() < 1300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    later = status->text().toStdString();
  });
  Run(w, [&] {
    On<TSyntaxEdit>(w, "edtSql")
        ->setText("select if(seq = 3000, (select 1 union select 2), seq) as v from seq_1_to_5000");
    kxtest::Click(Current(w), "btnNext");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/q.csv");
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnClose");
  });
  SetShowExceptionReportProc(nullptr);
  if (!gathered) TExceptionStat::Done();
  ASSERT_FALSE(atReport.empty()) << "the failure was not reported";
  EXPECT_EQ(atReport.rfind("Convert Failed after ", 0), 0u) << atReport;
  EXPECT_NE(atReport.find(" records,    Elapsed: 00:00:0"), std::string::npos) << atReport;
  EXPECT_EQ(later, atReport);
  EXPECT_FALSE(busyAtReport);
  EXPECT_NE(memo.find("Subquery returns more than 1 row"), std::string::npos) << memo;
  EXPECT_NE(memo.find("Total Convert Records: 0"), std::string::npos) << memo;
}

TEST_F(RunPageWizardTest, AWorkbookIsSavedWhileThePagePaintsWithStopOff) {
  Exec("create table big (id int primary key, t varchar(20))");
  Exec("insert into big select seq, concat('row ', seq) from seq_1_to_100000");
  const std::string target = FDir + "/book.xlsx";
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.Workbook(); "
                               "wb.active.title='other'; wb.active['A1']='kept'; wb.save(sys.argv[1])\" '" +
                                   target + "'",
                               &output),
            0)
      << output;
  const std::string session = FDir + "/book.uld";
  kxtest::WriteFile(session,
                    "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Excel\r\n"
                    "SourceSchema=" +
                        FSchema + "\r\nSourceTable=big\r\nDestFile=" + target +
                        "\r\nSheetName=data\r\nSaveType=Replace\r\nRecordLimit=1048576\r\n"
                        "ReplaceExistFile=0\r\nLoadRowsType=All\r\n");
  auto wizard = NewWizard("TableToSelectFile", "Excel");
  TConvertWizard& w = *wizard;
  // The window's own clock looks at the page while the run goes on.
  int ticksWhileSaving = 0;
  bool stopOnWhileSaving = false;
  std::string statusWhileSaving, notice, memo;
  QTimer look;
  look.setInterval(2);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* page = Current(w);
    auto* stop = page ? page->findChild<QPushButton*>("btnStop") : nullptr;
    auto* label = page ? page->findChild<QLabel*>("lblNotify") : nullptr;
    if (!stop || !label || label->text().toStdString() != kSavingNotice) return;
    ++ticksWhileSaving;
    stopOnWhileSaving = stopOnWhileSaving || stop->isEnabled();
    statusWhileSaving = page->findChild<QLabel*>("lblMessage")->text().toStdString();
    stop->click();  // off: nothing happens
  });
  Run(
      w,
      [&] {
        ASSERT_NE(Current(w)->findChild<QWidget*>("memSummary"), nullptr);
        look.start();
        kxtest::Click(Current(w), "btnNext");  // the run
        look.stop();
        memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
        notice = On<QLabel>(w, "lblNotify")->text().toStdString();
        FPrompts.MessageAnswer = mrNo;
        kxtest::Click(Current(w), "btnClose");
      },
      session);
  EXPECT_GT(ticksWhileSaving, 0);
  EXPECT_FALSE(stopOnWhileSaving);
  EXPECT_EQ(statusWhileSaving.rfind("100000 records / 100000 records    Elapsed: ", 0), 0u) << statusWhileSaving;
  EXPECT_EQ(notice, "");
  EXPECT_NE(memo.find("Total Convert Records: 100000"), std::string::npos) << memo;
  EXPECT_EQ(memo.find("Stopped"), std::string::npos) << memo;
  ASSERT_EQ(
      kxtest::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1], "
                         "read_only=True); print(wb.sheetnames, wb['other']['A1'].value, wb['data'].max_row)\" '" +
                             target + "'",
                         &output),
      0)
      << output;
  EXPECT_EQ(output, "['other', 'data'] kept 100001\n");
  EXPECT_EQ(Listing().find(".kxtmp"), std::string::npos) << Listing();
}

// A run that refused a row (a text longer than a cell holds, a date that is
// no date) ends with its bar where the run ended: full, with 100 % when the
// table's count arrived during the run, also after the progress last looked
// for it (the view makes the count slower than the first rows); full at the
// rows gone through when the total stays unknown (a query). JSON keeps a date
// that is no date as the server's text, so it refuses none there.
TEST_F(RunPageWizardTest, ARunThatRefusedARowEndsItsBarWhereItEnded) {
  Exec("create table rej (id int primary key, t longtext, d date)");
  Exec("insert into rej select seq, concat('row ', seq), '2023-01-05' from seq_1_to_20");
  Exec("update rej set t = repeat('x', 40000) where id = 7");
  Exec("set session sql_mode = 'ALLOW_INVALID_DATES'");
  Exec("update rej set d = '2023-02-30' where id = 9");
  Exec("create algorithm = temptable view slow_rej as select * from rej where sleep(0.01) = 0");
  struct TCase {
    const char* Source;  // a table (view) or a query
    const char* DestType;
    const char* File;
    int Written, Maximum;
    const char* Percent;
    bool Refused = true;
  };
  const TCase cases[] = {
      {"ShowViews=1\r\nSourceTable=slow_rej", "Excel", "rej.xlsx", 19, 20, "100 %"},
      {"ShowViews=1\r\nSourceTable=slow_rej", "Json", "rej.json", 20, 20, "100 %", false},
      {"ShowViews=1\r\nSourceTable=slow_rej", "Excel", "rej.xls", 19, 20, "100 %"},
      {"Sql=select * from rej", "Excel", "rej.xlsx", 19, 20, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Source) + " " + c.File);
    const bool query = std::string(c.Source).rfind("Sql=", 0) == 0;
    const std::string convertType = query ? "QueryToSelectFile" : "TableToSelectFile";
    const std::string session = FDir + (query ? "/rej.ulq" : "/rej.uld");
    kxtest::WriteFile(session, "[Unload]\r\nConvertType=" + convertType +
                                   "\r\nSourceType=" + (query ? "Query" : "Table") + "\r\nDestType=" + c.DestType +
                                   "\r\nSourceSchema=" + FSchema + "\r\n" + c.Source + "\r\nDestFile=" + FDir + "/" +
                                   c.File + "\r\nSheetName=data\r\nLoadRowsType=All\r\nErrorsToAllow=50\r\n");
    // The last row waits until the server has answered the table's count
    // (the count was sent and runs no more), and a moment for the program to
    // take the answer: the count has arrived by the end.
    auto watcher = kxtest::SandboxConnection(*kxtest::TestMysql(), FSchema);
    watcher->Open();
    const std::string since = kxtest::StartGeneralLog(*watcher);
    const auto counted = [&] {
      bool sent = false;
      for (const std::string& statement : kxtest::ExecutedStatements(*watcher, "`slow_rej`", since))
        sent = sent || statement.rfind("select count(*) from ", 0) == 0;
      return sent && watcher->QueryFirstValue(
                         "select count(*) from information_schema.processlist where info like "
                         "'select count(*) from %slow_rej%' and instr(info, " +
                         watcher->QuoteLiteral(FSchema) + ") > 0 and id <> connection_id()") == "0";
    };
    int records = 0;
    SetProcessPendingMessagesProc([&] {
      if (++records == 20 && !query) {
        EXPECT_TRUE(kxtest::WaitUntil(counted));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
    auto wizard = NewWizard(convertType, c.DestType);
    TConvertWizard& w = *wizard;
    int value = -1, maximum = -1;
    std::string percent, status;
    Run(
        w,
        [&] {
          kxtest::Click(Current(w), "btnNext");  // the run
          value = On<QProgressBar>(w, "pbConvert")->value();
          maximum = On<QProgressBar>(w, "pbConvert")->maximum();
          percent = On<QLabel>(w, "lblPercent")->text().toStdString();
          status = On<QLabel>(w, "lblMessage")->text().toStdString();
          FPrompts.MessageAnswer = mrNo;
          kxtest::Click(Current(w), "btnClose");
        },
        session);
    SetProcessPendingMessagesProc(nullptr);
    EXPECT_EQ(records, 20);
    EXPECT_EQ(maximum, c.Maximum);
    EXPECT_EQ(value, c.Maximum);
    EXPECT_EQ(percent, c.Percent);
    EXPECT_EQ(status.rfind(std::to_string(c.Written) + " records,    Elapsed: ", 0), 0u) << status;
    EXPECT_EQ(status.find("1 rows can not convert.") != std::string::npos, c.Refused) << status;
  }
}
