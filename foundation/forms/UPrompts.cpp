#include "foundation/forms/UPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

extern char** environ;

#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

TPromptHandler* gHandler = nullptr;

TPromptHandler& DefaultHandler() {
  static TPromptHandler handler;
  return handler;
}

QWidget* ParentWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// How long xdg-open is given to say that no program takes a file.
constexpr int kOpenerAnswerMs = 1500;

// The file dialog of an open or a save, as the desktop shows it; the file
// chosen, empty when cancelled. Where the dialog is the toolkit's own, its
// Size, Type and Date columns are as wide as their texts (they open cut otherwise).
QString RunFileDialog(const TFileDialogOptions& options, QFileDialog::AcceptMode mode) {
  const QString start = Q(options.FileName.empty() ? options.InitialDir : options.FileName);
  QFileDialog dialog(ParentWindow(), Q(options.Title), start, Q(QtNameFilters(options.Filter)));
  dialog.setObjectName("FileDialog");
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (auto* details = dialog.findChild<QTreeView*>("treeView")) {
    for (int column : {1, 2, 3}) details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // Wide enough that the date beside them shows too.
    dialog.resize(std::max(dialog.width(), 860), dialog.height());
  }
  if (::ExecModal(dialog) != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

// The extension typed or the default one.
std::string WithDefaultExt(const std::string& fileName, const std::string& defaultExt) {
  if (fileName.empty() || defaultExt.empty() || !ExtractFileExt(fileName).empty()) return fileName;
  return fileName + "." + defaultExt;
}

// Starts the program with its arguments (no shell) and tells whether it took
// them: a program that ends at once with an error did not (xdg-open's way of
// saying the desktop has nothing for a file); one that ends well, or keeps
// running (showing the file), did.
bool RunOpener(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  SetChildSignals(attr);
  const int rc = posix_spawn(&pid, command[0].c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  for (int waited = 0; waited < kOpenerAnswerMs; waited += 20) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return true;  // reaped elsewhere: nothing more to learn
    QThread::msleep(20);
  }
  // Still running: the program it started shows the file. Reaped when it ends.
  auto* reaper = new QTimer(QCoreApplication::instance());
  QObject::connect(reaper, &QTimer::timeout, reaper, [reaper, pid] {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0) reaper->deleteLater();
  });
  reaper->start(1000);
  return true;
}

// The browsers $BROWSER names, tried in order until one takes the target:
// entries separated by ":", each a program with its arguments separated by
// blanks, "%s" standing for the target (which is appended otherwise). Each
// runs without a shell; an entry whose program is not found is passed over.
bool OpenWithBrowserVariable(const std::string& target) {
  const char* value = std::getenv("BROWSER");
  if (!value) return false;
  for (const std::string& entry : Split(value, ":")) {
    std::vector<std::string> command;
    bool placed = false;
    for (const std::string& word : Split(entry, " ")) {
      if (word.empty()) continue;
      if (word == "%s") placed = true;
      command.push_back(word == "%s" ? target : word);
    }
    if (command.empty()) continue;
    if (!placed) command.push_back(target);
    const QString program = QStandardPaths::findExecutable(Q(command[0]));
    if (program.isEmpty()) continue;
    command[0] = program.toStdString();
    if (RunOpener(command)) return true;
  }
  return false;
}

// Opens a file with the desktop's program for its type (xdg-open), else with
// a browser of $BROWSER, and tells whether one took it.
bool OpenLocalFile(const QString& path) {
  if (!QFileInfo::exists(path)) return false;
  if (!DesktopOpenerFound()) return OpenWithBrowserVariable(path.toStdString());
  return RunOpener({QStandardPaths::findExecutable("xdg-open").toStdString(), path.toStdString()});
}

}  // namespace

std::string QtNameFilters(const std::string& filter) {
  const std::vector<std::string> parts = Split(filter, "|");
  std::string result;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (!result.empty()) result += ";;";
    const std::string patterns = "(" + ReplaceAll(parts[i + 1], ";", " ") + ")";
    const std::string& caption = parts[i];
    // A caption that already ends with its patterns is not given them twice.
    const bool shown = caption.size() >= patterns.size() &&
                       caption.compare(caption.size() - patterns.size(), patterns.size(), patterns) == 0;
    result += shown ? caption : caption + " " + patterns;
  }
  return result;
}

