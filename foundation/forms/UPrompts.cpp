#include "foundation/forms/UPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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

// The extension typed or the default one.
std::string WithDefaultExt(const std::string& fileName, const std::string& defaultExt) {
  if (fileName.empty() || defaultExt.empty() || !ExtractFileExt(fileName).empty()) return fileName;
  return fileName + "." + defaultExt;
}

// Opens a file with the desktop's program for its type (xdg-open) and tells
// whether one took it: xdg-open ends at once with an error when the desktop
// has none, and ends or keeps running (showing the file) when it has one.
bool OpenLocalFile(const QString& path) {
  if (!QFileInfo::exists(path)) return false;
  const QString opener = QStandardPaths::findExecutable("xdg-open");
  if (opener.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  const std::string program = opener.toStdString(), file = path.toStdString();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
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
  const QString start = Q(options.FileName.empty() ? options.InitialDir : options.FileName);
  const QString name = QFileDialog::getOpenFileName(ParentWindow(), Q(options.Title), start,
                                                    Q(QtNameFilters(options.Filter)));
  if (name.isEmpty()) return false;
  options.FileName = name.toStdString();
  return true;
}

bool TPromptHandler::PromptForSaveFile(TFileDialogOptions& options) {
  const QString start = Q(options.FileName.empty() ? options.InitialDir : options.FileName);
  const QString name = QFileDialog::getSaveFileName(ParentWindow(), Q(options.Title), start,
                                                    Q(QtNameFilters(options.Filter)));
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
  return QDesktopServices::openUrl(url);
}

void SetPromptHandler(TPromptHandler* handler) { gHandler = handler; }

TPromptHandler& PromptHandler() { return gHandler ? *gHandler : DefaultHandler(); }

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgButtons defaultButton) {
  return PromptHandler().MessageDlg(text, type, buttons, defaultButton);
}

void ShowMessage(const std::string& text) { PromptHandler().MessageDlg(text, mtCustom, mbOK); }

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
