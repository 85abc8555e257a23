// The run of a saved session from the wizard, as the window runs it: the
// session opened into the wizard (its summary page), Next pressed, the rows
// exported with the run page showing them (offscreen), the wizard closed.
// Prints the seconds from Next to the end of the run and the rows written.
//   kx_bench_wizard <session file>
// The server comes from KESTRIX_TEST_MYSQL_HOST/PORT/USER/PASSWORD (the
// session names its own schema); QT_QPA_PLATFORM is "offscreen" unless set.
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kx_bench_wizard <session file>\n");
    return 2;
  }
  const std::string session = argv[1];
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
  CurrentSessionObjectFactory = nullptr;
  SourceDBObjectFactory = nullptr;
  SourceDBConvertObjectFactory = nullptr;
  SetPromptHandler(nullptr);
  return total == std::string::npos ? 1 : 0;
}