int TPromptHandler::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                               TMsgDlgButtons defaultButton) {
  QMessageBox box(ParentWindow());
  box.setText(Q(text));
  static const struct {
    QMessageBox::Icon Icon;
    const char* Title;
  } kKinds[] = {{QMessageBox::Warning, "Warning"},
                {QMessageBox::Critical, "Error"},
                {QMessageBox::Information, "Information"},
                {QMessageBox::Question, "Confirm"},
                {QMessageBox::NoIcon, ""}};
  box.setIcon(kKinds[type].Icon);
  box.setWindowTitle(*kKinds[type].Title ? QString(kKinds[type].Title) : QApplication::applicationName());
  struct {
    TMsgDlgBtn Btn;
    QMessageBox::StandardButton Std;
    int Result;
    const char* Name;
  } const map[] = {
      {mbYes, QMessageBox::Yes, mrYes, "btnYes"},
      {mbNo, QMessageBox::No, mrNo, "btnNo"},
      {mbOK, QMessageBox::Ok, mrOk, "btnOK"},
      {mbCancel, QMessageBox::Cancel, mrCancel, "btnCancel"},
      {mbAbort, QMessageBox::Abort, mrAbort, "btnAbort"},
      {mbRetry, QMessageBox::Retry, mrRetry, "btnRetry"},
      {mbIgnore, QMessageBox::Ignore, mrIgnore, "btnIgnore"},
  };
  QMessageBox::StandardButtons std = QMessageBox::NoButton;
  for (const auto& m : map)
    if (buttons & m.Btn) std |= m.Std;
  if (std == QMessageBox::NoButton) std = QMessageBox::Ok;
  box.setStandardButtons(std);
  box.setObjectName("MessageBox");
  for (const auto& m : map)
    if (QAbstractButton* b = box.button(m.Std)) {
      b->setObjectName(m.Name);
      if (defaultButton & m.Btn) box.setDefaultButton(static_cast<QPushButton*>(b));
    }
  const int answer = ::ExecModal(box);
  for (const auto& m : map)
    if (answer == m.Std) return m.Result;
  return (buttons & mbCancel) ? mrCancel : mrNone;
}

bool TPromptHandler::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  QInputDialog dialog(ParentWindow());
  dialog.setObjectName("InputQuery");
  dialog.setWindowTitle(Q(caption));
  dialog.setLabelText(Q(prompt));
  dialog.setTextValue(Q(value));
  if (::ExecModal(dialog) != QDialog::Accepted) return false;
  value = dialog.textValue().toStdString();
  return true;
}

bool TPromptHandler::PromptForOpenFile(TFileDialogOptions& options) {
  const QString name = RunFileDialog(options, QFileDialog::AcceptOpen);
  if (name.isEmpty()) return false;
  options.FileName = name.toStdString();
  return true;
}

bool TPromptHandler::PromptForSaveFile(TFileDialogOptions& options) {
  const QString name = RunFileDialog(options, QFileDialog::AcceptSave);
  if (name.isEmpty()) return false;
  options.FileName = WithDefaultExt(name.toStdString(), options.DefaultExt);
  return true;
}

bool TPromptHandler::PromptForFolder(const std::string& title, std::string& folder) {
  const QString name = QFileDialog::getExistingDirectory(ParentWindow(), Q(title), Q(folder));
  if (name.isEmpty()) return false;
  folder = name.toStdString();
  return true;
}

int TPromptHandler::ExecModal(QDialog& dialog) {
  // The keys go back to the window that had them (or the dialog's owner)
  // when the dialog closes, also where no window manager hands them out.
  QPointer<QWidget> back = QApplication::activeWindow();
  if (!back && dialog.parentWidget()) back = dialog.parentWidget()->window();
  const int result = dialog.exec();
  if (back && back->isVisible() && back != &dialog) back->activateWindow();
  return result;
}

bool TPromptHandler::ShellOpen(const std::string& target) {
  QUrl url(Q(target));
  if (url.scheme().isEmpty() || QFileInfo::exists(Q(target))) url = QUrl::fromLocalFile(Q(target));
  if (url.isLocalFile()) return OpenLocalFile(url.toLocalFile());
  // Without the desktop's opener a browser of $BROWSER is tried first.
  if (!DesktopOpenerFound() && OpenWithBrowserVariable(target)) return true;
  return QDesktopServices::openUrl(url);
}

bool DesktopOpenerFound() { return !QStandardPaths::findExecutable("xdg-open").isEmpty(); }

void SetPromptHandler(TPromptHandler* handler) { gHandler = handler; }

TPromptHandler& PromptHandler() { return gHandler ? *gHandler : DefaultHandler(); }

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgButtons defaultButton) {
  return PromptHandler().MessageDlg(text, type, buttons, defaultButton);
}

void ShowMessage(const std::string& text) { PromptHandler().MessageDlg(text, mtCustom, mbOK); }

void ShowErrorMessage(const std::string& text) {
  TLog::Global()->Error(text);
  PromptHandler().MessageDlg(text, mtError, mbOK);
  TExceptionStat::Clear();
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  return PromptHandler().InputQuery(caption, prompt, value);
}

std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue) {
  std::string value = defaultValue;
  return InputQuery(caption, prompt, value) ? value : defaultValue;
}

bool PromptForOpenFile(TFileDialogOptions& options) { return PromptHandler().PromptForOpenFile(options); }
bool PromptForSaveFile(TFileDialogOptions& options) { return PromptHandler().PromptForSaveFile(options); }
bool PromptForFolder(const std::string& title, std::string& folder) {
  return PromptHandler().PromptForFolder(title, folder);
}
int ExecModal(QDialog& dialog) { return PromptHandler().ExecModal(dialog); }
bool ShellOpen(const std::string& target) { return PromptHandler().ShellOpen(target); }
