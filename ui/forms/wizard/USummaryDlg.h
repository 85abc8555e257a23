#pragma once
// The summary pages: the session's description (memSummary), the rows to
// convert (cbbConvertRows "All"/"Part", edtConvertRows, lblSkipRows,
// edtSkipRows), the errors to allow and the log file; the preview form adds
// the preview grid (grdPreview), for destinations of type "Table".
#include "ui/forms/wizard/UConvertDlg.h"

class QGridLayout;
class QPlainTextEdit;

class TSimpleSummaryDlg : public TSummaryDlg {
  Q_OBJECT
public:
  explicit TSimpleSummaryDlg(QWidget* parent = nullptr);
  void ShowSummary(TConvertSession* session) override;

protected:
  TSimpleSummaryDlg(bool withPreview, QWidget* parent);
  QPlainTextEdit* memSummary = nullptr;
};

class TPreviewSummaryDlg : public TSimpleSummaryDlg {
  Q_OBJECT
public:
  explicit TPreviewSummaryDlg(QWidget* parent = nullptr);
};
