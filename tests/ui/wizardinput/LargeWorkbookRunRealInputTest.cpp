// A run that adds rows to a workbook of a million rows, started with real
// clicks in the windowed program under a window manager (openbox): while the
// workbook is read before the rows start, the page says so, its busy bar
// moves, and the window paints, lays out a resize and takes clicks. Stop
// during the read gives it up at once and ends the run with the workbook as it
// was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/forms/UWizardDlg.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UPrompts.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/UKestrix.h"
#include "ui/forms/wizard/UProgressConvertOutputer.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

constexpr const char* kSchema = "kx_large_append";
constexpr int kBookRows = 1000000;

using kxtest::WizardWindow;

template <class T>
T* OnPage(const char* name) {
  TWizardHost* host = WizardWindow();
  return host && host->CurrentPage() ? host->CurrentPage()->findChild<T*>(name) : nullptr;
}

QImage WizardOnScreen() {
  TWizardHost* host = WizardWindow();
  const QRect frame(host->mapToGlobal(QPoint(0, 0)), host->size());
  return QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

// The mean difference of two pictures of one size per colour channel; 255
// when their sizes differ.
double MeanDifference(QImage a, QImage b) {
  if (a.size() != b.size() || a.isNull()) return 255;
  a = a.convertToFormat(QImage::Format_RGB888);
  b = b.convertToFormat(QImage::Format_RGB888);
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* p = a.constScanLine(y);
    const uchar* q = b.constScanLine(y);
    for (int x = 0; x < 3 * a.width(); ++x) sum += std::abs(int(p[x]) - int(q[x]));
  }
  return sum / (double(a.width()) * a.height() * 3);
}

std::string Notice() {
  auto* label = OnPage<QLabel>("lblNotify");
  return label ? label->text().toStdString() : std::string();
}

// The page's buttons come back when the run is over (Stop alone turns Close on).
bool RunOver() {
  auto* back = OnPage<QPushButton>("btnBack");
  auto* close = OnPage<QPushButton>("btnClose");
  return back && close && close->isVisible() && back->isEnabled() && close->isEnabled();
}

struct TFileState {
  dev_t Dev = 0;
  ino_t Ino = 0;
  off_t Size = 0;
  timespec Mtime{};
  bool operator==(const TFileState& o) const {
    return Dev == o.Dev && Ino == o.Ino && Size == o.Size && Mtime.tv_sec == o.Mtime.tv_sec &&
           Mtime.tv_nsec == o.Mtime.tv_nsec;
  }
};

