#pragma once
// The destination pages of JSON: one file (TSaveJsonDlg) or one file per
// table in a folder (TSaveJsonSetDlg): the file or folder, the JSON layout,
// the encoding and the column map.
#include "engine/forms/UWizardDlg.h"

class TSaveJsonDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveJsonDlg(QWidget* parent = nullptr);
};

class TSaveJsonSetDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveJsonSetDlg(QWidget* parent = nullptr);
};
