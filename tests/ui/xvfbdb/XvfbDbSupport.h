#pragma once
// Steps of the windowed program that the real-input tests against the
// sandbox share: the program started as a user starts it, the logon typed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/UPrompts.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/TestEnv.h"

class QWidget;
class TWizardHost;

namespace kxtest {

class TXRig;

// Prepares TKestrix::Instance()->Run() to run the windowed program (no
// parameters, no update check).
void StartWindowedProgram();
// Types the server, the port, the user, the password and (when not empty)
// the database into the logon dialog, then the steps before Connect (when
// set; false stops), clicks Connect and, when connect is set, waits for the
// dialog to close. False (a failure reported) when a step fails.
bool LogOnWithKeys(TXRig& r, const MysqlServer& s, int port, const std::string& database, bool connect = true,
                   const std::function<bool(TXRig&)>& beforeConnect = nullptr);
// On the logon dialog's SSH page, opened by a click on its tab: Use SSH
// Tunneling ticked, the gateway's host, port, user and password typed.
bool TypeSshTunnel(TXRig& r, const std::string& host, const std::string& port, const std::string& user,
                   const std::string& password);
// Closes the start-task dialog that follows the logon.
bool CloseStartTask(TXRig& r);
// A new query tab by the File menu's accelerators, its editor holding the
// keys; false (a failure reported) when it does not come.
bool OpenQueryWindowWithKeys(TXRig& r);
// A widget of that name in any top-level window (GUI thread only); null when none.
QWidget* FindTopLevelChild(const std::string& name);
// The wizard window shown (GUI thread only); null when none.
TWizardHost* WizardWindow();
// The caption of the wizard window shown, which names its page ("" when none).
std::string PageCaption();
// The texts in that column (1 the source column, 2 the destination column)
// of the ticked rows of the column map on the wizard's page shown, in the
// grid's order; {"(no column map)"} on a page without one (GUI thread only).
std::vector<std::string> TickedFieldRows(int column);
// Clicks the wizard's button (Close, Cancel) and waits for the wizard to
// close; a question, when one comes, is answered No (its screenshot kept
// under the label). False (a failure reported) when it stays open.
bool CloseWizard(TXRig& r, const std::string& button, const std::string& label);
// Next on the wizard's summary page (the run), until Close can be clicked
// (a screenshot kept under the label); false (a failure reported) when the
// run is not over within a minute.
bool RunFromSummary(TXRig& r, const std::string& label);
// Save Session on the run page, the file typed into its dialog and saved,
// then Close (which asks nothing after a save); false (a failure reported)
// when a step fails.
bool SaveSessionAndClose(TXRig& r, const std::string& file, const std::string& label);
// Shows the window and runs its events until done is set (GUI thread).
void ShowUntilDone(QWidget& window, const std::atomic<bool>& done);
// Opens a saved session with File > Open Session > menuItem ("Export Table
// To File Session" ...) and the file typed into its file dialog; false (a
// failure reported) unless its summary page shows.
bool OpenSessionFromMenu(TXRig& r, const std::string& menuItem, const std::string& file);

// The real message boxes, their texts counted (GUI thread only); what the
// desktop would open is kept instead.
class TCountedPrompts : public TPromptHandler {
public:
  int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                 TMsgDlgButtons defaultButton) override {
    Asked.push_back(text);
    return TPromptHandler::MessageDlg(text, type, buttons, defaultButton);
  }
  // No desktop program is started: what it would have opened is kept.
  bool ShellOpen(const std::string& target) override {
    Opened.push_back(target);
    return true;
  }
  std::vector<std::string> Asked;
  std::vector<std::string> Opened;
};

// A suite of real-input tests of the windowed program on a schema of the test
// server: the X server and its window manager start once for the suite; a
// test makes its schema anew (OpenFreshSchema) and gets a temporary folder,
// and RunProgram logs on with keys, runs the steps and ends with File > Exit.
class TLoggedOnProgramTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  void TearDown() override;
  // The schema dropped and made again, with a connection that uses it for
  // the test's tables; FServer and FDir set. Null, and the test skipped,
  // where there is no test server.
  std::unique_ptr<TUniConnection> OpenFreshSchema(const std::string& schema);
  // The windowed program, its message boxes counted in FPrompts: the user
  // logs on to the schema, the steps follow (false stops them), then File >
  // Exit; the program ends with 0.
  void RunProgram(const std::function<bool(TXRig&)>& steps, int seconds = 120);
  // The program (exe) run on the command line over the session file, without
  // a display, logged on to the schema with parameters; it ends with 0. Its
  // log is FDir/cmdline.log.
  void RunCommandLine(const std::string& exe, const std::string& session);

  MysqlServer FServer;
  std::string FSchema, FDir;
  TCountedPrompts FPrompts;
};

}  // namespace kxtest
