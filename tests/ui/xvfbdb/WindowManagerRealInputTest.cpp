// The wizard under a window manager (openbox), which places it away from
// 0,0 and frames it, as a desktop does, with real keys and clicks. A saved
// session opened from File > Open Session whose target cannot be written
// opens the error report: its screenshot (the file Send Report uploads) and
// the screen show the run page whole, at the window's own origin. A run
// whose statement waits on the server (a locked table, a query slow to give
// its first row) keeps the page painting, its time going on, and its close
// box asks as during rows; Stop ends the statement on the server at once and
// the previous file stays. A large existing workbook typed as the target is
// read while the window paints; a query failing halfway holds its Elapsed
// while the failure is reported.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "engine/forms/UWizardDlg.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UExceptionReportDlg.h"
#include "foundation/forms/UPrompts.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/UKestrix.h"
#include "ui/forms/wizard/UConvertWizard.h"
#include "ui/forms/wizard/UProgressConvertOutputer.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

class WindowManagerRealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    ASSERT_TRUE(kxtest::StartWindowManager());
    UiTestApp();
  }
  void TearDown() override { SetPromptHandler(nullptr); }
};

using kxtest::WizardWindow;

// The mean difference of two pictures of one size, per colour channel (JPEG
// loses a little), outside the part covered (by another window); 255 when
// their sizes differ or nothing is left to compare.
double MeanDifference(QImage a, QImage b, const QRect& covered = QRect()) {
  if (a.size() != b.size() || a.isNull()) return 255;
  a = a.convertToFormat(QImage::Format_RGB888);
  b = b.convertToFormat(QImage::Format_RGB888);
  double sum = 0;
  long pixels = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* p = a.constScanLine(y);
    const uchar* q = b.constScanLine(y);
    for (int x = 0; x < a.width(); ++x) {
      if (covered.contains(x, y)) continue;
      for (int c = 3 * x; c < 3 * x + 3; ++c) sum += std::abs(int(p[c]) - int(q[c]));
      ++pixels;
    }
  }
  // At least a fifth of the picture is compared.
  if (pixels < long(a.width()) * a.height() / 5) return 255;
  return sum / (double(pixels) * 3);
}

// Statements on the schema (on it, or naming it) that wait for a table's
// lock, as the server tells; other tests' waits left out.
int WaitingForALock(TUniConnection& c, const std::string& schema) {
  return std::stoi(c.QueryFirstValue(
      "select count(*) from information_schema.processlist where state like '%lock%' and info not like "
      "'%processlist%' and (db = " +
      c.QuoteLiteral(schema) + " or instr(info, " + c.QuoteLiteral(schema) + ") > 0)"));
}

std::string SessionFile(const std::string& dir, const std::string& name, const std::string& schema,
                        const std::string& table, const std::string& target) {
  const std::string file = dir + "/" + name;
  kxtest::WriteFile(file,
                    "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Csv\nSourceStoreType=\n"
                    "SourceSchema=" +
                        schema + "\nSourceTable=" + table + "\nDestFile=" + target +
                        "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=-1\nLoadRowsType=All\n"
                        "LoadRows=0\nSkipRows=0\nErrorsToAllow=50\nLogFile=\n");
  return file;
}

// The share of the picture's left strip (the width of the page's step list)
// that has the step list's dark blue: the page stands at the picture's
// left edge, from its top to its bottom.
double SidePanelAtLeftEdge(const QImage& picture) {
  int blue = 0, all = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 4; x < 130 && x < picture.width(); x += 6) {
      const QColor c = picture.pixelColor(x, y);
      blue += std::abs(c.red() - 0x1f) < 24 && std::abs(c.green() - 0x3a) < 24 && std::abs(c.blue() - 0x68) < 24;
      ++all;
    }
  return all ? double(blue) / all : 0;
}

// A saved CSV session of the query.
std::string QuerySessionFile(const std::string& dir, const std::string& name, const std::string& schema,
                             const std::string& sql, const std::string& target) {
  const std::string file = dir + "/" + name;
  kxtest::WriteFile(file, "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\nSourceSchema=" +
                              schema + "\nSql=" + sql + "\nDestFile=" + target +
                              "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=-1\n");
  return file;
}

}  // namespace

