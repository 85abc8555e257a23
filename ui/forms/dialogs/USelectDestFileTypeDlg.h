#pragma once
// "Select Convert Type": the output format asked for before an export wizard
// starts. The caller clears Accepted, shows the dialog modally and goes on
// only when Accepted is set (OK sets it; closing the window otherwise leaves
// it false); GetDestType then names the destination type.
#include <string>

#include "engine/forms/UWizardDlg.h"

class QLabel;
class QPushButton;
class TRadioGroup;

class TSelectDestFileTypeDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSelectDestFileTypeDlg(QWidget* parent = nullptr);

  // "Sql", "Txt", "Csv", "Tsv", "Excel", "Xml", "Json" or "Html" for the
  // chosen item; another text raises "Wrong Export File Type: " + text.
  std::string GetDestType() const;
  // The type of an item text of the format list.
  static std::string DestTypeOf(const std::string& item);
  void btnNextClick();

  bool Accepted = false;

private:
  TRadioGroup* rgTargetFormat;
  QPushButton* btnNext;
};
