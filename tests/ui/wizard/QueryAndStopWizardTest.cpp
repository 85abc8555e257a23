// The one-query wizard into a JSON file, read back by Python's json module,
// and a run stopped by closing the wizard (which asks first): the previous
// file stays, the run page says "Stopped", and the wizard closes once the run
// has unwound.
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "engine/UIterativeConverter.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/ui/wizard/WizardTestSupport.h"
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