TEST_F(WindowManagerRealInputTest, TheErrorReportPicturesTheRunPageWhereverTheWindowStands) {
  KX_REQUIRE_MYSQL(s);
  const std::string schema = "kx_wm_report";
  {
    auto c = kxtest::SandboxConnection(s);
    c->Open();
    kxtest::FreshSchema(*c, schema);
    c->ExecSQL("create table " + schema + ".items (id int primary key, name varchar(20))");
    c->ExecSQL("insert into " + schema + ".items values (1, 'one'), (2, 'two'), (3, 'three')");
  }
  const std::string session = SessionFile(kxtest::NewTempDir(), "items.uld", schema, "items", "/proc/nodir/items.csv");
  const std::string shot = GetAppDataSubFolder("Kestrix") + "screenshot.jpg";
  std::remove(shot.c_str());
  kxtest::StartWindowedProgram();
  kxtest::TCountedPrompts prompts;
  SetPromptHandler(&prompts);

  int code = -1;
  QPoint windowAt(-1, -1);
  QRect pageAt;
  QImage page, screen;
  QRect reportOnWizard;
  std::vector<std::string> askedAtClose;
  kxtest::TXRig rig;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            if (!kxtest::LogOnWithKeys(r, s, s.port, schema) || !kxtest::CloseStartTask(r)) return;
            if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", session)) return;
            // The window manager places a new window a moment after it is
            // mapped; a busy machine shows that moment.
            r.WaitFor("the window manager placing the wizard", [] {
              const QPoint at = WizardWindow()->geometry().topLeft();
              return at.x() > 0 && at.y() > 0;
            });
            windowAt = r.OnGui([] { return WizardWindow()->geometry().topLeft(); });
            r.Click("btnNext");
            if (!r.WaitForWidget("ExceptionReportDlg", 20000)) return;
            r.OnGui([&] {
              TWizardHost* host = WizardWindow();
              TWizardDlg* current = host->CurrentPage();
              pageAt = current->geometry();
              page = current->grab().toImage();
              const QRect frame(host->mapToGlobal(QPoint(0, 0)), host->size());
              screen = QGuiApplication::primaryScreen()
                           ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                           .toImage();
              // The report stands over the wizard on the screen (its frame included).
              QWidget* report = kxtest::FindTopLevelChild("ExceptionReportDlg");
              reportOnWizard = report->frameGeometry().translated(-frame.topLeft());
            });
            r.Keep("page", page);
            r.Keep("wizard on the screen", screen);
            r.Keep("report screenshot", QImage(QString::fromStdString(shot)));
            r.Shot("report");
            r.Click("CancelBtn");
            r.WaitFor("the run over", [] {
              TWizardHost* host = WizardWindow();
              auto* close = host ? host->CurrentPage()->findChild<QPushButton*>("btnClose") : nullptr;
              return close && close->isEnabled() && !kxtest::FindTopLevelChild("ExceptionReportDlg");
            });
            r.Click("btnClose");
            r.WaitFor("the wizard closed, or a question",
                      [] { return WizardWindow() == nullptr || kxtest::FindTopLevelChild("MessageBox") != nullptr; });
            if (r.OnGui([] { return kxtest::FindTopLevelChild("MessageBox") != nullptr; })) {
              r.Shot("asked at close");
              r.Click("btnNo");
            }
            r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
            askedAtClose = r.OnGui([&] { return prompts.Asked; });
            r.ChooseMenu("MainMenu", {"File", "Exit"});
          },
          90);
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  // The window manager placed the wizard away from the screen's corner.
  EXPECT_GT(windowAt.x(), 50);
  EXPECT_GT(windowAt.y(), 50);
  // The page fills the window from its origin.
  EXPECT_EQ(pageAt.topLeft(), QPoint(0, 0));
  // The report's screenshot and the screen show the page as it draws itself:
  // the step list at the left edge, the buttons and the output in place.
  ASSERT_TRUE(FileExists(shot));
  const QImage sent(QString::fromStdString(shot));
  EXPECT_EQ(sent.size(), page.size());
  EXPECT_LT(MeanDifference(sent, page), 6.0);
  EXPECT_GT(SidePanelAtLeftEdge(sent), 0.6);
  EXPECT_LT(MeanDifference(screen, page, reportOnWizard), 6.0);
  // A session opened and run, nothing changed: no question on Close.
  EXPECT_EQ(askedAtClose, std::vector<std::string>{});
}

