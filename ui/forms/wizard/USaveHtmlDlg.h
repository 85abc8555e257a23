#pragma once
// The destination pages of HTML: one file (TSaveHtmlDlg) or one file per
// table in a folder (the general TSaveFileSetDlg): the file or folder, the
// encoding and the column map.
#include "engine/forms/UWizardDlg.h"

class TSaveHtmlDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveHtmlDlg(QWidget* parent = nullptr);
};

class TSaveFileSetDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveFileSetDlg(QWidget* parent = nullptr);
};
