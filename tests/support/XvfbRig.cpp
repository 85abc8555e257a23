/*
 * Runs window tests against a real X server. StartXvfb and StartWindowManager fork Xvfb and
 * openbox, whose pids live in function-local statics that kill and reap them at exit; StartXvfb
 * must come before the QApplication is made, since it points DISPLAY and the Qt platform at the
 * new server. TXRig::Run runs the form's code on the calling thread and the script on a second
 * "user" thread. The script drives the pointer, keyboard and clipboard through xdotool, xclip and
 * the KX_XWM_SCRIPT script, and passes widget queries to OnGui. Screenshots are collected as the
 * script goes and written only on failure or on request. A watchdog and a grace period close
 * leftover windows, with TClosingPrompts answering what those windows ask. TProcess spawns another
 * program with an edited environment and waits for it or kills it.
 */
#include "tests/support/XvfbRig.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "foundation/forms/UPrompts.h"

// Declared for TProcess, which copies the environment of this process.
extern char** environ;

namespace kxtest {

namespace {

// The X server of this process; stopped when the process ends (after the
// QApplication, which is made later and so destroyed earlier).
struct TXvfb {
  // -1 means not running. The Start functions test Pid > 0 so that a second call does nothing.
  pid_t Pid = -1;
  std::string Display;
  ~TXvfb() {
    if (Pid > 0) {
      // SIGTERM, then a blocking waitpid, so the child is reaped before this process ends.
      kill(Pid, SIGTERM);
      int status = 0;
      waitpid(Pid, &status, 0);
    }
  }
};

TXvfb& Xvfb() {
  static TXvfb server;
  return server;
}

// The window manager on it; made after the server, so ended before it.
TXvfb& WindowManager() {
  static TXvfb manager;
  return manager;
}

// Quotes for sh: each ' becomes '\'' inside single quotes, so it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Names the screenshot folder "Suite.Test", or "rig" outside a running test.
std::string TestId() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : "rig";
}

// Only visible top-level windows and their visible descendants count, so a hidden widget of the
// same name is passed over. The first match in topLevelWidgets order wins.
QWidget* FindVisible(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (top->objectName() == name) return top;
    for (QWidget* w : top->findChildren<QWidget*>(name))
      if (w->isVisible()) return w;
  }
  return nullptr;
}

}  // namespace

bool StartXvfb() {
  TXvfb& x = Xvfb();
  if (x.Pid > 0) return true;
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return false;
  }
  // With -displayfd, Xvfb chooses a free display number and writes it to this inherited
  // descriptor.
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb",        "-displayfd", fd,    "-screen", "0",
                                   "1280x800x24", "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The server ends with this process even when it crashes, and keeps none of
  // its output open (a test runner waits for the end of that output).
  x.Pid = fork();
  if (x.Pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(fds[0]);
    execvp("Xvfb", argv.data());
    // Reached only if exec failed. _exit skips this process's atexit handlers and does not flush
    // the stdio buffers it inherited.
    _exit(127);
  }
  // The parent closes its write end, so fgets sees end-of-file when Xvfb ends without writing
  // instead of blocking for ever.
  close(fds[1]);
  if (x.Pid < 0) {
    close(fds[0]);
    x.Pid = -1;
    ADD_FAILURE() << "Xvfb could not be started";
    return false;
  }
  FILE* in = fdopen(fds[0], "r");
  char line[64] = {0};
  // fgets waits until Xvfb has written its display number.
  const bool ok = in && fgets(line, sizeof line, in);
  if (in) fclose(in);
  if (!ok) {
    ADD_FAILURE() << "Xvfb did not name its display";
    return false;
  }
  // atoi reads the leading number, so "99\n" gives ":99".
  x.Display = ":" + std::to_string(std::atoi(line));
  setenv("DISPLAY", x.Display.c_str(), 1);
  // Overrides the offscreen platform TestMain set and drops WAYLAND_DISPLAY, so a QApplication
  // made after this connects to the new server.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  return true;
}

std::string XDisplayName() { return Xvfb().Display; }