namespace {

// A run whose statement waits on the server: the session opened from the
// menu, whatever holds the statement (hold) set up before Next, and how many
// of the run's statements the server is still busy with (onTheServer).
struct TWaitingRun {
  std::string MenuItem, Session, Target, Dir;
  std::function<void()> Hold, Release;
  std::function<int()> OnTheServer;
};

// Runs it: the page paints meanwhile, its elapsed time going on; the close
// box asks as during rows and No lets the run go on; Stop ends the statement
// on the server at once (long before it would end by itself) and the
// previous file stays as it was.
void RunThenStopWhileTheServerWaits(const kxtest::MysqlServer& s, const std::string& schema, const TWaitingRun& run) {
  kxtest::WriteFile(run.Target, "the previous export\n");
  kxtest::StartWindowedProgram();
  kxtest::TCountedPrompts prompts;
  SetPromptHandler(&prompts);

  int code = -1;
  QImage before, after, page, screen;
  bool waitedOnTheServer = false, runningWhileWaiting = false, goneAtOnce = false;
  std::chrono::steady_clock::duration stopTook{};
  std::string memo, question;
  std::vector<std::string> asked;
  kxtest::TXRig rig;
  rig.Run(
      [&] { code = TKestrix::Instance()->Run(); },
      [&](kxtest::TXRig& r) {
        if (!kxtest::LogOnWithKeys(r, s, s.port, schema) || !kxtest::CloseStartTask(r)) return;
        if (!kxtest::OpenSessionFromMenu(r, run.MenuItem, run.Session)) return;
        if (run.Hold) run.Hold();
        r.Click("btnNext");
        waitedOnTheServer = kxtest::WaitUntil([&] { return run.OnTheServer() > 0; }, std::chrono::seconds(30));
        if (!waitedOnTheServer) return r.Fail("the run never waited on the server");
        // The page paints meanwhile, its elapsed time going on.
        auto shoot = [&] {
          return r.OnGui([] {
            TWizardHost* host = WizardWindow();
            const QRect frame(host->mapToGlobal(QPoint(0, 0)), host->size());
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .toImage();
          });
        };
        before = shoot();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        after = shoot();
        r.OnGui([&] { page = WizardWindow()->CurrentPage()->grab().toImage(); });
        screen = shoot();
        r.Keep("waiting, before", before);
        r.Keep("waiting, 1.5 s later", after);
        // The close box asks as it does while rows go; No lets the run wait on.
        r.CloseWindow(r.OnGui([] { return static_cast<unsigned long>(WizardWindow()->winId()); }));
        if (!r.WaitForWidget("MessageBox")) return;
        question = r.OnGui(
            [] { return static_cast<QMessageBox*>(kxtest::FindTopLevelChild("MessageBox"))->text().toStdString(); });
        r.Shot("asked while waiting");
        r.Click("btnNo");
        r.WaitFor("the question gone", [] { return kxtest::FindTopLevelChild("MessageBox") == nullptr; });
        runningWhileWaiting = r.OnGui([] { return WizardWindow() != nullptr; }) && run.OnTheServer() > 0;
        // Stop ends the statement on the server at once (the time counts from
        // the click's start: the pointer's move, the press).
        const auto stopped = std::chrono::steady_clock::now();
        r.Click("btnStop");
        r.WaitFor(
            "the statement gone", [&] { return run.OnTheServer() == 0; }, 5000);
        r.WaitFor(
            "the run over",
            [] {
              TWizardHost* host = WizardWindow();
              auto* close = host ? host->CurrentPage()->findChild<QPushButton*>("btnClose") : nullptr;
              return close && close->isEnabled();
            },
            5000);
        stopTook = std::chrono::steady_clock::now() - stopped;
        goneAtOnce = run.OnTheServer() == 0;
        if (run.Release) run.Release();
        r.Shot("stopped");
        memo = r.OnGui([] {
          return WizardWindow()->CurrentPage()->findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString();
        });
        r.Click("btnClose");
        r.WaitFor("the wizard closed, or a question",
                  [] { return WizardWindow() == nullptr || kxtest::FindTopLevelChild("MessageBox") != nullptr; });
        if (r.OnGui([] { return kxtest::FindTopLevelChild("MessageBox") != nullptr; })) r.Click("btnNo");
        r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
        asked = r.OnGui([&] { return prompts.Asked; });
        r.ChooseMenu("MainMenu", {"File", "Exit"});
      },
      90);
  if (run.Release) run.Release();
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(question, TConvertWizard::kStopRunningExport);
  EXPECT_TRUE(runningWhileWaiting);
  // The elapsed time moved on the screen while the statement waited.
  EXPECT_GT(MeanDifference(before, after), 0.0);
  // The page is painted at its window's origin meanwhile.
  EXPECT_LT(MeanDifference(screen, page), 6.0);
  EXPECT_GT(SidePanelAtLeftEdge(screen), 0.6);
  // Stop ends the statement at once: it takes well under a second on a quiet
  // machine; the bound leaves room for a loaded one, and is far below the
  // wait it ended (which would last until the test let go of it).
  EXPECT_LT(stopTook, std::chrono::seconds(5))
      << std::chrono::duration_cast<std::chrono::milliseconds>(stopTook).count() << " ms";
  EXPECT_TRUE(goneAtOnce);
  EXPECT_NE(memo.find("Stopped: the target was left as it was."), std::string::npos) << memo;
  EXPECT_EQ(memo.find("Convert Failed"), std::string::npos) << memo;
  EXPECT_EQ(kxtest::ReadFile(run.Target), "the previous export\n");
  EXPECT_EQ(kxtest::FolderEntries(run.Dir),
            (std::vector<std::string>{ExtractFileName(run.Target), ExtractFileName(run.Session)}));
  EXPECT_EQ(asked, std::vector<std::string>{TConvertWizard::kStopRunningExport});
}

}  // namespace

