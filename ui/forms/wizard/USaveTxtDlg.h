#pragma once
// The destination pages of the text formats: one file (TSaveTxtDlg) or one
// file per table in a folder (TSaveTxtSetDlg); delimiter, quote, header and
// line-break settings, the encoding and the column map. A page is told its
// file kind ("Txt", "Csv", "Tsv") right after it is made.
#include <string>

#include "engine/forms/UWizardDlg.h"

class QGridLayout;

class TSaveTxtDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveTxtDlg(QWidget* parent = nullptr);
  // "Csv": delimiter ",", the double quote, extension "csv"; "Tsv": "TAB",
  // "tsv"; "Txt": "|", "txt". The other kinds propose the quote "'".
  void SetTextKind(const std::string& kind);
};

class TSaveTxtSetDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSaveTxtSetDlg(QWidget* parent = nullptr);
  // "Csv": delimiter "," and the double quote; "Tsv": "TAB"; "Txt" keeps "|".
  void SetTextKind(const std::string& kind);
};

// The delimiter, quote, header and CRLF rows of the text pages, from the row given.
int AddTextControls(QWidget* work, QGridLayout* layout, int row);
