#pragma once
// The run pages ("Convert Data"): a progress bar with its percentage, the
// status and notice lines, and the output memo; TOutputAllDlg adds the
// progress of the items of a many-item run. The bottom bar holds Back, Stop,
// Close, Save Session and View (no Next, no Cancel).
#include "ui/forms/wizard/UConvertDlg.h"

class QPlainTextEdit;

class TOutputDlg : public TConvertDlg {
  Q_OBJECT
public:
  explicit TOutputDlg(QWidget* parent = nullptr);
  // Back, Close, Save Session and View off; Stop on.
  void BeginConvert() override;
  // The other way round.
  void EndConvert() override;

  void btnStopClick();
  void btnCloseClick();

protected:
  // With the batch progress controls (TOutputAllDlg).
  TOutputDlg(bool withBatch, QWidget* parent);
  void BuildOutput(bool withBatch);
  QPlainTextEdit* memOutput = nullptr;
};

class TOutputAllDlg : public TOutputDlg {
  Q_OBJECT
public:
  explicit TOutputAllDlg(QWidget* parent = nullptr);
};