// A table that another session holds locked: the run's count, sample and
// select wait for it.
TEST_F(WindowManagerRealInputTest, AStatementWaitingOnTheServerKeepsThePageAnsweringAndStopEndsIt) {
  KX_REQUIRE_MYSQL(s);
  const std::string schema = "kx_wm_wait";
  auto admin = kxtest::SandboxConnection(s);
  admin->Open();
  kxtest::FreshSchema(*admin, schema);
  admin->ExecSQL("use " + schema);
  admin->ExecSQL("create table " + schema + ".big (id int primary key, name varchar(20))");
  admin->ExecSQL("insert into " + schema + ".big select seq, concat('row ', seq) from seq_1_to_1000");
  auto watcher = kxtest::SandboxConnection(s);
  watcher->Open();
  TWaitingRun run;
  run.Dir = kxtest::NewTempDir();
  run.Target = run.Dir + "/big.csv";
  run.MenuItem = "Export Table To File Session";
  run.Session = SessionFile(run.Dir, "big.uld", schema, "big", run.Target);
  run.Hold = [&] { admin->ExecSQL("lock tables " + schema + ".big write"); };
  run.Release = [&] { admin->ExecSQL("unlock tables"); };
  run.OnTheServer = [&] { return WaitingForALock(*watcher, schema); };
  RunThenStopWhileTheServerWaits(s, schema, run);
}

