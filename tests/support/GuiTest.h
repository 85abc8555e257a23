#pragma once
// Window tests, two kinds (both labelled gui).
//
// 1. Offscreen widget tests (QT_QPA_PLATFORM=offscreen, set by TestMain):
//    build the form, drive its controls by object name, answer every prompt
//    through TScriptedPrompts. Example: tests/ui/forms/SmallDialogsTest.cpp.
//
//      kxtest::GuiApp();                       // the QApplication, once
//      kxtest::TScriptedPrompts prompts;       // installed until it goes away
//      prompts.OnModal([](QDialog& d) {        // the next modal run
//        kxtest::Click(&d, "btnNext");
//        return d.result();
//      });
//      ... code that calls ExecModal(dialog) ...
//      EXPECT_EQ(prompts.Log(), (std::vector<std::string>{...}));
//
// 2. Real-input tests under Xvfb: see XvfbRig.h.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "foundation/forms/UPrompts.h"

namespace kxtest {

// The application of this test process: the one that exists, else a new
// QApplication on the platform of the environment (offscreen by default),
// freed after the last test. A test that needs another application class
// makes it first (new, freed with AtTestsEnd).
QApplication& GuiApp();

// A visible-or-not widget of that name below the root (the root itself when
// it has the name); fails the test (and answers null) when there is none.
QWidget* FindWidget(QWidget* root, const std::string& name);
template <class T>
T* Find(QWidget* root, const std::string& name) {
  QWidget* w = FindWidget(root, name);
  T* t = qobject_cast<T*>(w);
  if (w && !t) ADD_FAILURE() << name << " is a " << w->metaObject()->className();
  return t;
}
// A left click in the middle of the named widget (synthetic, offscreen).
void Click(QWidget* root, const std::string& name);

// Answers the prompt seams and keeps a log of what was asked:
//   "MessageDlg: <text>", "InputQuery: <caption>: <prompt>",
//   "OpenFile: <filter>", "SaveFile: <filter>", "Folder: <title>",
//   "Modal: <objectName of the dialog>", "ShellOpen: <target>".
// Unscripted prompts are answered as a user who cancels (message boxes give
// MessageAnswer, OK by default).
class TScriptedPrompts : public TPromptHandler {
public:
  TScriptedPrompts();
  ~TScriptedPrompts() override;
  TScriptedPrompts(const TScriptedPrompts&) = delete;
  TScriptedPrompts& operator=(const TScriptedPrompts&) = delete;

  // The next modal run is handed to the function instead of exec(); the
  // dialog is shown (not modally) first. Without one, the dialog is rejected.
  void OnModal(std::function<int(QDialog&)> handler) { FModal.push_back(std::move(handler)); }
  // The next input box answers OK with the text, or Cancel (nullopt-like: ok=false).
  void AnswerInput(const std::string& text, bool ok = true) { FInputs.push_back({text, ok}); }
  // The next file or folder dialog answers OK with the name, or Cancel when empty.
  void AnswerFile(const std::string& name) { FFiles.push_back(name); }
  int MessageAnswer = mrOk;
  // The buttons and the default button of the last message box.
  TMsgDlgButtons LastButtons = 0;
  TMsgDlgButtons LastDefaultButton = 0;
  // The options the last file dialog was opened with.
  TFileDialogOptions LastFileDialog;
  bool ShellOpenResult = true;

  const std::vector<std::string>& Log() const { return FLog; }
  // The log entries that start with the prefix.
  std::vector<std::string> LogOf(const std::string& prefix) const;

  int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                 TMsgDlgButtons defaultButton = 0) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool PromptForOpenFile(TFileDialogOptions& options) override;
  bool PromptForSaveFile(TFileDialogOptions& options) override;
  bool PromptForFolder(const std::string& title, std::string& folder) override;
  int ExecModal(QDialog& dialog) override;
  bool ShellOpen(const std::string& target) override;

private:
  bool NextFile(std::string& name);
  std::vector<std::string> FLog;
  std::deque<std::function<int(QDialog&)>> FModal;
  std::deque<std::pair<std::string, bool>> FInputs;
  std::deque<std::string> FFiles;
};

}  // namespace kxtest
