/*
 * Gives tests a QApplication, finds widgets by object name, sends synthetic clicks, and answers
 * the prompt seams from queued scripts. TScriptedPrompts installs itself as the prompt handler
 * when constructed and removes itself when destroyed, so its lifetime bounds the scripting. Each
 * prompt method first appends a line to the log. It then takes the front of its own queue: modal
 * handlers, input answers, or file names. An empty queue gives the cancel answer. Open-file,
 * save-file and folder prompts all draw from the one file queue through NextFile, so their answers
 * are used in call order across the three kinds.
 */
#include "tests/support/GuiTest.h"

#include <QTest>

#include "tests/support/TestEnv.h"

namespace kxtest {

QApplication& GuiApp() {
  // An application made earlier, for example a subclass a test built first, is reused. Only when
  // no QApplication exists is one created here.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  // QApplication keeps references to argc and argv for its whole life, so they are statics rather
  // than locals.
  static int argc = 1;
  static char arg0[] = "kestrix-test";
  static char* argv[] = {arg0, nullptr};
  // Freed after the last test: Qt's own objects must not outlive it at exit.
  auto* app = new QApplication(argc, argv);
  AtTestsEnd([app] { delete app; });
  return *app;
}

QWidget* FindWidget(QWidget* root, const std::string& name) {
  if (!root) {
    ADD_FAILURE() << "no window to find " << name << " in";
    return nullptr;
  }
  const QString q = QString::fromStdString(name);
  // The root is compared first because findChild searches only below it.
  if (root->objectName() == q) return root;
  QWidget* w = root->findChild<QWidget*>(q);
  if (!w) ADD_FAILURE() << "no widget " << name << " in " << root->objectName().toStdString();
  return w;
}

void Click(QWidget* root, const std::string& name) {
  // When the widget is missing, FindWidget has already failed the test and nothing is clicked.
  if (QWidget* w = FindWidget(root, name)) QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

TScriptedPrompts::TScriptedPrompts() { SetPromptHandler(this); }
TScriptedPrompts::~TScriptedPrompts() { SetPromptHandler(nullptr); }

// rfind(prefix, 0) == 0 is a starts-with test; prefix "Modal" picks "Modal: dlgFind" but not
// "MessageDlg: Modal".
std::vector<std::string> TScriptedPrompts::LogOf(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& line : FLog)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

int TScriptedPrompts::MessageDlg(const std::string& text, TMsgDlgType, TMsgDlgButtons buttons,
                                 TMsgDlgButtons defaultButton) {
  FLog.push_back("MessageDlg: " + text);
  LastButtons = buttons;
  LastDefaultButton = defaultButton;
  return MessageAnswer;
}

bool TScriptedPrompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  FLog.push_back("InputQuery: " + caption + ": " + prompt);
  if (FInputs.empty()) return false;
  // A queued answer is used up even when it is Cancel. In that case value is left as the caller
  // set it.
  auto [text, ok] = FInputs.front();
  FInputs.pop_front();
  if (ok) value = text;
  return ok;
}

bool TScriptedPrompts::NextFile(std::string& name) {
  if (FFiles.empty()) return false;
  name = FFiles.front();
  FFiles.pop_front();
  // An empty name queued by AnswerFile is used up and answers Cancel, and it still overwrites the
  // caller's name with an empty string.
  return !name.empty();
}

bool TScriptedPrompts::PromptForOpenFile(TFileDialogOptions& options) {
  FLog.push_back("OpenFile: " + options.Filter);
  // Copied before NextFile writes FileName, so LastFileDialog holds the options as the caller
  // passed them in.
  LastFileDialog = options;
  return NextFile(options.FileName);
}

bool TScriptedPrompts::PromptForSaveFile(TFileDialogOptions& options) {
  FLog.push_back("SaveFile: " + options.Filter);
  LastFileDialog = options;
  return NextFile(options.FileName);
}

bool TScriptedPrompts::PromptForFolder(const std::string& title, std::string& folder) {
  FLog.push_back("Folder: " + title);
  return NextFile(folder);
}

int TScriptedPrompts::ExecModal(QDialog& dialog) {
  FLog.push_back("Modal: " + dialog.objectName().toStdString());
  if (FModal.empty()) return QDialog::Rejected;
  auto handler = std::move(FModal.front());
  FModal.pop_front();
  // Shown first so the handler can find and click the dialog's children. The result returned is
  // the handler's own, not dialog.result().
  dialog.show();
  const int result = handler(dialog);
  dialog.hide();
  return result;
}

bool TScriptedPrompts::ShellOpen(const std::string& target) {
  FLog.push_back("ShellOpen: " + target);
  return ShellOpenResult;
}

}  // namespace kxtest