// A query slow to give its first row, "select sleep(30), 1", as a saved
// query session.
TEST_F(WindowManagerRealInputTest, ASlowQueryKeepsThePageAnsweringAndStopEndsIt) {
  KX_REQUIRE_MYSQL(s);
  const std::string schema = "kx_wm_sleep";
  auto watcher = kxtest::SandboxConnection(s);
  watcher->Open();
  kxtest::FreshSchema(*watcher, schema);
  TWaitingRun run;
  run.Dir = kxtest::NewTempDir();
  run.Target = run.Dir + "/nap.csv";
  run.MenuItem = "Export Query To File Session";
  run.Session = QuerySessionFile(run.Dir, "nap.ulq", schema, "select sleep(30), 1", run.Target);
  run.OnTheServer = [&] {
    return std::stoi(watcher->QueryFirstValue(
        "select count(*) from information_schema.processlist where info = 'select sleep(30), 1'"));
  };
  RunThenStopWhileTheServerWaits(s, schema, run);
}

// A workbook saved at the end of the run (rows replacing a sheet of an
// existing .xlsx): while it is written the page goes on painting, says that
// the export can no longer be stopped and has Stop off, and the workbook
// comes out whole with its other sheet.
TEST_F(WindowManagerRealInputTest, AWorkbookBeingSavedKeepsThePagePaintingWithStopOff) {
  KX_REQUIRE_MYSQL(s);
  const std::string schema = "kx_wm_save";
  {
    auto c = kxtest::SandboxConnection(s);
    c->Open();
    kxtest::FreshSchema(*c, schema);
    c->ExecSQL("use " + schema);
    c->ExecSQL("create table " + schema + ".big (id int primary key, t varchar(20))");
    c->ExecSQL("insert into " + schema + ".big select seq, concat('row ', seq) from seq_1_to_300000");
  }
  const std::string dir = kxtest::NewTempDir();
  const std::string target = dir + "/book.xlsx";
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.Workbook(); "
                               "wb.active.title='other'; wb.active['A1']='kept'; wb.save(sys.argv[1])\" '" +
                                   target + "'",
                               &output),
            0)
      << output;
  const std::string session = dir + "/book.uld";
  kxtest::WriteFile(
      session, "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\nSourceSchema=" + schema +
                   "\nSourceTable=big\nDestFile=" + target +
                   "\nSheetName=data\nSaveType=Replace\nRecordLimit=1048576\nReplaceExistFile=0\n"
                   "LoadRowsType=All\n");
  kxtest::StartWindowedProgram();
  kxtest::TCountedPrompts prompts;
  SetPromptHandler(&prompts);

  int code = -1;
  bool sawSaving = false, stopOnWhileSaving = false;
  QImage first, later;
  std::string status, memo;
  kxtest::TXRig rig;
  rig.Run(
      [&] { code = TKestrix::Instance()->Run(); },
      [&](kxtest::TXRig& r) {
        if (!kxtest::LogOnWithKeys(r, s, s.port, schema) || !kxtest::CloseStartTask(r)) return;
        if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", session)) return;
        r.Click("btnNext");
        // The page as the window shows it while the workbook is written.
        const auto saving = [] {
          TWizardHost* host = WizardWindow();
          auto* label = host ? host->CurrentPage()->findChild<QLabel*>("lblNotify") : nullptr;
          return label && label->text().toStdString() == kSavingNotice;
        };
        const auto shoot = [&] {
          return r.OnGui([] {
            TWizardHost* host = WizardWindow();
            const QRect frame(host->mapToGlobal(QPoint(0, 0)), host->size());
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .toImage();
          });
        };
        if (!r.WaitFor(
                "the workbook being saved", [&] { return r.OnGui(saving); }, 60000))
          return;
        sawSaving = true;
        first = shoot();
        stopOnWhileSaving = r.OnGui(
            [] { return WizardWindow()->CurrentPage()->findChild<QPushButton*>("btnStop")->isEnabled(); });
        status = r.OnGui(
            [] { return WizardWindow()->CurrentPage()->findChild<QLabel*>("lblMessage")->text().toStdString(); });
        r.Keep("saving", first);
        // No click on Stop here: the save may end meanwhile, and the page then
        // widens to its summary, which moves the buttons under the pointer.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        if (r.OnGui(saving)) later = shoot();
        r.WaitFor(
            "the run over",
            [&] {
              return r.OnGui([] {
                TWizardHost* host = WizardWindow();
                auto* close = host ? host->CurrentPage()->findChild<QPushButton*>("btnClose") : nullptr;
                return close && close->isEnabled();
              });
            },
            60000);
        r.Shot("saved");
        memo = r.OnGui([] {
          return WizardWindow()->CurrentPage()->findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString();
        });
        r.Click("btnClose");
        r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
        r.ChooseMenu("MainMenu", {"File", "Exit"});
      },
      120);
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(sawSaving);
  EXPECT_FALSE(stopOnWhileSaving);
  EXPECT_EQ(status.rfind("300000 records / 300000 records    Elapsed: ", 0), 0u) << status;
  // Still saving a second later: the page was painted anew meanwhile (its
  // elapsed time moved).
  if (!later.isNull()) {
    EXPECT_GT(MeanDifference(first, later), 0.0);
  }
  EXPECT_NE(memo.find("Total Convert Records: 300000"), std::string::npos) << memo;
  EXPECT_EQ(memo.find("Stopped"), std::string::npos) << memo;
  ASSERT_EQ(
      kxtest::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1], "
                         "read_only=True); print(wb.sheetnames, wb['other']['A1'].value, wb['data'].max_row)\" '" +
                             target + "'",
                         &output),
      0)
      << output;
  EXPECT_EQ(output, "['other', 'data'] kept 300001\n");
  EXPECT_EQ(prompts.Asked, std::vector<std::string>{});
}

