#pragma once
// Everything a window asks the user or hands to the desktop goes through here:
// message boxes, input boxes, file and folder dialogs, modal runs of dialogs,
// and opening a link or file with the desktop's default program.
//
// Windows call the free functions (MessageDlg, ShowMessage, InputQuery,
// PromptForOpenFile, ExecModal, ShellOpen ...), never QMessageBox,
// QFileDialog, QDialog::exec or QDesktopServices themselves. In a running
// program they show the real Qt dialogs. A test installs its own
// TPromptHandler (SetPromptHandler) and answers them: see
// tests/support/GuiTest.h (TScriptedPrompts) for the ready-made one.
#include <functional>
#include <string>

class QDialog;
class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box, combined with "|".
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
};
using TMsgDlgButtons = unsigned;

// Outcomes of a modal run and of a message box.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7
};

// A file dialog: Filter is written "Text file (*.txt)|*.txt|All (*.*)|*.*"
// (pairs of description and patterns, patterns separated by ";"). DefaultExt
// (without the dot) is added to a typed name without extension. FileName is
// the start and, on OK, the answer; Title empty means the dialog's own.
struct TFileDialogOptions {
  std::string Title;
  std::string Filter;
  std::string DefaultExt;
  std::string InitialDir;
  std::string FileName;
};

// What answers the prompts. The default shows the real dialogs; tests derive.
class TPromptHandler {
public:
  virtual ~TPromptHandler() = default;
  // defaultButton (one of buttons, 0 for the box's own choice) is the button
  // that Return presses.
  virtual int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                         TMsgDlgButtons defaultButton = 0);
  // OK keeps the text in value and answers true; Cancel answers false.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
  virtual bool PromptForOpenFile(TFileDialogOptions& options);
  virtual bool PromptForSaveFile(TFileDialogOptions& options);
  // The folder is the start and, on OK, the answer.
  virtual bool PromptForFolder(const std::string& title, std::string& folder);
  // Shows the dialog modally until it closes; the dialog's result
  // (QDialog::Accepted, QDialog::Rejected, or a TModalResult set with done()).
  // The window that had the keys before gets them back when it closes.
  virtual int ExecModal(QDialog& dialog);
  // Opens a link ("https://...", "mailto:...") or a file with the desktop
  // (xdg-open; without it, the browsers $BROWSER names); false when the file
  // is missing or no program took it.
  virtual bool ShellOpen(const std::string& target);
};

// The real message box is named "MessageBox", its buttons "btnYes", "btnNo",
// "btnOK", "btnCancel", "btnAbort", "btnRetry", "btnIgnore"; the real input
// box "InputQuery" (for real-input tests).

// The handler in use; null puts the real dialogs back. Not owned.
void SetPromptHandler(TPromptHandler* handler);
TPromptHandler& PromptHandler();

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgButtons defaultButton = 0);
// An information box with OK.
void ShowMessage(const std::string& text);
// A failure told in an error box with OK: the text is logged at error level
// first, and once the user has seen it the error statistics are cleared, as
// for a reported exception, so the end of the next run does not report it
// again.
void ShowErrorMessage(const std::string& text);
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// The text typed (OK) or the default (Cancel).
std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue);
bool PromptForOpenFile(TFileDialogOptions& options);
bool PromptForSaveFile(TFileDialogOptions& options);
bool PromptForFolder(const std::string& title, std::string& folder);
int ExecModal(QDialog& dialog);
bool ShellOpen(const std::string& target);
// Whether the desktop's opener (xdg-open, of xdg-utils) is on the PATH.
bool DesktopOpenerFound();

// The Qt name filters of a filter text: "Text file (*.txt)|*.txt" gives
// "Text file (*.txt)" with the patterns "*.txt" (";" becomes a blank).
std::string QtNameFilters(const std::string& filter);
