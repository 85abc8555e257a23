/*
 * Sets up and tears down the windowed side of the program. The start entry point checks for a
 * display, creates the application object and installs the windowed procedures: run, exception
 * report, update check, event pumping and batch-file dialog. The stop entry point clears those
 * procedures and destroys the application. TKxApplication catches exceptions that leave event
 * handlers and turns them into a message or an exception report. RunWindowedProgram keeps a
 * session manager installed as the save handler while the main form's event loop runs.
 */
#include "ui/forms/UPlexorinGUI.h"

#include <cstdlib>
#include <cstring>

#include "database/UUniSqlExecutor.h"
#include "engine/UConvertSession.h"
#include "engine/UIterativeConverter.h"
#include "engine/ULogonBatchFileCreator.h"
#include "foundation/UApp.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"
#include "foundation/USecretMask.h"
#include "foundation/forms/UBackgroundWork.h"
#include "foundation/forms/UExceptionReportDlg.h"
#include "foundation/forms/UNotifyUpdateDlg.h"
#include "foundation/forms/UPrompts.h"
#include "platform/db/Uni.h"
#include "ui/UConvertApp.h"
#include "ui/UKestrix.h"
#include "ui/UPlexorin.h"
#include "ui/forms/dialogs/ULogonBatchFileCreateDlg.h"
#include "ui/forms/dialogs/UProgramIcon.h"
#include "ui/forms/main/UMainForm.h"
#include "ui/forms/wizard/USessionManager.h"

namespace {

TMainFormCreator& MainFormCreator() {
  static TMainFormCreator creator;
  return creator;
}

// Secrets are masked first, then password literals in SQL text.
std::string MaskReportText(const std::string& text) { return TUniSqlExecutor::MaskPasswordLiterals(MaskSecrets(text)); }

std::unique_ptr<TKxApplication>& Application() {
  static std::unique_ptr<TKxApplication> app;
  return app;
}

}  // namespace

TKxApplication::TKxApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(TKestrix::ProductName);
  setWindowIcon(ProgramIcon());
}

// When the application's own handler throws, the first error is logged and the report is shown
// directly.
void TKxApplication::HandleUnhandled(const std::exception& e) {
  // A connection the server ended, or a server out of reach, is no fault of
  // the program: said in a message, never in the exception report (which
  // offers to send things off the machine).
  if (const auto* error = dynamic_cast<const EDatabaseError*>(&e); error && IsConnectionFailure(error->ErrorCode)) {
    TLog::Global()->Warn(e.what());
    MessageDlg(ConnectionFailureText(*error), mtError, mbOK);
    return;
  }
  try {
    TApp::Instance()->HandleException(nullptr, e);
  } catch (const std::exception&) {
    TLog::Global()->Error(e.what());
    ShowExceptionReport(e.what());
  }
}

// No exception leaves notify. A caught exception is reported and the event counts as not handled;
// non-standard exceptions are wrapped as "Unknown exception".
bool TKxApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    HandleUnhandled(e);
  } catch (...) {
    HandleUnhandled(Exception("Unknown exception"));
  }
  return false;
}

// Connection-ending codes get the reconnect text; every other connection failure is reported as
// unreachable.
std::string ConnectionFailureText(const EDatabaseError& error) {
  if (EndsConnection(error.ErrorCode))
    return std::string("The server ended the program's connection to it (") + error.what() +
           "). A new connection is opened when one is next needed.";
  return std::string("The server could not be reached: ") + error.what();
}

void SetMainFormCreator(TMainFormCreator creator) { MainFormCreator() = std::move(creator); }

int RunWindowedProgram() {
  QApplication::setApplicationName(TKestrix::ProductName);
  auto& create = MainFormCreator();
  // The wizards save their sessions through the session manager, which
  // offers the application's batch-file dialog after a save.
  TBatchFileCreator* creator = nullptr;
  // GetBatchFileCreator may raise; creator then stays null and the session manager works without
  // one.
  try {
    if (auto* app = dynamic_cast<TConvertApp*>(TApp::Instance())) creator = app->GetBatchFileCreator();
  } catch (const Exception&) {
    // a windowed run without a conversion program saves without batch files
  }
  TSessionManager sessionManager(creator);
  SetSessionSaveHandler(&sessionManager);
  // A creator set through SetMainFormCreator takes the place of TMainForm::Create.
  std::unique_ptr<QWidget> mainForm = create ? create() : TMainForm::Create();
  mainForm->show();
  mainForm->activateWindow();  // also where no window manager hands out the focus
  const int code = QApplication::exec();
  // The main form goes first, while the session manager still exists, and only then is the save
  // handler cleared.
  mainForm.reset();
  SetSessionSaveHandler(nullptr);
  return code;
}

void InstallWindowedProgram() {
  SetReportTextFilter(MaskReportText);
  InstallExceptionReport();
  SetStartUpdateCheckProc([] { TNotifyUpdateDlg::NotifyUpdate(); });
  SetProcessPendingMessagesProc(ProcessPendingEventsNowAndThen);
  SetRunGUIProc(RunWindowedProgram);
  InstallBatchFileDialog();
}

extern "C" int kestrix_gui_start(int* argc, char** argv, char* error, unsigned long errorSize) {
  // Copies at most errorSize - 1 characters and always ends the buffer with a NUL. For example,
  // errorSize 16 keeps 15 characters. Returns 1.
  auto fail = [&](const std::string& message) {
    if (error && errorSize > 0) {
      std::strncpy(error, message.c_str(), errorSize - 1);
      error[errorSize - 1] = '\0';
    }
    return 1;
  };
  auto isSet = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  // Without any of these three variables no window can open, so the check comes before the
  // application object exists.
  if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
    return fail(
        "No display to open a window on (DISPLAY is not set). Give parameters for a run without a "
        "window, for example: session=<session file> logfile=<log file>");
  try {
    // argc is passed by reference to the caller's variable, which must outlive the application
    // object.
    Application() = std::make_unique<TKxApplication>(*argc, argv);
    InstallWindowedProgram();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return 0;
}

// The update notifier is shut down first, then every installed procedure is cleared, and the
// application object is destroyed last.
extern "C" void kestrix_gui_stop() {
  TNotifyUpdateDlg::Shutdown();
  SetRunGUIProc(nullptr);
  SetShowExceptionReportProc(nullptr);
  SetStartUpdateCheckProc(nullptr);
  SetProcessPendingMessagesProc(nullptr);
  SetShowBatchFileDialogProc(nullptr);
  Application().reset();
}