namespace {
QImage WizardOnScreen() {
  TWizardHost* host = WizardWindow();
  const QRect frame(host->mapToGlobal(QPoint(0, 0)), host->size());
  return QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

template <class T>
T* OnPage(const char* name) {
  TWizardHost* host = WizardWindow();
  return host ? host->CurrentPage()->findChild<T*>(name) : nullptr;
}
}  // namespace

// An existing workbook of 300,000 rows typed as the target on the Excel page
// of an opened session: while its sheets are read the window goes on
// painting (its busy bar moves on the screen) and answers at once, the page
// says that it reads the workbook and Next waits; then its sheets are
// listed and Next goes on to the summary.
TEST_F(WindowManagerRealInputTest, ALargeWorkbookIsReadWhileTheWindowPaints) {
  KX_REQUIRE_MYSQL(s);
  const std::string schema = "kx_wm_bigbook";
  {
    auto c = kxtest::SandboxConnection(s);
    c->Open();
    kxtest::FreshSchema(*c, schema);
    c->ExecSQL("create table " + schema + ".items (id int primary key)");
    c->ExecSQL("insert into " + schema + ".items values (1), (2)");
  }
  const std::string dir = kxtest::NewTempDir();
  const std::string book = dir + "/big.xlsx";
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"import xlsxwriter,sys,os; "
                               "wb=xlsxwriter.Workbook(sys.argv[1],{'constant_memory':True,"
                               "'tmpdir':os.path.dirname(sys.argv[1])}); "
                               "ws=wb.add_worksheet('Big'); [ws.write_row(i,0,[i,i*2,i*3]) for i in range(300000)]; "
                               "wb.add_worksheet('Empty'); wb.close()\" '" +
                                   book + "'",
                               &output),
            0)
      << output;
  const std::string session = dir + "/items.uld";
  kxtest::WriteFile(
      session, "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\nSourceSchema=" + schema +
                   "\nSourceTable=items\nDestFile=" + dir +
                   "/new.xlsx\nSheetName=items\nSaveType=Replace\nRecordLimit=1048576\n"
                   "ReplaceExistFile=0\nLoadRowsType=All\n");
  kxtest::StartWindowedProgram();
  kxtest::TCountedPrompts prompts;
  SetPromptHandler(&prompts);

  int code = -1;
  bool sawReading = false, nextOnWhileReading = false;
  QImage first, later;
  double slowestAnswerMs = 0;
  std::string readingText, summary;
  std::vector<std::string> sheets;
  kxtest::TXRig rig;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            if (!kxtest::LogOnWithKeys(r, s, s.port, schema) || !kxtest::CloseStartTask(r)) return;
            if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", session)) return;
            r.Click("btnBack");
            if (!r.WaitForWidget("edtDataFile")) return;
            r.Click("edtDataFile");
            r.Key("ctrl+a");
            r.Type(book);
            const auto reading = [] {
              auto* label = OnPage<QLabel>("lblReading");
              return label && label->isVisible();
            };
            if (!r.WaitFor(
                    "the workbook being read", [&] { return r.OnGui(reading); }, 20000))
              return;
            sawReading = true;
            // Next waits for the list (asked in one go with the reading state).
            const auto nextWhileReading = [&] {
              return r.OnGui([&] { return reading() && OnPage<QPushButton>("btnNext")->isEnabled(); });
            };
            nextOnWhileReading = nextWhileReading();
            first = r.OnGui(WizardOnScreen);
            readingText = r.OnGui([] { return OnPage<QLabel>("lblReading")->text().toStdString(); });
            r.Keep("reading", first);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (r.OnGui(reading)) {
              later = r.OnGui(WizardOnScreen);
              r.Keep("still reading", later);
            }
            for (int i = 0; i < 5 && r.OnGui(reading); ++i) {
              const auto asked = std::chrono::steady_clock::now();
              const bool stillReading = r.OnGui(reading);
              slowestAnswerMs = std::max(
                  slowestAnswerMs,
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
              if (stillReading && nextWhileReading()) nextOnWhileReading = true;
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!r.WaitFor(
                    "the sheets listed", [&] { return !r.OnGui(reading); }, 60000))
              return;
            sheets = r.OnGui([] {
              std::vector<std::string> items;
              auto* combo = OnPage<QComboBox>("cbbSheetName");
              for (int i = 0; combo && i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
              return items;
            });
            r.Shot("listed");
            r.Click("btnNext");
            if (!r.WaitForWidget("memSummary")) return;
            summary = r.OnGui([] { return OnPage<QPlainTextEdit>("memSummary")->toPlainText().toStdString(); });
            r.Shot("summary");
            r.Click("btnCancel");
            r.WaitFor("the wizard closed, or a question",
                      [] { return WizardWindow() == nullptr || kxtest::FindTopLevelChild("MessageBox") != nullptr; });
            if (r.OnGui([] { return kxtest::FindTopLevelChild("MessageBox") != nullptr; })) r.Click("btnNo");
            r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
            r.ChooseMenu("MainMenu", {"File", "Exit"});
          },
          120);
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(sawReading);
  EXPECT_EQ(readingText, "Reading the sheets of \"big.xlsx\"...");
  EXPECT_FALSE(nextOnWhileReading);
  EXPECT_LT(slowestAnswerMs, 1000.0);
  // Still reading a moment later: the window was painted anew meanwhile (its busy bar moved).
  if (!later.isNull()) {
    EXPECT_GT(MeanDifference(first, later), 0.0);
  }
  EXPECT_EQ(sheets, std::vector<std::string>{"Big"});
  EXPECT_NE(summary.find("Sheet: Big"), std::string::npos) << summary;
  EXPECT_FALSE(FileExists(dir + "/new.xlsx"));
}

