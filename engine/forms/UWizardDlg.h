#pragma once
// Base of the wizards' page forms (and of the convert-type dialog). A page
// fires OnBack, OnNext and OnWizardClose (each only when set); the wizard
// handles them. BuildPageFrame lays out the frame every page shares: the step
// list wimg1 on the left (137 pixels), the work area, and the bottom bar with
// btnBack "Back", btnNext "Next" (default) and btnCancel "Cancel".
//
// A wizard shows its pages inside one window (TWizardHost): a page embedded
// there is closed like a window (close() fires OnWizardClose), and Esc on it
// is Cancel.
//
//   class TMyPage : public TWizardDlg {
//     TMyPage() { QWidget* work = BuildPageFrame(); /* controls into work */ }
//   };
#include <QDialog>

#include <functional>
#include <initializer_list>
#include <utility>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class QPushButton;
class TStepList;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// A page is also a TObject, so that the session object factory makes it by
// its class name.
class TWizardDlg : public QDialog, public TObject {
  Q_OBJECT
public:
  explicit TWizardDlg(QWidget* parent = nullptr);

  using TPageEvent = std::function<void(TWizardDlg* sender)>;
  using TCloseEvent = std::function<void(TWizardDlg* sender, TCloseAction& action)>;
  TPageEvent OnBack;
  TPageEvent OnNext;
  TCloseEvent OnWizardClose;

  // Fills the step list from "name=title" lines, marks step index as current
  // and takes the name of that line as the page's caption.
  void SetSteps(const TStringList& titles, int index);
  // Hides btnBack; a page without one raises "Can not find 'btnBack' in '<page>'".
  void HideBackButton();
  TStepList* StepImage() const { return FStepImage; }
  // True while the page is shown inside a wizard's window.
  bool IsEmbedded() const { return !isWindow(); }
  // Esc: an embedded page closes (as Cancel does); a window is rejected.
  void reject() override;
  // The named button of the page, or null.
  QPushButton* Button(const char* name) const;

protected:
  // The common frame (client area 624 x 442); answers the work area.
  QWidget* BuildPageFrame();
  // The same frame with other buttons in the bottom bar (name, caption), left
  // to right; the caller connects them.
  QWidget* BuildFrame(std::initializer_list<std::pair<const char*, const char*>> buttons);
  void FireBack();
  void FireNext();
  // Fires OnWizardClose; the close goes on unless the action becomes caNone.
  void closeEvent(QCloseEvent* event) override;
  // The first time the page shows: ArrangeTabOrder. A page in a wizard's
  // window is not centred over its parent as a dialog is.
  void showEvent(QShowEvent* event) override;
  // Tab goes through the page's controls as its layouts read (rows top to
  // bottom, each left to right), then the bar's buttons, and comes round
  // again; a page whose keys are on a bar button (or nowhere) gets them in
  // its first control.
  void ArrangeTabOrder();

  TStepList* FStepImage = nullptr;

private:
  bool FTabOrderArranged = false;
};
