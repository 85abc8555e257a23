#pragma once
// The one window of a wizard: its pages are shown in it one at a time, so
// the whole wizard is a single modal dialog over the main window (a second
// window shown while a modal one runs would take no input). Each page keeps
// its own controls and buttons; the window's title is the caption of the page
// shown.
//
// The window's close box does not close it by itself: OnCloseRequest lets
// the wizard decide (close its pages, or stop a run first). Finish ends the
// window once the pages are closed.
#include <QDialog>

#include <functional>

class QStackedWidget;
class TWizardDlg;

class TWizardHost : public QDialog {
  Q_OBJECT
public:
  explicit TWizardHost(QWidget* parent = nullptr);

  // Embeds the page (hidden until shown). The page stays owned by its wizard.
  void AddPage(TWizardDlg* page);
  // Makes the page the one shown.
  void ShowPage(TWizardDlg* page);
  TWizardDlg* CurrentPage() const;
  // Ends the window (and its modal run) after the pages were closed.
  void Finish();
  bool Finishing() const { return FFinishing; }

  std::function<void()> OnCloseRequest;

protected:
  void closeEvent(QCloseEvent* event) override;
  // Esc on the window itself: as on the page shown.
  void reject() override;

private:
  QStackedWidget* FStack = nullptr;
  bool FFinishing = false;
};
