#pragma once
// Real-input window tests: an X server of this test process (Xvfb, started
// on first use; a window manager only when the suite starts one), real clicks and keys through xdotool, the
// clipboard through xclip, and a screenshot of every step, written under
// <build>/gui-shots/<suite>.<test>/ when the test fails (always when
// KESTRIX_KEEP_GUI_SHOTS is set). A modal dialog blocks real input to other
// windows here, which offscreen tests cannot see.
//
// The GUI thread runs the window as the program does (a modal exec(), an
// event loop); a script thread plays the user. Example:
// tests/ui/xvfb/RealInputTest.cpp.
//
//   static void SetUpTestSuite() { kxtest::StartXvfb(); kxtest::GuiApp(); }
//   TEST_F(..., ...) {
//     TSelectDestFileTypeDlg dlg;
//     kxtest::TXRig rig;
//     rig.Run([&] { ExecModal(dlg); },          // GUI thread
//             [&](kxtest::TXRig& r) {           // the user
//               r.Click("rgTargetFormat_6");
//               r.Click("btnNext");
//             });
//     EXPECT_EQ(dlg.GetDestType(), "Json");
//   }
//
// Windows are found by object name among every top-level window; a click
// goes to the middle of the visible widget. Another program's window is found
// by its title (WaitForWindow) and closed as a window manager closes it
// (CloseWindow sends WM_DELETE_WINDOW).
#include <sys/types.h>

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPoint>
#include <QThread>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace kxtest {

// Starts Xvfb once for this process and points DISPLAY and QT_QPA_PLATFORM
// (xcb) at it; call before the QApplication is made. Fails the test when it
// cannot start. The server ends with the process.
bool StartXvfb();
// The DISPLAY value of that server (":<n>").
std::string XDisplayName();
// Runs a window manager (openbox) on that server, as a desktop has one: it
// places windows away from 0,0 and reparents them into frames of its own,
// which a bare Xvfb never does. Call after StartXvfb and before the
// QApplication is made; returns once the manager runs (fails the test when
// it does not). It ends with the process.
bool StartWindowManager();

class TXRig {
public:
  TXRig();
  ~TXRig();
  TXRig(const TXRig&) = delete;
  TXRig& operator=(const TXRig&) = delete;

  // Runs the script on a thread of its own while the GUI thread runs gui;
  // returns when both have ended. When the script fails or the time is up,
  // every window is closed so that gui returns.
  void Run(const std::function<void()>& gui, const std::function<void(TXRig&)>& script, int timeoutSeconds = 40);

  // Runs f on the GUI thread and waits for its result.
  template <class F>
  auto OnGui(F f) -> decltype(f());

  // A visible widget of that name in any top-level window, once it is there;
  // null (and a failure) after the timeout.
  QWidget* WaitForWidget(const std::string& name, int timeoutMs = 10000);
  // Evaluates the condition on the GUI thread until it holds; false (and a
  // failure naming what) after the timeout.
  bool WaitFor(const std::string& what, const std::function<bool()>& condition, int timeoutMs = 10000);
  // A real left click in the middle of the named widget.
  void Click(const std::string& name);
  // A real left click at a point of the named widget (its own coordinates).
  void ClickAt(const std::string& name, int x, int y);
  // Opens a menu of the named menu bar and chooses an item, with real clicks:
  // ChooseMenu("MainMenu", {"Help", "Check Update"}); deeper paths open submenus.
  void ChooseMenu(const std::string& menuBar, const std::vector<std::string>& path);
  // Typed text and key chords ("Return", "ctrl+a") to the focused window.
  void Type(const std::string& text);
  void Key(const std::string& keys);
  // The clipboard's text (xclip).
  std::string Clipboard();
  void SetClipboard(const std::string& text);

  // Another program's window by its exact title; 0 after the timeout.
  unsigned long WaitForWindow(const std::string& title, int timeoutMs = 20000);
  // Sends WM_DELETE_WINDOW to the window, as a window manager does.
  void CloseWindow(unsigned long windowId);

  // A screenshot of the whole screen, kept under the label.
  void Shot(const std::string& label);
  // A picture of the test's own (a window's capture, a file it wrote), kept
  // with the screenshots under the label.
  void Keep(const std::string& label, const QImage& image);
  // Fails the test with the message (from any thread).
  void Fail(const std::string& message);

  // Runs a command and returns its output (stdout and stderr); the status in *status.
  static std::string Command(const std::string& command, int* status = nullptr);

private:
  void ClickGlobal(const std::string& what, QPoint global);
  void CloseAllWindows();
  void SaveShots();
  std::vector<std::pair<std::string, QImage>> FShots;
  bool FFailed = false;
};

template <class F>
auto TXRig::OnGui(F f) -> decltype(f()) {
  using R = decltype(f());
  QObject* app = QCoreApplication::instance();
  if (QThread::currentThread() == app->thread()) return f();  // already on the GUI thread
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), f, Qt::BlockingQueuedConnection);
  } else {
    R result{};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

// A program started in the background with extra environment variables.
class TProcess {
public:
  TProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
           const std::vector<std::string>& unsetEnv = {});
  ~TProcess();
  pid_t Pid() const { return FPid; }
  // The exit code once it ended; -1 when it is still running after the timeout
  // (or ended by a signal).
  int Wait(int timeoutMs);
  void Kill();

private:
  pid_t FPid = -1;
  bool FDone = false;
  int FCode = -1;
};

}  // namespace kxtest