bool StartWindowManager() {
  TXvfb& wm = WindowManager();
  if (wm.Pid > 0) return true;
  // openbox needs the DISPLAY that only StartXvfb sets.
  if (Xvfb().Pid <= 0) {
    ADD_FAILURE() << "start Xvfb before the window manager";
    return false;
  }
  wm.Pid = fork();
  if (wm.Pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    // No session manager: it would only be looked for and not found.
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (wm.Pid < 0) {
    wm.Pid = -1;
    ADD_FAILURE() << "openbox could not be started";
    return false;
  }
  // Readiness is polled up to 100 times, 100 ms apart (about 10 s). Exit status 0 from the
  // script's "managed" check ends the wait.
  const std::string managed = "/usr/bin/python3 " + ShellQuote(KX_XWM_SCRIPT) + " managed";
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    // WNOHANG only checks whether openbox has already ended, without blocking.
    if (waitpid(wm.Pid, &status, WNOHANG) == wm.Pid) {
      wm.Pid = -1;
      ADD_FAILURE() << "openbox ended at its start";
      return false;
    }
    if (std::system(managed.c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "openbox did not take the display";
  return false;
}

TXRig::TXRig() = default;

// Saving on destruction keeps the pictures even for a failure recorded after Run returned.
TXRig::~TXRig() { SaveShots(); }

// Like RunCommand, but it returns the merged output and reports the status through the pointer.
// The status is -1 when popen fails or the command ended by a signal.
std::string TXRig::Command(const std::string& command, int* status) {
  std::string cmd = command + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return {};
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  const int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return text;
}

void TXRig::Fail(const std::string& message) {
  // FFailed lets the rig's own failures count in Run and SaveShots alongside HasFailure.
  FFailed = true;
  ADD_FAILURE() << message;
}

void TXRig::Shot(const std::string& label) {
  QImage image = OnGui([] {
    QScreen* screen = QGuiApplication::primaryScreen();
    // grabWindow(0) takes the whole screen. Without a screen a null image is still stored under
    // the label.
    return screen ? screen->grabWindow(0).toImage() : QImage();
  });
  FShots.emplace_back(label, image);
}

void TXRig::Keep(const std::string& label, const QImage& image) { FShots.emplace_back(label, image); }

void TXRig::SaveShots() {
  // A passing test writes nothing unless KESTRIX_KEEP_GUI_SHOTS is set.
  if (!FFailed && !::testing::Test::HasFailure() && !std::getenv("KESTRIX_KEEP_GUI_SHOTS")) return;
  const std::string dir = std::string(KX_GUI_SHOTS_DIR) + "/" + TestId();
  std::filesystem::create_directories(dir);
  for (size_t i = 0; i < FShots.size(); ++i) {
    std::string label = FShots[i].first;
    for (char& c : label)
      if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    char index[24];
    // A two-digit, 1-based index keeps files in capture order, as in "01-typed.png" and
    // "02-key_ctrl_s.png".
    std::snprintf(index, sizeof index, "%02zu", i + 1);
    FShots[i].second.save(QString::fromStdString(dir + "/" + index + "-" + label + ".png"));
  }
  std::fprintf(stderr, "screenshots: %s\n", dir.c_str());
}

namespace {
// While a failed test's windows are closed, what they ask (a query window's
// "Save changes?") is answered No and no further dialog opens.
class TClosingPrompts : public TPromptHandler {
public:
  // Answers No where the buttons offer it, else Cancel. A Yes/No/Cancel save question gets No.
  int MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons buttons, TMsgDlgButtons) override {
    return (buttons & mbNo) ? mrNo : mrCancel;
  }
  int ExecModal(QDialog&) override { return QDialog::Rejected; }
};

void CloseEveryWindow() {
  TClosingPrompts closing;
  // The handler in place before, such as a test's TScriptedPrompts, is put back after the windows
  // are closed.
  TPromptHandler* previous = &PromptHandler();
  SetPromptHandler(&closing);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    // Rejected first, so a dialog running its own loop ends with Rejected before close().
    if (auto* dialog = qobject_cast<QDialog*>(top)) dialog->reject();
    top->close();
  }
  SetPromptHandler(previous);
}
}  // namespace

void TXRig::CloseAllWindows() {
  OnGui([] { CloseEveryWindow(); });
}

// gui() runs on this thread and the script on the user thread. After gui() returns, this thread
// keeps handling events until the script thread has finished its cleanup.
void TXRig::Run(const std::function<void()>& gui, const std::function<void(TXRig&)>& script, int timeoutSeconds) {
  std::atomic<bool> scriptDone{false};
  std::atomic<bool> guiDone{false};
  std::thread user([&] {
    script(*this);
    // On failure the screen is captured and saved, then every window is closed so that gui() can
    // return.
    if (FFailed || ::testing::Test::HasFailure()) {
      Shot("failure");
      SaveShots();
      CloseAllWindows();
    }
    // A window the script left open is closed after a grace period.
    for (int i = 0; i < 50 && !guiDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The grace period is 50 × 100 ms, which is 5 s, for gui() to return after the script ends.
    if (!guiDone) {
      Fail("the window was still open after the script ended");
      Shot("left open");
      CloseAllWindows();
    }
    scriptDone = true;
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // The timer fires inside gui()'s event handling on this thread, so it calls CloseEveryWindow
  // directly. The limit is timeoutSeconds × 1000 ms, so 60 gives 60000.
  QObject::connect(&watchdog, &QTimer::timeout, [this] {
    Fail("timed out");
    CloseEveryWindow();
  });
  watchdog.start(timeoutSeconds * 1000);
  gui();
  guiDone = true;
  while (!scriptDone) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // Stopped only after the script is done, so the watchdog also covers the script's cleanup.
  watchdog.stop();
  user.join();
}

QWidget* TXRig::WaitForWidget(const std::string& name, int timeoutMs) {
  const QString q = QString::fromStdString(name);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Polls every 50 ms until the deadline, asking FindVisible through OnGui each time.
  while (std::chrono::steady_clock::now() < end) {
    QWidget* w = OnGui([&] { return FindVisible(q); });
    if (w) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Fail("no visible widget " + name);
  return nullptr;
}

bool TXRig::WaitFor(const std::string& what, const std::function<bool()>& condition, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    // The condition is asked through OnGui at each 50 ms poll.
    if (OnGui([&] { return condition(); })) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Fail("waited in vain for: " + what);
  return false;
}

void TXRig::ClickGlobal(const std::string& what, QPoint global) {
  Shot("before click " + what);
  int status = 0;
  const std::string x = std::to_string(global.x()), y = std::to_string(global.y());
  // "mousemove --sync" waits for the pointer to move, which it never does when
  // it is already there (a second click on the same button).
  const bool there = Command("xdotool getmouselocation --shell").find("X=" + x + "\nY=" + y + "\n") == 0;
  // When the pointer is already on the spot, it only clicks, avoiding the "--sync" wait described
  // above.
  const std::string out = Command(there ? "xdotool click 1" : "xdotool mousemove --sync " + x + " " + y + " click 1",
                                  &status);
  if (status != 0) Fail("xdotool click on " + what + ": " + out);
}

void TXRig::ClickAt(const std::string& name, int x, int y) {
  QWidget* w = WaitForWidget(name);
  if (!w) return;
  // Let the window settle (mapped, laid out) before the pointer goes there.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // x and y are in the widget's own coordinates and are mapped to screen coordinates for xdotool.
  ClickGlobal(name, OnGui([&] { return w->mapToGlobal(QPoint(x, y)); }));
}

void TXRig::ChooseMenu(const std::string& menuBar, const std::vector<std::string>& path) {
  auto* bar = qobject_cast<QMenuBar*>(WaitForWidget(menuBar));
  if (!bar || path.empty()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const QString first = QString::fromStdString(path[0]);
  // Titles are compared with '&' removed, so "&File" matches "File". (-1, -1) marks a title that
  // was not found.
  const QPoint barPoint = OnGui([&] {
    for (QAction* a : bar->actions())
      if (a->text().remove('&') == first) return bar->mapToGlobal(bar->actionGeometry(a).center());
    return QPoint(-1, -1);
  });
  // Fail returns void, so it can be returned directly from this void method.
  if (barPoint.x() < 0) return Fail("no menu " + path[0] + " in " + menuBar);
  ClickGlobal(path[0], barPoint);
  for (size_t i = 1; i < path.size(); ++i) {
    const QString item = QString::fromStdString(path[i]);
    QPoint point(-1, -1);
    // Each item is looked for in the active popup, which appears only after the previous click.
    // When the wait fails, point stays (-1, -1); WaitFor has already failed the test.
    WaitFor("menu item " + path[i], [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return false;
      for (QAction* a : menu->actions())
        if (a->text().remove('&') == item) {
          point = menu->mapToGlobal(menu->actionGeometry(a).center());
          return true;
        }
      return false;
    });
    if (point.x() < 0) return;
    ClickGlobal(path[i], point);
  }
}

void TXRig::Click(const std::string& name) {
  QWidget* w = WaitForWidget(name);
  if (!w) return;
  // The centre is in widget coordinates. ClickAt waits for the widget again and maps the point to
  // the screen.
  const QPoint centre = OnGui([&] { return w->rect().center(); });
  ClickAt(name, centre.x(), centre.y());
}

void TXRig::Type(const std::string& text) {
  int status = 0;
  // Characters beyond ASCII get keys of their own first, and the program a
  // moment to read the new keyboard map, so that no key press is read
  // against a map xdotool has already put back.
  if (std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; })) {
    const std::string keys = Command("/usr/bin/python3 " + ShellQuote(KX_XWM_SCRIPT) + " keys " + ShellQuote(text),
                                     &status);
    if (status != 0) Fail("xwm.py keys: " + keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // "--" keeps text that starts with '-' from being read as an xdotool option.
  const std::string out = Command("xdotool type --delay 20 -- " + ShellQuote(text), &status);
  if (status != 0) Fail("xdotool type: " + out);
  Shot("typed");
}

void TXRig::Key(const std::string& keys) {
  int status = 0;
  // The keys go as one quoted argument, such as "ctrl+s".
  const std::string out = Command("xdotool key --delay 20 " + ShellQuote(keys), &status);
  if (status != 0) Fail("xdotool key " + keys + ": " + out);
  Shot("key " + keys);
}

// Because Command appends 2>&1, any xclip error message comes back as if it were clipboard text.
std::string TXRig::Clipboard() { return Command("xclip -o -selection clipboard"); }

void TXRig::SetClipboard(const std::string& text) {
  // xclip stays in the background to serve the selection: its output must not
  // keep the pipe that Command reads open.
  Command("printf %s " + ShellQuote(text) + " | xclip -i -selection clipboard >/dev/null 2>&1");
}

unsigned long TXRig::WaitForWindow(const std::string& title, int timeoutMs) {
  int status = 0;
  // The limit is rounded up to whole seconds plus one, so 2500 ms gives "timeout 3". The title is
  // anchored with ^ and $, so only an exact title matches.
  const std::string out = Command("timeout " + std::to_string(timeoutMs / 1000 + 1) +
                                      " xdotool search --sync --onlyvisible --name " + ShellQuote("^" + title + "$"),
                                  &status);
  if (status != 0) {
    Fail("no window titled " + title + ": " + out);
    return 0;
  }
  // strtoul stops at the first newline, so with several matches the first listed window id is
  // returned. Unparsable output gives 0.
  return std::strtoul(out.c_str(), nullptr, 10);
}

void TXRig::CloseWindow(unsigned long windowId) {
  int status = 0;
  const std::string out = Command(
      "/usr/bin/python3 " + ShellQuote(KX_XWM_SCRIPT) + " close " + std::to_string(windowId), &status);
  if (status != 0) Fail("closing window " + std::to_string(windowId) + ": " + out);
}

TProcess::TProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::vector<std::string>& unsetEnv) {
  // Starts from this process's environment, removes unsetEnv, then applies env on top. The map
  // keeps one value per name, sorted.
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : unsetEnv) all.erase(name);
  for (const auto& [k, v] : env) all[k] = v;
  std::vector<std::string> envText;
  for (const auto& [k, v] : all) envText.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  // argv is const and posix_spawn wants char*, so copies are made; they stay alive until after the
  // call.
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);
  // posix_spawn does no PATH search, so argv[0] must be a path to the program.
  if (posix_spawn(&FPid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) {
    FPid = -1;
    ADD_FAILURE() << "could not start " << argv[0];
  }
}

TProcess::~TProcess() { Kill(); }

int TProcess::Wait(int timeoutMs) {
  // A second Wait returns the code already collected. FPid <= 0 means the start failed.
  if (FDone) return FCode;
  if (FPid <= 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FDone = true;
      // An ending by signal gives -1 and also fails the test.
      FCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (WIFSIGNALED(status)) ADD_FAILURE() << "the program ended by signal " << WTERMSIG(status);
      return FCode;
    }
    if (std::chrono::steady_clock::now() >= end) {
      // On timeout the program keeps running, and the destructor's Kill ends it.
      ADD_FAILURE() << "the program was still running after " << timeoutMs << " ms";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void TProcess::Kill() {
  // After Wait has collected the status, Kill does nothing. Otherwise it sends SIGKILL and reaps
  // the process.
  if (FDone || FPid <= 0) return;
  kill(FPid, SIGKILL);
  int status = 0;
  waitpid(FPid, &status, 0);
  FDone = true;
}

}  // namespace kxtest
