#pragma once
// The destination pages of XML: one file (TSaveXmlDlg) or one file per table
// in a folder (TSaveXmlSetDlg): the file or folder, the root, record and
// node settings, the encoding and the column map.
#include "engine/forms/UWizardDlg.h"

class TSaveXmlDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveXmlDlg(QWidget* parent = nullptr);
};

class TSaveXmlSetDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveXmlSetDlg(QWidget* parent = nullptr);
};
