#pragma once
// The source pages of the wizards:
//   TOpenTableDlg             one table of a schema, with its first rows
//   TOpenQueryDlg             one query, with its first rows ("Show Data")
//   TSelectSourceDBSchemaDlg  several tables of a schema (no Back button)
#include "engine/forms/UWizardDlg.h"

class TOpenTableDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TOpenTableDlg(QWidget* parent = nullptr);
};

class TOpenQueryDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TOpenQueryDlg(QWidget* parent = nullptr);
};

class TSelectSourceDBSchemaDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSelectSourceDBSchemaDlg(QWidget* parent = nullptr);
};
