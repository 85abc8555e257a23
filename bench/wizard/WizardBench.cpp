// The run of a saved session from the wizard, as the window runs it: the
// session opened into the wizard (its summary page), Next pressed, the rows
// exported with the run page showing them (offscreen), the wizard closed.
// Prints the seconds from Next to the end of the run and the rows written.
//   kx_bench_wizard <session file>
// With --runs N the window runs the session N times (Back to the summary
// page, Next again), and prints for each run its seconds, the peak resident
// memory of the process during it (the high-water mark reset just before the
// run) and the resident memory of the idle window after it.
//   kx_bench_wizard --runs N <session file>
// With --wizards N the same, each run in a wizard of its own opened on the
// session (and closed after the run), as the main window opens it again.
//   kx_bench_wizard --wizards N <session file>
// With --opens N the session is opened into a wizard N times and the wizard
// cancelled on its summary page; printed for each: the resident memory
// before the open, once the wizard shows (and a workbook named as the
// target has been read for the Excel page), and after the Cancel.
//   kx_bench_wizard --opens N <session file>
// The server comes from KESTRIX_TEST_MYSQL_HOST/PORT/USER/PASSWORD (the
// session names its own schema); QT_QPA_PLATFORM is "offscreen" unless set.
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UIterativeConverter.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/forms/UBackgroundWork.h"
#include "foundation/forms/UPrompts.h"
#include "ui/UPlexorinSessionObjectFactory.h"
#include "ui/forms/UPlexorinGUI.h"
#include "ui/forms/wizard/UConvertWizard.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The wizard's window runs for real; its questions are answered No.
class TBenchPrompts : public TPromptHandler {
public:
  int MessageDlg(const std::string& text, TMsgDlgType, TMsgDlgButtons buttons, TMsgDlgButtons) override {
    std::fprintf(stderr, "asked: %s\n", text.c_str());
    return (buttons & mbNo) ? mrNo : mrOk;
  }
};

// A field of /proc/self/status in MB.
double StatusMB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::atof(line.c_str() + n + 1) / 1024;
  return 0;
}

// The bytes of the heap in use by the program's allocations, in MB.
double HeapMB() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / 1048576;
}