// A query that fails halfway, run from an opened session: while its failure
// is reported, the page's Elapsed stays where the failure stopped it, the bar
// is no longer busy, and the status tells the rows converted until then.
TEST_F(WindowManagerRealInputTest, AFailingQueryStopsItsElapsedAtTheFailure) {
  KX_REQUIRE_MYSQL(s);
  const std::string schema = "kx_wm_fails";
  {
    auto c = kxtest::SandboxConnection(s);
    c->Open();
    kxtest::FreshSchema(*c, schema);
  }
  const std::string dir = kxtest::NewTempDir();
  const std::string session = QuerySessionFile(
      dir, "fails.ulq", schema, "select if(seq = 300000, (select 1 union select 2), seq) as v from seq_1_to_400000",
      dir + "/fails.csv");
  kxtest::StartWindowedProgram();
  kxtest::TCountedPrompts prompts;
  SetPromptHandler(&prompts);

  int code = -1;
  std::string atReport, later, memo;
  bool busy = true;
  kxtest::TXRig rig;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            if (!kxtest::LogOnWithKeys(r, s, s.port, schema) || !kxtest::CloseStartTask(r)) return;
            if (!kxtest::OpenSessionFromMenu(r, "Export Query To File Session", session)) return;
            r.Click("btnNext");
            if (!r.WaitForWidget("ExceptionReportDlg", 60000)) return;
            const auto status = [] { return OnPage<QLabel>("lblMessage")->text().toStdString(); };
            atReport = r.OnGui(status);
            busy = r.OnGui([] { return OnPage<QProgressBar>("pbConvert")->maximum() == 0; });
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            later = r.OnGui(status);
            r.Shot("failure reported");
            r.Click("CancelBtn");
            r.WaitFor("the run over", [] {
              auto* close = OnPage<QPushButton>("btnClose");
              return close && close->isEnabled() && !kxtest::FindTopLevelChild("ExceptionReportDlg");
            });
            memo = r.OnGui([] { return OnPage<QPlainTextEdit>("memOutput")->toPlainText().toStdString(); });
            r.Shot("failed");
            r.Click("btnClose");
            r.WaitFor("the wizard closed, or a question",
                      [] { return WizardWindow() == nullptr || kxtest::FindTopLevelChild("MessageBox") != nullptr; });
            if (r.OnGui([] { return kxtest::FindTopLevelChild("MessageBox") != nullptr; })) r.Click("btnNo");
            r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
            r.ChooseMenu("MainMenu", {"File", "Exit"});
          },
          120);
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(atReport.rfind("Convert Failed after ", 0), 0u) << atReport;
  EXPECT_NE(atReport.find(" records,    Elapsed: 00:00:0"), std::string::npos) << atReport;
  EXPECT_EQ(later, atReport);
  EXPECT_FALSE(busy);
  EXPECT_NE(memo.find("Subquery returns more than 1 row"), std::string::npos) << memo;
  EXPECT_NE(memo.find("Total Convert Records: 0"), std::string::npos) << memo;
  EXPECT_FALSE(FileExists(dir + "/fails.csv"));
}

