#pragma once
// The destination pages of the XML, JSON, HTML and SQL-script formats, each
// for one file (...Dlg) and for one file per table in a folder (...SetDlg):
// the file or folder, the format's settings, the encoding and the column map.
// The HTML folder page is the general TSaveFileSetDlg.
#include "ui/forms/UWizardDlg.h"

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