// The high-water mark of the resident memory starts again from now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The window's events for a while: what the end of a run or a close leaves
// to the event loop is done.
void Idle(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// True while a page of the wizard reads a workbook (its busy bar shown).
bool Reading(QWidget* host) {
  for (QWidget* bar : host->findChildren<QWidget*>("pbReading"))
    if (!bar->isHidden()) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 0, opens = 0;
  bool fresh = false;
  if (argc == 4 && std::strcmp(argv[1], "--runs") == 0) runs = std::atoi(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--wizards") == 0) runs = std::atoi(argv[2]), fresh = true;
  if (argc == 4 && std::strcmp(argv[1], "--opens") == 0) opens = std::atoi(argv[2]);
  if (argc != 2 && runs < 1 && opens < 1) {
    std::fprintf(stderr, "usage: kx_bench_wizard [--runs N | --wizards N | --opens N] <session file>\n");
    return 2;
  }
  const std::string session = argv[argc - 1];
  if (Env("QT_QPA_PLATFORM").empty()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TKxApplication app(argc, argv);
  // The record loop lets the window answer, as the windowed program has it.
  SetProcessPendingMessagesProc(ProcessPendingEventsNowAndThen);

  TDBObjectFactory db("Mysql");
  TStringList params;
  params.Add("mysql_server=" + Env("KESTRIX_TEST_MYSQL_HOST"));
  params.Add("mysql_port=" + Env("KESTRIX_TEST_MYSQL_PORT"));
  params.Add("mysql_username=" + Env("KESTRIX_TEST_MYSQL_USER"));
  params.Add("mysql_password=" + Env("KESTRIX_TEST_MYSQL_PASSWORD"));
  if (!db.GetDBLogon()->LogonFromCmdLine(params)) {
    std::fprintf(stderr, "logon failed\n");
    return 1;
  }
  TDBConvertObjectFactory convert;
  convert.SetConnection(db.GetConnection());
  SourceDBObjectFactory = &db;
  SourceDBConvertObjectFactory = &convert;
  auto sessions = TConvertSessionObjectFactory::Create<TPlexorinSessionObjectFactory>();
  CurrentSessionObjectFactory = sessions.get();
  TBenchPrompts prompts;
  SetPromptHandler(&prompts);

  std::unique_ptr<TConvertTypeOptions> type = TConvertTypeOptions::CreateFromSessionFile(session);
  auto finish = [&](int code) {
    CurrentSessionObjectFactory = nullptr;
    SourceDBObjectFactory = nullptr;
    SourceDBConvertObjectFactory = nullptr;
    SetPromptHandler(nullptr);
    return code;
  };

  if (opens > 0) {
    for (int n = 1; n <= opens; ++n) {
      Idle(200);
      const double before = StatusMB("VmRSS");
      double shown = 0;
      std::unique_ptr<TConvertWizard> wizard = CurrentFactory().NewWizard<TConvertWizard>(type.get());
      QTimer ready;
      const auto opened = std::chrono::steady_clock::now();
      QObject::connect(&ready, &QTimer::timeout, wizard->Host(), [&] {
        TWizardDlg* summary = wizard->Host()->CurrentPage();
        if (!wizard->Host()->isVisible() || !summary || !summary->findChild<QWidget*>("memSummary")) return;
        // A read shows its busy bar once it has lasted a moment.
        if (std::chrono::steady_clock::now() - opened < std::chrono::milliseconds(500) || Reading(wizard->Host()))
          return;
        ready.stop();
        Idle(200);
        shown = StatusMB("VmRSS");
        summary->findChild<QPushButton*>("btnCancel")->click();
      });
      ready.start(10);
      wizard->LoadSessionFile(session);
      wizard.reset();
      Idle(200);
      std::printf("open %d: before %.0f MB  shown %.0f MB  after Cancel %.0f MB (heap in use %.0f MB)\n", n, before,
                  shown, StatusMB("VmRSS"), HeapMB());
      std::fflush(stdout);
    }
    return finish(0);
  }

  if (runs > 0) {
    int done = 0;
    bool failed = false;
    // One run from the summary page shown: Next, the run to its end, the
    // window idle a moment; its figures printed.
    auto runOnce = [&](TConvertWizard& wizard) {
      TWizardDlg* page = wizard.Host()->CurrentPage();
      Idle(300);
      const double start = StatusMB("VmRSS");
      ResetPeak();
      const auto begun = std::chrono::steady_clock::now();
      page->findChild<QPushButton*>("btnNext")->click();
      TWizardDlg* run = wizard.Host()->CurrentPage();
      QPushButton* close = run->findChild<QPushButton*>("btnClose");
      while (wizard.IsRunning() || !close->isEnabled()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
      const double peak = StatusMB("VmHWM");
      const std::string text = run->findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString();
      const std::size_t total = text.find("Total Convert Records: ");
      failed = total == std::string::npos;
      Idle(1000);
      ++done;
      std::printf(
          "run %d: %.3f s  before %.0f MB  peak %.0f MB (+%.0f)  idle after %.0f MB (heap in use %.0f MB)  %s\n", done,
          seconds, start, peak, peak - start, StatusMB("VmRSS"), HeapMB(),
          failed ? "(no total)" : text.substr(total, text.find('\n', total) - total).c_str());
      std::fflush(stdout);
    };
    while (done < runs && !failed) {
      std::unique_ptr<TConvertWizard> wizard = CurrentFactory().NewWizard<TConvertWizard>(type.get());
      QTimer ready;
      QObject::connect(&ready, &QTimer::timeout, wizard->Host(), [&] {
        TWizardDlg* summary = wizard->Host()->CurrentPage();
        if (!wizard->Host()->isVisible() || !summary || !summary->findChild<QWidget*>("memSummary") ||
            Reading(wizard->Host()))
          return;
        ready.stop();
        for (;;) {
          runOnce(*wizard);
          if (fresh || done >= runs || failed) break;
          wizard->Host()->CurrentPage()->findChild<QPushButton*>("btnBack")->click();
        }
        wizard->Host()->CurrentPage()->findChild<QPushButton*>("btnClose")->click();
      });
      ready.start(10);
      wizard->LoadSessionFile(session);
      wizard.reset();
    }
    return finish(failed || done < runs ? 1 : 0);
  }

  std::unique_ptr<TConvertWizard> wizard = CurrentFactory().NewWizard<TConvertWizard>(type.get());
  double seconds = 0;
  std::string output;
  // Next once the session is loaded (on a worker, the window's events going
  // on meanwhile) and its summary page shows.
  QTimer ready;
  QObject::connect(&ready, &QTimer::timeout, wizard->Host(), [&] {
    TWizardDlg* summary = wizard->Host()->CurrentPage();
    if (!wizard->Host()->isVisible() || !summary || !summary->findChild<QWidget*>("memSummary")) return;
    ready.stop();
    const auto start = std::chrono::steady_clock::now();
    summary->findChild<QPushButton*>("btnNext")->click();
    // The run ends inside the click, or (when it goes on in the background)
    // once the page's Close is given back.
    QPushButton* close = wizard->Host()->CurrentPage()->findChild<QPushButton*>("btnClose");
    while (wizard->IsRunning() || !close->isEnabled()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    output = wizard->Host()->CurrentPage()->findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString();
    close->click();
  });
  ready.start(10);
  wizard->LoadSessionFile(session);
  const size_t total = output.find("Total Convert Records: ");
  std::printf(
      "%.3f s  %s\n", seconds,
      total == std::string::npos ? "(no total)" : output.substr(total, output.find('\n', total) - total).c_str());
  wizard.reset();
  return finish(total == std::string::npos ? 1 : 0);
}