// The exception report may open while the user types into another window:
// the keys typed on for that window (letters, then Return, or Space) never
// send it, they close it; "Close" is its default button and has the keys.
TEST_F(WindowManagerRealInputTest, KeysTypedForAnotherWindowNeverSendTheExceptionReport) {
  std::vector<int> results;
  bool closeIsDefault = false, sendIsDefault = true;
  std::string typed;
  kxtest::TXRig rig;
  rig.Run(
      [&] {
        QMainWindow window;
        window.setObjectName("TypingWindow");
        auto* edit = new QLineEdit(&window);
        edit->setObjectName("edtTyping");
        window.setCentralWidget(edit);
        window.setGeometry(80, 80, 500, 200);
        window.show();
        edit->setFocus();
        for (int i = 0; i < 2; ++i) {
          TExceptionReportDlg report(&window);
          report.SetMessage("Raised while the user typed");
          closeIsDefault = report.findChild<QPushButton*>("CancelBtn")->isDefault();
          sendIsDefault = report.findChild<QPushButton*>("OKBtn")->isDefault();
          results.push_back(report.exec());
        }
        typed = edit->text().toStdString();
      },
      [&](kxtest::TXRig& r) {
        size_t round = 0;
        for (const char* key : {"Return", "space"}) {
          if (!r.WaitForWidget("ExceptionReportDlg")) return;
          if (!r.WaitFor("the report has the keys", [] {
                QWidget* report = kxtest::FindTopLevelChild("ExceptionReportDlg");
                return report && report->isActiveWindow();
              }))
            return;
          r.Type("abc");
          r.Shot(std::string("typed into the report, then ") + key);
          r.Key(key);
          ++round;
          r.WaitFor("the report closed", [&] { return results.size() == round; });
        }
      },
      60);
  EXPECT_TRUE(closeIsDefault);
  EXPECT_FALSE(sendIsDefault);
  EXPECT_EQ(results, (std::vector<int>{QDialog::Rejected, QDialog::Rejected}));
  EXPECT_EQ(typed, "");
}
