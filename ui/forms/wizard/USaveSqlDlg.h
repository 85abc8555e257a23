#pragma once
// The destination pages of SQL scripts: one file (TSaveSqlDlg) or one file
// per table in a folder (TSaveSqlSetDlg): the file or folder, the dialect,
// table and mode, the encoding and the column map.
#include "engine/forms/UWizardDlg.h"

class TSaveSqlDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveSqlDlg(QWidget* parent = nullptr);
};

class TSaveSqlSetDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveSqlSetDlg(QWidget* parent = nullptr);
};
