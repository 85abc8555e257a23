#pragma once
// The destination pages of an Excel export: one workbook (TSaveExcelDlg: the
// file, replace the existing file, the sheet, the save type, the records per
// sheet and the column map) and one workbook per table in a folder
// (TSaveExcelSetDlg: the folder, the file type, the records per sheet and
// the column map).
#include "engine/forms/UWizardDlg.h"

class TSaveExcelDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveExcelDlg(QWidget* parent = nullptr);
};

class TSaveExcelSetDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveExcelSetDlg(QWidget* parent = nullptr);
};