TFileState StateOf(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

class LargeWorkbookRunRealInputTest : public kxtest::TLoggedOnProgramTest {
protected:
  void SetUp() override {
    auto c = OpenFreshSchema(kSchema);
    if (!c) return;
    c->ExecSQL("create table items (id int primary key, name varchar(20), qty int)");
    c->ExecSQL("insert into items values (1, 'one', 10), (2, 'two', 20), (3, 'three', 30)");
    FBook = FDir + "/big.xlsx";
    std::string output;
    ASSERT_EQ(kxtest::RunCommand(
                  std::string(KX_MAKE_LARGE_WORKBOOK) + " '" + FBook + "' Big " + std::to_string(kBookRows), &output),
              0)
        << output;
    FSession = FDir + "/items.uld";
    kxtest::WriteFile(FSession,
                      "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\nSourceSchema=" +
                          std::string(kSchema) + "\nSourceTable=items\nDestFile=" + FBook +
                          "\nSheetName=Big\nSaveType=Append\nRecordLimit=1048576\nReplaceExistFile=0\n"
                          "LoadRowsType=All\nErrorsToAllow=50\n");
  }

  // The program runs, the session is opened from File > Open Session, and its
  // run started with Next; steps play the user from there until the run is
  // over, then Close (which asks nothing) and File > Exit.
  void RunSession(const std::function<bool(kxtest::TXRig&)>& steps) {
    RunProgram(
        [&](kxtest::TXRig& r) {
          if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", FSession)) return false;
          r.Click("btnNext");
          if (!steps(r)) return false;
          if (!r.WaitFor(
                  "the run over", [] { return RunOver(); }, 120000))
            return false;
          FMemo = r.OnGui([] { return OnPage<QPlainTextEdit>("memOutput")->toPlainText().toStdString(); });
          FStatus = r.OnGui([] { return OnPage<QLabel>("lblMessage")->text().toStdString(); });
          r.Shot("run over");
          r.Click("btnClose");
          r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
          return true;
        },
        240);
  }

  // Asks the window on its thread, timing how long it takes to answer.
  bool Ask(kxtest::TXRig& r, const std::function<bool()>& question) {
    const auto asked = std::chrono::steady_clock::now();
    const bool answer = r.OnGui(question);
    FSlowestAnswerMs = std::max(
        FSlowestAnswerMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
    return answer;
  }
  // Asks every 50 ms until the answer is yes (at most a minute); false (a
  // failure reported) when it never is.
  bool AskUntil(kxtest::TXRig& r, const std::string& what, const std::function<bool()>& question) {
    for (int i = 0; i < 1200; ++i) {
      if (Ask(r, question)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    r.Fail("never came: " + what);
    return false;
  }
  bool Reading(kxtest::TXRig& r) {
    const std::string notice = ReadingTargetNotice(FBook);
    return Ask(r, [&] { return Notice() == notice; });
  }
  bool WaitForReading(kxtest::TXRig& r) {
    const std::string notice = ReadingTargetNotice(FBook);
    return AskUntil(r, "the workbook being read", [&] { return Notice() == notice; });
  }

  std::string Listing() {
    std::string output;
    kxtest::RunCommand("ls -A '" + FDir + "'", &output);
    return output;
  }

  std::string FBook, FSession, FMemo, FStatus;
  // The longest the window took to answer the test.
  double FSlowestAnswerMs = 0;
};

}  // namespace

TEST_F(LargeWorkbookRunRealInputTest, TheWorkbookIsReadWhileTheWindowPaintsAndLaysOut) {
  bool sawReading = false, busy = false, stopOn = false, readingAfterShots = false, readingAfterResize = false;
  QImage first, later;
  double layoutMs = -1;
  RunSession([&](kxtest::TXRig& r) {
    if (!WaitForReading(r)) return false;
    sawReading = true;
    busy = r.OnGui([] { return OnPage<QProgressBar>("pbConvert")->maximum() == 0; });
    stopOn = r.OnGui([] { return OnPage<QPushButton>("btnStop")->isEnabled(); });
    first = r.OnGui(WizardOnScreen);
    r.Keep("reading", first);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    later = r.OnGui(WizardOnScreen);
    r.Keep("still reading", later);
    readingAfterShots = Reading(r);
    // A resize the window manager hands on is laid out: the output grows with the window.
    const auto [window, width, height, memoWidth] = r.OnGui([] {
      TWizardHost* host = WizardWindow();
      return std::make_tuple(host->winId(), host->width(), host->height(),
                             OnPage<QPlainTextEdit>("memOutput")->width());
    });
    const auto resized = std::chrono::steady_clock::now();
    kxtest::TXRig::Command("xdotool windowsize " + std::to_string(window) + " " + std::to_string(width + 160) + " " +
                           std::to_string(height + 40));
    if (r.WaitFor("the resize laid out",
                  [&, memoWidth = memoWidth] { return OnPage<QPlainTextEdit>("memOutput")->width() > memoWidth; }))
      layoutMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - resized).count();
    readingAfterResize = Reading(r);
    r.Shot("resized while reading");
    // The window answers until the run is over: the rest of the read, the
    // rows, the workbook written.
    return AskUntil(r, "the run over", RunOver);
  });
  ASSERT_TRUE(sawReading);
  EXPECT_TRUE(busy);
  EXPECT_TRUE(stopOn);
  // The read goes on for seconds: both pictures and the resize fall inside it.
  EXPECT_TRUE(readingAfterShots);
  EXPECT_TRUE(readingAfterResize);
  EXPECT_GT(MeanDifference(first, later), 0.0);
  EXPECT_LT(FSlowestAnswerMs, 1000.0);
  EXPECT_GE(layoutMs, 0.0);
  EXPECT_LT(layoutMs, 1000.0);
  EXPECT_NE(FMemo.find("Total Convert Records: 3"), std::string::npos) << FMemo;
  EXPECT_EQ(FStatus.rfind("3 records,    Elapsed: ", 0), 0u) << FStatus;
  EXPECT_EQ(FPrompts.Asked, std::vector<std::string>{});
  // The rows stand below the million rows of the sheet.
  const std::string script = FDir + "/last_rows.py";
  kxtest::WriteFile(script,
                    "import re, sys, zipfile\n"
                    "z = zipfile.ZipFile(sys.argv[1])\n"
                    "tail = b''\n"
                    "with z.open('xl/worksheets/sheet1.xml') as f:\n"
                    "    for chunk in iter(lambda: f.read(1 << 20), b''):\n"
                    "        tail = (tail + chunk)[-8192:]\n"
                    "print(re.findall(rb'<row r=\"(\\d+)\"', tail)[-4:])\n");
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + script + "' '" + FBook + "'", &output), 0) << output;
  EXPECT_EQ(output, "[b'1000001', b'1000002', b'1000003', b'1000004']\n");
}

TEST_F(LargeWorkbookRunRealInputTest, StopDuringTheReadLeavesTheWorkbookAsItWas) {
  const TFileState before = StateOf(FBook);
  const std::string listing = Listing();
  bool sawReading = false;
  double stopMs = -1;
  RunSession([&](kxtest::TXRig& r) {
    if (!WaitForReading(r)) return false;
    sawReading = true;
    r.Shot("reading");
    r.Click("btnStop");
    const auto stopped = std::chrono::steady_clock::now();
    if (!AskUntil(r, "the run over", RunOver)) return false;
    stopMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopped).count();
    return true;
  });
  ASSERT_TRUE(sawReading);
  // The read is given up: the run ends long before the read would have.
  EXPECT_GE(stopMs, 0.0);
  EXPECT_LT(stopMs, 1000.0);
  EXPECT_NE(FMemo.find("Stopped: the target was left as it was."), std::string::npos) << FMemo;
  EXPECT_NE(FMemo.find("Total Convert Records: 0"), std::string::npos) << FMemo;
  EXPECT_EQ(FStatus.rfind("Stopped after 0 records,    Elapsed: ", 0), 0u) << FStatus;
  EXPECT_LT(FSlowestAnswerMs, 1000.0);
  EXPECT_TRUE(StateOf(FBook) == before);
  EXPECT_EQ(Listing(), listing);
}
