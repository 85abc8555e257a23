#pragma once
// Base of the wizards' page forms (and of the convert-type dialog). A page
// fires OnBack, OnNext and OnWizardClose (each only when set); the wizard
// handles them. BuildPageFrame lays out the frame every page shares: the step
// list wimg1 on the left (137 pixels), the work area, and the bottom bar with
// btnBack "Back", btnNext "Next" (default) and btnCancel "Cancel".
//
//   class TMyPage : public TWizardDlg {
//     TMyPage() { QWidget* work = BuildPageFrame(); /* controls into work */ }
//   };
#include <QDialog>

#include <functional>

#include "platform/rtl/Classes.h"

class QPushButton;
class TStepList;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TWizardDlg : public QDialog {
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

protected:
  // The common frame (client area 624 x 442); answers the work area.
  QWidget* BuildPageFrame();
  void FireBack();
  void FireNext();
  // Fires OnWizardClose; the close goes on unless the action becomes caNone.
  void closeEvent(QCloseEvent* event) override;

  TStepList* FStepImage = nullptr;
};
